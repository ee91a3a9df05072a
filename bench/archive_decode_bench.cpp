// Keyed archives that reach the same objects many times over, read securely (by the caller's
// classes, and by the rich-text reader that takes pasted items) beside the plain reading of the
// same bytes, at two sizes four times apart: secure reading should cost a small constant times
// plain reading at both, growing as the archive does.
//   cycle:  a mutable array holding itself N times, then one string
//   shared: N arrays each holding one shared array of N strings, the root listing each twice
// Sets and dictionaries holding containers, read by each reader beside the plain reading of an
// array of as many strings as the archive has objects; each should grow as that does:
//   chains: a set of N pairs of equal chains of 20 arrays, each level holding the next twice
//   arrays: a set of N distinct one-element arrays
//   nested: a dictionary keyed by N distinct arrays each holding a one-element array
//   middle: a set of N distinct arrays of five differing in the middle one
//   deep:   a set of N distinct arrays nested six deep differing at the bottom
// Graphs whose every level is listed flat, innermost first, so that each is read one step
// below the top (read while within the nesting budget, refused at once past it):
//   twins:      two equal chains N deep as the members of one set
//   levels:     every level of two equal chains N deep as the members of one set
//   twins-deep, levels-deep, chain-deep: the same, and one chain, far past the budget
// Members that reach loops and differ only deep inside them, so that they hash alike (read
// within a bound of steps proportional to the archive, refused at once past it):
//   loops8, loops8-keys, loops5: N loops of 8 (or 5) mutable arrays, the last holding the
//     member's string, in a set or as dictionary keys; loop-sets, loop-dicts: loops of sets and
//     of dictionaries; shared-loop: N members reaching one loop through five arrays of their
//     own; chained: N loops of 8 each also holding the member before
// One value of the list named from many objects (shared immutable values read as one object,
// the rest refused at once past a multiple of the archive's size; each beside as many strings):
//   shared-list: N arrays naming one list of 100,000 references
//   shared-string, shared-mstring, shared-data, shared-mdata: N slots naming one 1 MB string or
//     data, immutable or mutable
//   highlights: N highlights whose attributes are one 205 KB archive, each read again
// Shapes made to work a reader far past their size (read within about a second per megabyte
// and a small multiple of their size in memory, or refused at once):
//   data-alike, data-alike-arrays, data-alike-keys: N data of 100 bytes alike in their first
//     80, in a set, each in an array in a set, or in arrays as dictionary keys
//   shared-refs: N arrays naming one list of 7N + 500 references
//   long-string, long-string-keys: N arrays [S, i] of one string of 200,000 characters in a
//     set, or [[S], i] as dictionary keys; long-data, long-data-keys: the same of one data of
//     200,000 bytes
// Honest graphs, written by the archiver and read back whole (each beside as many strings):
//   people: N people knowing ten others each (mutable dictionaries and arrays)
//   chain, doubly: lists of N mutable dictionaries linked one way, and both ways
//   tree: a tree with parent links, 10 children a node, N levels
//   (the honest graphs at 1,000 and 100,000 objects; the tree at 1,111 and 111,111 nodes)
//   model-people, model-chain: the same through a model class's own coding: people holding
//     a mutable array of whom they know, and a list of N nodes each holding the next
//   mstrings, mdata: N distinct mutable strings of 2,000 equal characters, N distinct mutable
//     data of 64 KB of equal bytes
// BM_Write archives the honest graphs (and the others made as objects).
// Writing (BM_WriteBeside, BM_WritePeak): each honest graph of 100,000 objects (the tree 111,111)
// written beside a flat array of 100,000 strings in the same iteration (the graph's time over the array's is the
// figure), and the resident size a graph, its writing and its reading back take, measured in a
// child process (chains of 1,000,000 written only).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/serialization/Coding.h"
#include "tests/support/CraftedWorkArchives.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/FlatChainArchives.h"
#include "tests/support/HonestArchiveGraphs.h"
#include "tests/support/LinkedListArchives.h"
#include "tests/support/LinkedPageArchives.h"
#include "tests/support/SharedValueArchives.h"
#include "text/model/DRTextHighlight.h"
#include "text/model/DRTextArchiver.h"

namespace {

enum Shape : int {
  Cycle, Shared, Chains, Arrays, Nested, Middle, Deep,
  Twins, Levels, TwinsDeep, LevelsDeep, ChainDeep,
  Loops8, Loops8Keys, Loops5, LoopSets, LoopDicts, SharedLoop, Chained,
  SharedList, SharedString, SharedMString, SharedData, SharedMData, Highlights,
  DataAlike, DataAlikeArrays, DataAlikeKeys, SharedRefs, LongString, LongStringKeys,
  LongData, LongDataKeys, People, Chain, Doubly, Tree, ModelPeople, ModelChain, MStrings, MData,
};
constexpr const char* kShapeNames[] = {"cycle",  "shared",      "chains",      "arrays",      "nested",
                                       "middle", "deep",        "twins",       "levels",      "twins-deep",
                                       "levels-deep", "chain-deep", "loops8",  "loops8-keys", "loops5",
                                       "loop-sets", "loop-dicts", "shared-loop", "chained",
                                       "shared-list", "shared-string", "shared-mstring", "shared-data",
                                       "shared-mdata", "highlights", "data-alike", "data-alike-arrays",
                                       "data-alike-keys", "shared-refs", "long-string", "long-string-keys",
                                       "long-data", "long-data-keys",
                                       "people", "chain", "doubly", "tree", "model-people", "model-chain",
                                       "mstrings", "mdata"};
// N for each shape; each is run at N and at a larger size (largeN), mostly 4N.
constexpr int kCycleN = 10000, kSharedN = 2000, kChainsN = 500, kArraysN = 8000;
constexpr int kChainLevels = 20;

int smallN(Shape shape) {
  switch (shape) {
    case Cycle: return kCycleN;
    case Shared: return kSharedN;
    case Chains: return kChainsN;
    case Twins:
    case Levels: return 240;
    case TwinsDeep: return 15000;
    case LevelsDeep: return 4000;
    case ChainDeep: return 75000;
    case Loops8:
    case Loops8Keys:
    case Loops5:
    case LoopSets:
    case LoopDicts:
    case SharedLoop: return 2000;
    case Chained: return 500;
    case SharedList:
    case SharedString:
    case SharedMString:
    case SharedData:
    case SharedMData: return 250;
    case Highlights: return 100;
    case DataAlike:
    case DataAlikeArrays:
    case DataAlikeKeys: return 20000;
    case SharedRefs: return 3500;
    case LongString:
    case LongStringKeys:
    case LongData:
    case LongDataKeys: return 10000;
    case People:
    case Chain:
    case Doubly:
    case ModelPeople:
    case ModelChain: return 1000;
    case Tree: return 3;
    case MStrings: return 1000;
    case MData: return 100;
    default: return kArraysN;
  }
}

// The larger size each shape is run at: 4N, or a size of its own.
int largeN(Shape shape) {
  switch (shape) {
    case SharedRefs: return 7000;
    case People:
    case Chain:
    case Doubly:
    case ModelPeople:
    case ModelChain: return 100000;
    case Tree: return 6;
    default: return 4 * smallN(shape);
  }
}

// A person of a model class: knows others through a mutable array, which it counts while it
// is decoded.
class BenchPerson : public rt::Object, public fd::Coding {
  RT_CLASS(BenchPerson, rt::Object)
 public:
  Ref<fd::MutableArray> knows;
  size_t knownWhenDecoded = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(knows, "knows"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    knows = rt::as<fd::MutableArray>(c.decodeObjectForKey("knows"));
    knownWhenDecoded = knows ? knows->count() : 0;
    return true;
  }
};
RT_IMPLEMENT(BenchPerson) { c.protocol("NSCoding"); }

// A node of a list of a model class, holding the next.
class BenchNode : public rt::Object, public fd::Coding {
  RT_CLASS(BenchNode, rt::Object)
 public:
  Ref<BenchNode> next;
  int64_t value = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(value, "value");
    c.encodeObject(next, "next");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    value = c.decodeInt64("value");
    next = rt::as<BenchNode>(c.decodeObjectForKey("next"));
    return true;
  }
};
RT_IMPLEMENT(BenchNode) { c.protocol("NSCoding"); }

// Lets go of a list of nodes from its head, one node at a time.
void releaseNodes(rt::Id head) {
  auto node = rt::as<BenchNode>(head);
  while (node) node = std::exchange(node->next, nullptr);
}

// Lets go of a read graph: loops of mutable containers or people are broken, lists of nodes
// let go one at a time.
void releaseGraph(const rt::Id& root) {
  if (!root) return;
  if (rt::as<BenchNode>(root)) return releaseNodes(root);
  if (auto people = rt::as<fd::Array>(root)) {
    for (const rt::Id& p : people->objects())
      if (auto person = rt::as<BenchPerson>(p); person && person->knows) person->knows->removeAllObjects();
  }
  testsupport::emptyMutableContainers(root);
}

// Runs `work` on a thread whose stack holds a deep recursion: the writers an older build
// falls back on write deep graphs one recursive call a level.
void onLargeStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(4) << 30);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The archives of the shapes made as archives directly.
Ref<fd::Data> craftedArchive(Shape shape, int n) {
  using testsupport::HeldIn;
  using testsupport::LoopOf;
  switch (shape) {
    case Twins:
    case TwinsDeep: return testsupport::twinChainsInOneSetArchive(n);
    case Levels:
    case LevelsDeep: return testsupport::everyLevelInOneSetArchive(n);
    case ChainDeep: return testsupport::flatChainArchive(n);
    case Loops8: return testsupport::loopMembersArchive(HeldIn::Set, n, {});
    case Loops8Keys: return testsupport::loopMembersArchive(HeldIn::MutableDictionary, n, {});
    case Loops5: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 5});
    case LoopSets: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Sets, 8});
    case LoopDicts: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Dictionaries, 8});
    case SharedLoop: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 8, false, 5});
    case Chained: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 8, true});
    case SharedList: return testsupport::sharedValueArchive(testsupport::SharedValue::List, n, 100000);
    case SharedString: return testsupport::sharedValueArchive(testsupport::SharedValue::String, n, 1 << 20);
    case SharedMString: return testsupport::sharedValueArchive(testsupport::SharedValue::MutableString, n, 1 << 20);
    case SharedData: return testsupport::sharedValueArchive(testsupport::SharedValue::Data, n, 1 << 20);
    case SharedMData: return testsupport::sharedValueArchive(testsupport::SharedValue::MutableData, n, 1 << 20);
    case DataAlike: return testsupport::workArchive(testsupport::WorkShape::DataAlike, n, 100);
    case DataAlikeArrays: return testsupport::workArchive(testsupport::WorkShape::DataAlikeInArrays, n, 100);
    case DataAlikeKeys: return testsupport::workArchive(testsupport::WorkShape::DataAlikeArrayKeys, n, 100);
    case SharedRefs:
      return testsupport::workArchive(testsupport::WorkShape::SharedList, n, 7 * static_cast<size_t>(n) + 500);
    case LongString: return testsupport::workArchive(testsupport::WorkShape::LongStringInArrays, n, 200000);
    case LongStringKeys: return testsupport::workArchive(testsupport::WorkShape::LongStringArrayKeys, n, 200000);
    case LongData: return testsupport::workArchive(testsupport::WorkShape::LongDataInArrays, n, 200000);
    case LongDataKeys: return testsupport::workArchive(testsupport::WorkShape::LongDataArrayKeys, n, 200000);
    case Highlights: {
      // One attributes dictionary of about 205 KB; the list keeps one copy of its archive.
      std::vector<fd::Dictionary::Entry> entries;
      for (int i = 0; i < 6000; ++i)
        entries.emplace_back(fd::box(rt::String::format("attribute-%d", i)), fd::box(rt::String::format("value-%d", i)));
      auto attributes = fd::Dictionary::create(std::move(entries));
      std::vector<rt::Id> highlights;
      for (int i = 0; i < n; ++i) highlights.push_back(text::DRTextHighlight::highlightWithAttributes(attributes));
      return text::DRTextArchiver::archivedDataWithRootObject(fd::Array::create(std::move(highlights)));
    }
    default: return nullptr;
  }
}

// How many objects an archive lists.
size_t objectsListed(const Ref<fd::Data>& data) {
  auto top = rt::as<fd::Dictionary>(fd::PropertyListSerialization::propertyListWithData(data, 0, nullptr, nullptr));
  auto objects = top ? rt::as<fd::Array>(top->objectForKey(rt::String("$objects"))) : nullptr;
  return objects ? objects->count() : 0;
}

rt::Id str(const char* s) { return fd::box(rt::String(s)); }

// A pair of separate chains equal but for their tops, which the caller makes equal once both
// are in a set (a set would keep one of two equal members).
std::pair<Ref<fd::MutableArray>, rt::Id> chainPair(int tag) {
  rt::Id first = fd::Number::numberWithInt(tag), second = fd::Number::numberWithInt(tag);
  for (int i = 1; i < kChainLevels; ++i) {
    first = fd::Array::create({first, first});
    second = fd::Array::create({second, second});
  }
  rt::Id label = fd::Number::numberWithInt(tag);
  return {fd::MutableArray::create({first, first, label, str("apart")}), fd::Array::create({second, second, label})};
}

rt::Id makeRoot(Shape shape, int n, std::vector<Ref<fd::MutableArray>>& loose) {
  std::vector<rt::Id> members;
  switch (shape) {
    case Cycle: {
      auto cycle = fd::MutableArray::create();
      for (int i = 0; i < n; ++i) cycle->addObject(cycle);
      cycle->addObject(str("end"));
      loose.push_back(cycle);
      return cycle;
    }
    case Shared: {
      std::vector<rt::Id> strings, lists;
      for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("s%d", i)));
      auto shared = fd::Array::create(std::move(strings));
      for (int i = 0; i < 2 * n; ++i) lists.push_back(i < n ? rt::Id(fd::Array::create({shared})) : lists[i - n]);
      return fd::Array::create(std::move(lists));
    }
    case Chains: {
      for (int i = 0; i < n; ++i) {
        auto [first, second] = chainPair(i);
        members.push_back(first);
        members.push_back(second);
        loose.push_back(first);
      }
      auto set = fd::Set::create(members);
      for (const auto& top : loose) top->removeLastObject();
      loose.clear();
      return set;
    }
    case Arrays:
      for (int i = 0; i < n; ++i) members.push_back(fd::Array::create({fd::Number::numberWithInt(i)}));
      return fd::Set::create(std::move(members));
    case Nested: {
      std::vector<fd::Dictionary::Entry> entries;
      for (int i = 0; i < n; ++i)
        entries.emplace_back(fd::Array::create({fd::Array::create({fd::Number::numberWithInt(i)})}), str("v"));
      return fd::Dictionary::create(std::move(entries));
    }
    case Middle:
      for (int i = 0; i < n; ++i)
        members.push_back(fd::Array::create({str("a"), str("b"), fd::Number::numberWithInt(i), str("d"), str("e")}));
      return fd::Set::create(std::move(members));
    case Deep:
      for (int i = 0; i < n; ++i) {
        rt::Id member = fd::Number::numberWithInt(i);
        for (int level = 0; level < 6; ++level) member = fd::Array::create({member});
        members.push_back(member);
      }
      return fd::Set::create(std::move(members));
    case People: return testsupport::peopleWhoKnowOthers(n, 10);
    case Chain: return testsupport::linkedList(n, false);
    case Doubly: return testsupport::linkedList(n, true);
    case Tree: {
      int nodes = 0;
      return testsupport::treeWithParents(n, 10, nodes);
    }
    case ModelPeople: {
      std::mt19937 rng(7);
      std::vector<Ref<BenchPerson>> people;
      for (int i = 0; i < n; ++i) people.push_back(rt::make<BenchPerson>());
      for (auto& p : people) {
        p->knows = fd::MutableArray::create();
        for (int k = 0; k < 10; ++k) p->knows->addObject(people[rng() % people.size()]);
      }
      return fd::Array::create(std::vector<rt::Id>(people.begin(), people.end()));
    }
    case ModelChain: {
      Ref<BenchNode> head;
      for (int i = n; i-- > 0;) {
        auto node = rt::make<BenchNode>();
        node->value = i;
        node->next = std::move(head);
        head = node;
      }
      return head;
    }
    case MStrings:
    case MData: {
      const std::string text(shape == MStrings ? 2000 : 65536, 'x');
      for (int i = 0; i < n; ++i)
        members.push_back(shape == MStrings ? rt::Id(fd::MutableStringObject::create(rt::String(text)))
                                            : rt::Id(fd::MutableData::create(text.data(), text.size())));
      return fd::Array::create(std::move(members));
    }
    default:  // made as archives directly
      break;
  }
  return nullptr;
}

bool isHonestGraph(Shape shape) { return shape >= People; }

// The archive of `root` by the archiver, or, where it refuses, by one without a limit on depth
// (on a large stack), as another writer makes it.
Ref<fd::Data> archivedAnyhow(const rt::Id& root) {
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr);
  if (data) return data;
  onLargeStack([&] {
    auto archiver = rt::make<fd::KeyedArchiver>(false);
    archiver->setMaximumDepth(std::numeric_limits<unsigned>::max());
    archiver->encodeObject(root, "root");
    data = archiver->encodedData();
  });
  return data;
}

// How many distinct objects an archive of `root` holds.
size_t objectsIn(const rt::Id& root) {
  std::vector<rt::Id> pending{root};
  std::unordered_set<const rt::Object*> seen;
  while (!pending.empty()) {
    rt::Id o = std::move(pending.back());
    pending.pop_back();
    if (!seen.insert(o.get()).second) continue;
    auto add = [&](const auto& more) {
      for (const rt::Id& member : more) pending.push_back(member);
    };
    if (auto a = rt::as<fd::Array>(o)) add(a->objects());
    else if (auto set = rt::as<fd::Set>(o)) add(set->objects());
    else if (auto d = rt::as<fd::Dictionary>(o)) add(d->keys()), add(d->values());
  }
  return seen.size();
}

struct Made {
  Ref<fd::Data> data;     // the shape
  Ref<fd::Data> strings;  // an array of as many distinct strings as the shape has objects
};

const Made& archive(Shape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Made>> made;
  for (const auto& [key, m] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return m;
  std::vector<rt::Id> strings;
  auto withStrings = [&](Ref<fd::Data> data, size_t count) -> const Made& {
    for (size_t i = 0; i < count; ++i) strings.push_back(fd::box(rt::String::format("s%zu", i)));
    made.push_back({{shape, n},
                    {std::move(data),
                     fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create(std::move(strings)), true, nullptr)}});
    return made.back().second;
  };
  if (Ref<fd::Data> crafted = craftedArchive(shape, n)) {
    const size_t count = objectsListed(crafted);
    return withStrings(std::move(crafted), count);
  }
  std::vector<Ref<fd::MutableArray>> loose;
  rt::Id root = makeRoot(shape, n, loose);
  if (isHonestGraph(shape)) {
    Ref<fd::Data> data = archivedAnyhow(root);
    releaseGraph(root);
    const size_t count = objectsListed(data);
    return withStrings(std::move(data), count);
  }
  const size_t count = objectsIn(root);
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, true, nullptr);
  for (const auto& a : loose) a->removeAllObjects();
  return withStrings(std::move(data), count);
}

// A read graph that holds itself is emptied so that it can go.
void release(const rt::Id& root) {
  if (auto array = rt::as<fd::MutableArray>(root)) array->removeAllObjects();
  if (rt::as<fd::Set>(root) || rt::as<fd::Dictionary>(root) || rt::as<fd::Array>(root) || rt::as<BenchNode>(root))
    releaseGraph(root);
}

void run(benchmark::State& state, rt::Id (*read)(const Ref<fd::Data>&), bool strings = false) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Made& m = archive(shape, n);
  const Ref<fd::Data>& data = strings ? m.strings : m.data;
  bool wasRead = true;
  for (auto _ : state) {
    rt::Id root = read(data);
    wasRead = root != nullptr;
    // The flat and looped shapes may be refused, by the rich-text reader's smaller budget too.
    if (!root && (strings || shape < Twins || shape == SharedString || shape == SharedData))
      state.SkipWithError("not read");
    release(root);
  }
  state.SetLabel(std::string(strings ? "strings for " : "") + kShapeNames[shape] + " N=" + std::to_string(n) + ", " +
                 std::to_string(data->length() / 1000) + " KB" + (wasRead ? "" : ", refused"));
}

rt::Id plain(const Ref<fd::Data>& data) {
  try {
    return fd::KeyedUnarchiver::unarchiveObjectWithData(data);
  } catch (const rt::Exception&) {
    return nullptr;
  }
}

rt::Id secure(const Ref<fd::Data>& data) {
  return fd::KeyedUnarchiver::unarchivedObjectOfClasses(
      {fd::Array::classObject(), fd::StringObject::classObject(), fd::Set::classObject(),
       fd::Dictionary::classObject(), fd::Number::classObject(), fd::Data::classObject()},
      data, nullptr);
}

rt::Id richText(const Ref<fd::Data>& data) { return text::DRTextUnarchiver::unarchiveObjectWithData(data); }

void BM_Plain(benchmark::State& state) { run(state, plain); }
void BM_Secure(benchmark::State& state) { run(state, secure); }
void BM_RichTextReader(benchmark::State& state) { run(state, richText); }
void BM_PlainStrings(benchmark::State& state) { run(state, plain, true); }

// Archives a graph made as objects with the archiver as it is, which may refuse it.
void BM_Write(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::vector<Ref<fd::MutableArray>> loose;
  rt::Id root = makeRoot(shape, n, loose);
  size_t bytes = 0;
  for (auto _ : state) {
    Ref<fd::Error> error;
    Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, false, &error);
    bytes = data ? data->length() : 0;
  }
  releaseGraph(root);
  for (const auto& a : loose) a->removeAllObjects();
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " +
                 (bytes ? std::to_string(bytes / 1000) + " KB" : std::string("refused")));
}

constexpr Shape kHeldShapes[] = {
    Chains,     Arrays,     Nested,      Middle,          Deep,       Twins,      Levels,       TwinsDeep,
    LevelsDeep, ChainDeep,  Loops8,      Loops8Keys,      Loops5,     LoopSets,   LoopDicts,    SharedLoop,
    Chained,    SharedList, SharedString, SharedMString,  SharedData, SharedMData, Highlights,  DataAlike,
    DataAlikeArrays, DataAlikeKeys, SharedRefs, LongString, LongStringKeys, LongData, LongDataKeys, People,
    Chain,      Doubly,     Tree,        ModelPeople,     ModelChain, MStrings,   MData};
constexpr Shape kWrittenShapes[] = {People, Chain, Doubly, Tree, ModelPeople, ModelChain, MStrings, MData};

// Shapes only the plain reader reads: model classes that do not support secure coding.
bool plainOnly(Shape shape) { return shape == ModelPeople || shape == ModelChain; }

void sizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {Cycle, Shared}) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  for (Shape shape : kHeldShapes) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void secureSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {Cycle, Shared}) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  for (Shape shape : kHeldShapes)
    if (!plainOnly(shape)) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void richTextSizes(benchmark::internal::Benchmark* b) {
  // The rich-text reader refuses cycles (and so every loop shape, at once).
  b->Args({Shared, smallN(Shared)})->Args({Shared, largeN(Shared)});
  for (Shape shape : kHeldShapes)
    if (!plainOnly(shape)) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void heldSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : kHeldShapes) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void writtenSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : kWrittenShapes) b->Args({shape, smallN(shape)})->Args({shape, largeN(shape)});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Plain)->Apply(sizes);
BENCHMARK(BM_Secure)->Apply(secureSizes);
BENCHMARK(BM_RichTextReader)->Apply(richTextSizes);
BENCHMARK(BM_PlainStrings)->Apply(heldSizes);
BENCHMARK(BM_Write)->Apply(writtenSizes);

// ---- writing: honest graphs beside a flat array of strings, and what writing them holds

// What each honest graph's writing is held against: a flat array of 100,000 distinct strings.
constexpr int kFlatStrings = 100000;

rt::Id flatStrings(int n) {
  std::vector<rt::Id> strings;
  strings.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("s%d", i)));
  return fd::Array::create(std::move(strings));
}

double secondsWriting(const rt::Id& root, size_t& bytes) {
  const auto start = std::chrono::steady_clock::now();
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  bytes = data ? data->length() : 0;
  return spent.count();
}

// Each iteration writes the flat array and then the graph, so that both see the same machine;
// the manual time is the graph's, "x_strings" the graph's time over the array's (the label
// tells how many objects the graph's archive lists).
void BM_WriteBeside(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::vector<Ref<fd::MutableArray>> loose;
  rt::Id root = makeRoot(shape, n, loose);
  size_t bytes = 0, listed = 0;
  if (Ref<fd::Data> once = fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr)) listed = objectsListed(once);
  else state.SkipWithError("refused");
  rt::Id strings = flatStrings(kFlatStrings);
  double graphSeconds = 0, stringsSeconds = 0;
  for (auto _ : state) {
    size_t stringBytes = 0;
    const double s = secondsWriting(strings, stringBytes);
    const double g = secondsWriting(root, bytes);
    if (!bytes || !stringBytes) state.SkipWithError("refused");
    state.SetIterationTime(g);
    graphSeconds += g;
    stringsSeconds += s;
  }
  releaseGraph(root);
  for (const auto& a : loose) a->removeAllObjects();
  state.counters["strings_ms"] = benchmark::Counter(1000 * stringsSeconds, benchmark::Counter::kAvgIterations);
  state.counters["x_strings"] = stringsSeconds > 0 ? graphSeconds / stringsSeconds : 0;
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " + std::to_string(listed) +
                 " objects listed, " + std::to_string(bytes / 1000) + " KB");
}

long statusKilobytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, length, key) == 0) return std::stol(line.substr(length));
  return -1;
}

// Resident kilobytes, each measured in one child process: the process when it began, the
// graph made, the peak while writing it, and (when read back) the rise over what stayed
// resident once the graph was let go, while today's reader reads the archive.
struct WritePeak {
  long start = -1, graph = -1, writing = -1, reading = -1;
  size_t bytes = 0;
};

WritePeak measureWritePeak(Shape shape, int n, bool readBack) {
  WritePeak peak;
  int ends[2];
  if (pipe(ends) != 0) return peak;
  malloc_trim(0);  // the child starts from what this process still holds
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    WritePeak p;
    p.start = statusKilobytes("VmRSS:");
    std::vector<Ref<fd::MutableArray>> loose;
    rt::Id root = makeRoot(shape, n, loose);
    p.graph = statusKilobytes("VmRSS:") - p.start;
    Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr);
    p.writing = statusKilobytes("VmHWM:");
    p.bytes = data ? data->length() : 0;
    releaseGraph(root);
    root = nullptr;
    if (data && readBack) {
      malloc_trim(0);
      if (std::ofstream("/proc/self/clear_refs") << "5") {  // the high-water mark restarts here
        const long before = statusKilobytes("VmRSS:");
        rt::Id back = plain(data);
        if (back) p.reading = statusKilobytes("VmHWM:") - before;
        releaseGraph(back);
      }
    }
    (void)!write(ends[1], &p, sizeof p);
    _exit(0);
  }
  close(ends[1]);
  if (child < 0 || read(ends[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = WritePeak{};
  close(ends[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return peak;
}

// One child per run: the time is the child's whole life, the figures are the counters.
void BM_WritePeak(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const bool readBack = n <= 100000;
  WritePeak peak;
  for (auto _ : state) peak = measureWritePeak(shape, n, readBack);
  if (peak.writing < 0) state.SkipWithError("not measured (or refused)");
  state.counters["graph_MB"] = static_cast<double>(peak.graph) / 1024;
  state.counters["write_peak_MB"] = static_cast<double>(peak.writing) / 1024;
  if (peak.reading >= 0) state.counters["read_rise_MB"] = static_cast<double>(peak.reading) / 1024;
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " + std::to_string(peak.bytes / 1000) +
                 " KB; process began at " + std::to_string(peak.start / 1024) + " MB" +
                 (readBack ? "" : ", not read back"));
}

void besideSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {People, Chain, Doubly, Tree, ModelPeople, ModelChain}) b->Args({shape, largeN(shape)});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
}

void peakSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {People, Chain, Doubly, Tree, ModelPeople, ModelChain}) b->Args({shape, largeN(shape)});
  b->Args({Chain, 1000000})->Args({ModelChain, 1000000});
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WriteBeside)->Apply(besideSizes);
BENCHMARK(BM_WritePeak)->Apply(peakSizes);

// ---- end of writing

std::string name(const char* bench, Shape shape, int n) {
  return std::string(bench) + "/" + std::to_string(shape) + "/" + std::to_string(n);
}


// ---- Reading figures: one shared mutable value hashed by many sets, long lists, members naming
// their holder back (a set of them, sets of arrays of them, built values sharing a list that
// holds their owner), the honest graphs, and, plainly and securely, the shapes of
// LinkedPageArchives.h: documents whose pages link through built links (and a ring of pages),
// a holder's set of items hashed by what they decode (and a built link's set of pages hashed by
// title), mutable sets sharing one array of items, and a dictionary keyed by arrays listing the
// next (its keys listed longest first and shortest first). Run with --reading_figures (instead of the benchmarks): each shape is read once, its
// time and how far the read raised the resident memory printed beside its size. Each archive
// is made in a process of its own and read in a fresh one, so that what making it left behind
// is not the read's; with --archive_dir=DIR the archives are kept there and read from there
// when present, so that two builds can read the same bytes (bench/archive_reading_beside.sh).

// Peak resident memory since the last reset, in MB; resetting makes the next read's own.
double peakResidentMB(bool reset) {
  if (reset) {
    std::ofstream("/proc/self/clear_refs") << "5";
    return 0;
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  return 0;
}

// N sets (or dictionaries keyed, or records holding a set of it and a tag) all holding one
// mutable value of `bytes`, written by the archiver.
Ref<fd::Data> sharedMutableArchive(const char* shape, int n, size_t bytes) {
  const std::string contents(bytes, 'v');
  const bool text = std::strstr(shape, "string") != nullptr;
  rt::Id value = text ? rt::Id(fd::MutableStringObject::create(rt::String(contents)))
                      : rt::Id(fd::MutableData::create(contents.data(), contents.size()));
  std::vector<rt::Id> holders;
  holders.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (std::strstr(shape, "keys")) holders.push_back(fd::Dictionary::create({{value, str("x")}}));
    else if (std::strstr(shape, "records"))
      holders.push_back(fd::Dictionary::create(
          {{str("tags"), fd::MutableSet::create({value, fd::box(rt::String::format("t%d", i))})}}));
    else holders.push_back(fd::Set::create({value}));
  }
  return fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create(std::move(holders)), false, nullptr);
}

// N sets naming one list node that holds one mutable data of `bytes`, as no writer of ours
// lays them out.
Ref<fd::Data> sharedSetNodeArchive(int n, size_t bytes) {
  testsupport::CraftedBinaryPlist list;
  const uint64_t top = list.placeholder();
  const uint64_t objects = list.placeholder();
  const uint64_t classKey = list.ascii("$class"), itemsKey = list.ascii("items");
  std::vector<uint64_t> entries{list.ascii("$null")};
  std::vector<uint64_t> slots;
  for (int i = 0; i < n; ++i) slots.push_back(list.uid(static_cast<uint32_t>(2 + i)));
  entries.push_back(list.dictionary({classKey, itemsKey}, {list.ascii("NSArray"), list.array(slots)}));
  const uint64_t members = list.array({list.uid(static_cast<uint32_t>(2 + n))});
  const uint64_t set = list.dictionary({classKey, itemsKey}, {list.ascii("NSSet"), members});
  for (int i = 0; i < n; ++i) entries.push_back(set);
  entries.push_back(list.dictionary({classKey, list.ascii("bytes")}, {list.ascii("NSMutableData"), list.data(bytes)}));
  list.setArray(objects, entries);
  list.setKeyedArchiveTop(top, objects);
  const std::string out = list.bytes();
  return fd::Data::create(out.data(), out.size());
}

// A node of a list linked both ways, of a model class: its decoding reads the one before and
// the one after.
class BenchLink : public rt::Object, public fd::Coding {
  RT_CLASS(BenchLink, rt::Object)
 public:
  Ref<BenchLink> next, previous;
  int64_t value = 0;
  void encodeWithCoder(fd::KeyedArchiver&) const override {}
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    value = c.decodeInt64("value");
    next = rt::as<BenchLink>(c.decodeObjectForKey("next"));
    previous = rt::as<BenchLink>(c.decodeObjectForKey("previous"));
    return true;
  }
};
RT_IMPLEMENT(BenchLink) { c.protocol("NSCoding"); }

// A list of `n` nodes of a model class, each coding its value and the next (and, linked both
// ways, the one before), laid out as the archiver lays it out: for lists longer than writing
// them here can afford.
Ref<fd::Data> modelListArchive(uint32_t n, bool bothWays = false) {
  testsupport::CraftedBinaryPlist list;
  const uint64_t top = list.placeholder();
  const uint64_t objects = list.placeholder();
  const uint64_t classKey = list.ascii("$class"), valueKey = list.ascii("value"), nextKey = list.ascii("next");
  const uint64_t previousKey = list.ascii("previous");
  const uint64_t className = list.ascii(bothWays ? "BenchLink" : "BenchNode");
  std::vector<uint64_t> entries{list.ascii("$null")};
  entries.reserve(1 + static_cast<size_t>(n));
  for (uint32_t i = 0; i < n; ++i) {
    std::vector<uint64_t> keys{classKey, valueKey}, values{className, list.integer(i)};
    if (i + 1 < n) keys.push_back(nextKey), values.push_back(list.uid(2 + i));
    if (bothWays && i > 0) keys.push_back(previousKey), values.push_back(list.uid(i));
    entries.push_back(list.dictionary(std::move(keys), values));
  }
  list.setArray(objects, std::move(entries));
  list.setKeyedArchiveTop(top, objects);
  const std::string out = list.bytes();
  return fd::Data::create(out.data(), out.size());
}

// A holder of a model class and the members that name it back, through a set of them or of
// arrays of them; and values built from what they decode, each naming one list that holds their
// owner (a registered decoder reads them).
class BenchHolder : public rt::Object, public fd::Coding {
  RT_CLASS(BenchHolder, rt::Object)
 public:
  rt::Id held;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(held, "held"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    held = c.decodeObjectForKey("held");
    return true;
  }
};
RT_IMPLEMENT(BenchHolder) { c.protocol("NSCoding"); }

class BenchMember : public rt::Object, public fd::Coding {
  RT_CLASS(BenchMember, rt::Object)
 public:
  rt::Id owner;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(owner, "owner"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    owner = c.decodeObjectForKey("owner");
    return true;
  }
};
RT_IMPLEMENT(BenchMember) { c.protocol("NSCoding"); }

class BenchBuilt : public rt::Object, public fd::Coding {
  RT_CLASS(BenchBuilt, rt::Object)
 public:
  rt::Id list;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(list, "list"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};
RT_IMPLEMENT(BenchBuilt) {
  c.protocol("NSCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> rt::Id {
    auto value = rt::make<BenchBuilt>();
    value->list = coder.decodeObjectForKey("list");
    return value;
  });
}

// A holder whose set holds `groups` arrays of `each` members naming it (`groups` 0: the members
// themselves); or, `built`, holding `groups` built values that name one list of `each` strings
// and the holder.
Ref<fd::Data> holderArchive(int groups, int each, bool built = false) {
  auto holder = rt::make<BenchHolder>();
  auto members = [&](int n) {
    std::vector<rt::Id> out;
    for (int i = 0; i < n; ++i) {
      auto m = rt::make<BenchMember>();
      m->owner = holder;
      out.push_back(m);
    }
    return out;
  };
  if (built) {
    std::vector<rt::Id> entries;
    for (int i = 0; i < each; ++i) entries.push_back(fd::box(rt::String::format("entry %d", i)));
    entries.push_back(holder);
    rt::Id list = fd::Array::create(std::move(entries));
    std::vector<rt::Id> values;
    for (int g = 0; g < groups; ++g) {
      auto v = rt::make<BenchBuilt>();
      v->list = list;
      values.push_back(v);
    }
    holder->held = fd::Array::create(std::move(values));
  } else if (groups == 0) {
    holder->held = fd::Set::create(members(each));
  } else {
    std::vector<rt::Id> arrays;
    for (int g = 0; g < groups; ++g) arrays.push_back(fd::Array::create(members(each)));
    holder->held = fd::Set::create(std::move(arrays));
  }
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(holder, false, nullptr);
  holder->held = nullptr;
  return data;
}

// The processor time this process has taken, in seconds: less swayed by other work on the
// machine than the time that passes.
double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void readOnce(const std::string& what, const Ref<fd::Data>& data, bool securely) {
  peakResidentMB(true);
  const double before = peakResidentMB(false);
  const double processorBefore = processorSeconds();
  const auto start = std::chrono::steady_clock::now();
  rt::Id root = securely ? fd::KeyedUnarchiver::unarchivedObjectOfClasses(linked_pages::pageClasses(), data, nullptr)
                         : plain(data);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double processor = processorSeconds() - processorBefore;
  const double peak = peakResidentMB(false);
  std::printf("%-48s %6.2f MB  read in %6.2f s (%6.2f s of processor)  %s  peak %5.0f MB, %+5.0f MB over %.0f MB\n",
              what.c_str(), static_cast<double>(data->length()) / 1e6, seconds, processor, root ? "whole  " : "refused",
              peak, peak - before, before);
  std::fflush(stdout);
  release(root);
}

// Runs `work` in a child process; false if it failed.
bool inChild(const std::function<void()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    work();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The archive of a figure, read whole from `path`; null if there is none.
Ref<fd::Data> archiveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fd::Data::create(bytes.data(), bytes.size());
}

// A heading (no archive), or a label, how its archive is made, and whether it is read securely
// (with the classes of documents and holders, LinkedPageArchives.h).
struct Figure {
  const char* label;
  std::function<Ref<fd::Data>()> make;
  bool securely = false;
};

// Documents of pages linking through built links, holders of items hashed by value, sets sharing
// one array and keys listing the next, each read plainly and securely.
void addPageFigures(std::vector<Figure>& figures) {
  using namespace linked_pages;
  auto both = [&](const char* label, std::function<Ref<fd::Data>()> make) {
    figures.push_back({label, make, false});
    figures.push_back({label, make, true});
  };
  figures.push_back({"A doc of N pages, each decoding title, doc and K built links to random pages (plain, then secure):",
                     nullptr});
  struct Doc {
    const char* label;
    int n, k;
    bool withDoc;
  };
  for (const Doc& c : {Doc{"doc N=200 K=5", 200, 5, true}, Doc{"doc N=300 K=2", 300, 2, true},
                       Doc{"doc N=1,000 K=5", 1000, 5, true}, Doc{"doc N=10,000 K=5", 10000, 5, true},
                       Doc{"doc N=100,000 K=3", 100000, 3, true}, Doc{"doc without doc field N=1,000 K=5", 1000, 5, false},
                       Doc{"doc without doc field N=10,000 K=5", 10000, 5, false},
                       Doc{"doc without doc field N=100,000 K=3", 100000, 3, false}})
    both(c.label, [c] { return archivedPages(linkedDocument(c.n, c.k, c.withDoc)); });
  figures.push_back({"The same, half the links targeting a link made before them (N pages, K links each):", nullptr});
  struct Linked {
    const char* label;
    int n, k;
  };
  for (const Linked& c : {Linked{"links to links N=1,000 K=5", 1000, 5}, Linked{"links to links N=2,000 K=5", 2000, 5},
                          Linked{"links to links N=10,000 K=5", 10000, 5}})
    both(c.label, [c] { return archivedPages(documentLinkingThroughLinks(c.n, c.k)); });
  both("ring of 3,000 pages, every ninth hop a built link", [] { return archivedPages(pageRing(3000)); });
  both("ring of 100,000 pages, every ninth hop a built link", [] { return archivedPages(pageRing(100000)); });
  figures.push_back({"A holder's set of N items hashed by tag and name, each decoding tag, owner, name:", nullptr});
  both("item set N=10,000", [] { return archivedPages(holderOfItemSet(10000)); });
  both("item set N=100,000", [] { return archivedPages(holderOfItemSet(100000)); });
  both("built link holding a set of N=10,000 pages hashed by title", [] { return archivedPages(linkToPageSet(10000)); });
  both("built link holding a set of N=100,000 pages hashed by title", [] { return archivedPages(linkToPageSet(100000)); });
  figures.push_back({"K mutable sets of one shared array of N items and a string; keys A_k = [Item_k, A_k+1]:", nullptr});
  struct Sets {
    const char* label;
    int k, n;
  };
  for (const Sets& c : {Sets{"sets sharing items N=500 K=100", 100, 500}, Sets{"sets sharing items N=2,000 K=100", 100, 2000},
                        Sets{"sets sharing items N=5,000 K=30", 30, 5000}, Sets{"sets sharing items N=50 K=100", 100, 50},
                        Sets{"sets sharing items N=100 K=100", 100, 100}})
    both(c.label, [c] { return archivedPages(setsSharingItems(c.k, c.n)); });
  both("chained array keys 200", [] { return archivedPages(chainedArrayKeys(200)); });
  both("chained array keys 500", [] { return archivedPages(chainedArrayKeys(500)); });
  both("chained array keys 5,000", [] { return archivedPages(chainedArrayKeys(5000)); });
  both("chained array keys 500, listed shortest first", [] { return archivedPages(chainedArrayKeys(500, true)); });
  both("chained array keys 5,000, listed shortest first", [] { return archivedPages(chainedArrayKeys(5000, true)); });
}

// Each figure's archive made in a process of its own (unless `dir` holds it already), then read
// in another, forked before anything is made, so that one's peak is not another's leftovers;
// only those whose heading or label holds `only`, if given.
void readingFigures(const std::string& only, std::string dir) {
  std::vector<Figure> figures = {
      {"One mutable value shared by many containers (within a second per MB plus a second):", nullptr},
      {"mdata 1 MB in sets, N=100,000", [] { return sharedMutableArchive("sets", 100000, 1 << 20); }},
      {"mdata 1 MB as dictionary keys, N=100,000", [] { return sharedMutableArchive("keys", 100000, 1 << 20); }},
      {"mstring 1 MB in sets, N=100,000", [] { return sharedMutableArchive("string sets", 100000, 1 << 20); }},
      {"records: a set of 1 MB mdata and a tag, N=10,000", [] { return sharedMutableArchive("records", 10000, 1 << 20); }},
      {"one shared set node, 256 KB mdata, N=30,000", [] { return sharedSetNodeArchive(30000, 256 << 10); }},
      {"one shared set node, 1 MB mdata, N=150,000", [] { return sharedSetNodeArchive(150000, 1 << 20); }},
      {"Lists of mutable dictionaries as the archiver lays them out:", nullptr},
      {"chain N=100,000", [] { return testsupport::linkedListArchive(100000); }},
      {"chain N=1,000,000", [] { return testsupport::linkedListArchive(1000000); }},
      {"Lists of model nodes, each decoding the next, as the archiver lays them out:", nullptr},
      {"model-chain N=100,000", [] { return modelListArchive(100000); }},
      {"model-chain N=1,000,000", [] { return modelListArchive(1000000); }},
      {"model list linked both ways N=100,000", [] { return modelListArchive(100000, true); }},
      {"model list linked both ways N=1,000,000", [] { return modelListArchive(1000000, true); }},
      {"Members naming their holder back, written by the archiver:", nullptr},
      {"holder: a set of N members naming it, N=30,000", [] { return holderArchive(0, 30000); }},
      {"holder: a set of N members naming it, N=100,000", [] { return holderArchive(0, 100000); }},
      {"holder: a set of one array of 2,000 members naming it", [] { return holderArchive(1, 2000); }},
      {"holder: a set of 10 arrays of 1,000 members naming it", [] { return holderArchive(10, 1000); }},
      {"holder: a set of 10 arrays of 10,000 members naming it", [] { return holderArchive(10, 10000); }},
      {"holder: 100 built values naming a list of 10,000 and it", [] { return holderArchive(100, 10000, true); }},
      {"holder: 1,000 built values naming a list of 10,000 and it", [] { return holderArchive(1000, 10000, true); }},
      {"Honest graphs written by the archiver (on a large stack where it nests):", nullptr},
      {"people N=100,000", [] { return archive(People, 100000).data; }},
      {"chain N=100,000", [] { return archive(Chain, 100000).data; }},
      {"doubly N=100,000", [] { return archive(Doubly, 100000).data; }},
      {"tree N=6 (111,111 nodes)", [] { return archive(Tree, 6).data; }},
      {"model-people N=100,000", [] { return archive(ModelPeople, 100000).data; }},
      {"model-chain N=100,000", [] { return archive(ModelChain, 100000).data; }},
  };
  addPageFigures(figures);
  const bool keep = !dir.empty();
  if (!keep) {
    char temporary[] = "/tmp/archive-figures-XXXXXX";
    if (!mkdtemp(temporary)) return;
    dir = temporary;
  }
  for (size_t i = 0; i < figures.size(); ++i) {
    const auto& [label, make, securely] = figures[i];
    if (!make) {
      std::printf("%s\n", label);
      std::fflush(stdout);
      continue;
    }
    if (!only.empty() && std::string(label).find(only) == std::string::npos) continue;
    const std::string path = dir + "/figure-" + std::to_string(i) + ".archive";
    if (!std::ifstream(path)) {
      const bool made = inChild([&, make = make] {
        Ref<fd::Data> data = make();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->bytes()),
                                                    static_cast<std::streamsize>(data->length()));
      });
      if (!made) std::printf("  (making the figure's archive failed)\n");
    }
    const std::string what = std::string(label) + (securely ? ", secure" : "");
    if (!inChild([&, securely = securely] { readOnce(what, archiveFile(path), securely); }))
      std::printf("  (the figure's process failed)\n");
    if (!keep) std::remove(path.c_str());
  }
  if (!keep) rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // --reading_figures[=TEXT] [--archive_dir=DIR]: the reading figures (those whose label holds
  // TEXT) instead, their archives kept in DIR.
  std::string dir;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--archive_dir=", 14) == 0) dir = argv[i] + 14;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--reading_figures", 17) == 0) {
      readingFigures(argv[i][17] == '=' ? std::string(argv[i] + 18) : std::string(), dir);
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (Shape shape : {Cycle, Shared}) {
    const int n = smallN(shape);
    for (const char* reader : {"BM_Secure", "BM_RichTextReader"}) {
      if (shape == Cycle && std::string(reader) == "BM_RichTextReader") continue;
      const double small = reporter.realSecondsFor(name(reader, shape, n));
      const double large = reporter.realSecondsFor(name(reader, shape, 4 * n));
      const double plainSmall = reporter.realSecondsFor(name("BM_Plain", shape, n));
      const double plainLarge = reporter.realSecondsFor(name("BM_Plain", shape, 4 * n));
      if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
      std::printf("%s %s: secure / plain = %.2f at N, %.2f at 4N; 4N / N = %.2f (plain %.2f)\n", kShapeNames[shape],
                  reader + 3, small / plainSmall, large / plainLarge, large / small, plainLarge / plainSmall);
    }
  }
  for (Shape shape : kHeldShapes) {
    const int n = smallN(shape);
    const double stringsSmall = reporter.realSecondsFor(name("BM_PlainStrings", shape, n));
    const double stringsLarge = reporter.realSecondsFor(name("BM_PlainStrings", shape, largeN(shape)));
    for (const char* reader : {"BM_Plain", "BM_Secure", "BM_RichTextReader"}) {
      const double small = reporter.realSecondsFor(name(reader, shape, n));
      const double large = reporter.realSecondsFor(name(reader, shape, largeN(shape)));
      if (small <= 0 || large <= 0 || stringsSmall <= 0 || stringsLarge <= 0) continue;
      std::printf("%s %s: / as many strings = %.2f at N, %.2f at the larger size; larger / N = %.2f (strings %.2f)\n",
                  kShapeNames[shape], reader + 3, small / stringsSmall, large / stringsLarge, large / small,
                  stringsLarge / stringsSmall);
    }
  }
  benchmark::Shutdown();
  return 0;
}
