// Several threads reading one mutable set and one mutable dictionary at once while the thread
// that changes them waits, as readers in a concurrent queue's sync blocks do beside the writes
// in its barrier blocks. Each round the writer removes keys (leaving holes where they stood)
// and adds others, then lets the readers go together, each through a different mix of
// readers. Every answer is checked against what the writer put there: the keys in insertion
// order, each key's value, and the keys it took out.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"

// A namespace of its own: test programs compile several files as one.
namespace readers_together_test {

using namespace fd;

namespace {

String keyText(int k) { return String::format("key %d", k); }
Id keyFor(int k) { return box(keyText(k)); }

// Written so that a null or a stranger in an answer is reported, not dereferenced.
std::string nameOf(const Id& o) { return o ? o->description().utf8() : "(null)"; }
int64_t numberOf(const Id& o) {
  const Ref<Number> n = rt::as<Number>(o);
  return n ? n->longLongValue() : -1;
}

// What the readers of a round are to find.
struct Expected {
  std::vector<int> order;  // the keys present, in insertion order
  std::vector<std::string> names;
  std::vector<int64_t> values;  // by `order`
  std::vector<int> absent;      // keys taken out this round, and one never added
  // Made apart from the model, with nothing removed from them.
  Ref<Set> set;
  Ref<Dictionary> dictionary;
  Ref<Set> absentSet;
  Ref<Set> lastOnly;
  size_t setHash = 0, dictionaryHash = 0;
  std::string setDescription, dictionaryDescription;
};

// Faults found on the reader threads, for the main thread to report.
class Faults {
 public:
  void add(int round, const char* mix, const std::string& what) {
    std::lock_guard<std::mutex> hold(mutex_);
    all_.push_back("round " + std::to_string(round) + ", " + mix + ": " + what);
  }
  bool any() {
    std::lock_guard<std::mutex> hold(mutex_);
    return !all_.empty();
  }
  std::string summary() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string out = std::to_string(all_.size()) + " faults";
    for (size_t i = 0; i < all_.size() && i < 12; ++i) out += "\n  " + all_[i];
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> all_;
};

// One reader's view: records a fault when `ok` is false.
struct Check {
  Faults& faults;
  int round;
  const char* mix;
  void operator()(bool ok, const std::string& what) const {
    if (!ok) faults.add(round, mix, what);
  }
  // A listing against the model's: where it first differs.
  void names(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* what) const {
    if (got == want) return;
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    faults.add(round, mix,
               std::string(what) + " lists " + std::to_string(got.size()) + " keys for " + std::to_string(want.size()) +
                   ", first apart at " + std::to_string(i) + ": " + (i < got.size() ? got[i] : "(end)") + " for " +
                   (i < want.size() ? want[i] : "(end)"));
  }
  void values(const std::vector<int64_t>& got, const std::vector<int64_t>& want, const char* what) const {
    if (got == want) return;
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    faults.add(round, mix,
               std::string(what) + " has " + std::to_string(got.size()) + " values for " + std::to_string(want.size()) +
                   ", first apart at " + std::to_string(i));
  }
};

template <class Items> std::vector<std::string> namesOf(const Items& items) {
  std::vector<std::string> out;
  for (const Id& o : items) out.push_back(nameOf(o));
  return out;
}

template <class Items> std::vector<int64_t> numbersOf(const Items& items) {
  std::vector<int64_t> out;
  for (const Id& o : items) out.push_back(numberOf(o));
  return out;
}

struct Mix {
  const char* name;
  void (*read)(const Set& set, const Dictionary& dictionary, const Expected& e, const Check& check);
};

const Mix kMixes[] = {
    {"listing, each listed key looked up",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       check(s.count() == e.order.size(), "set count " + std::to_string(s.count()));
       const std::vector<Id> members = s.objects().copy();
       check.names(namesOf(members), e.names, "objects");
       for (const Id& m : members) {
         if (m) check(s.member(m).get() == m.get(), "listed " + nameOf(m) + " is not its own member");
       }
       const Dictionary::KeysAndValues entries = d.keysAndValues();
       check.names(namesOf(entries.keys), e.names, "keysAndValues");
       check.values(numbersOf(entries.values), e.values, "keysAndValues");
       for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry) {
         if (!*entry || !entries.valueAt(entry)) continue;  // reported with the listing
         check(numberOf(d.objectForKey(*entry)) == numberOf(entries.valueAt(entry)),
               "listed " + nameOf(*entry) + " found with " + nameOf(d.objectForKey(*entry)));
       }
       check.names(namesOf(d.keys()), e.names, "keys");
       check.values(numbersOf(d.values()), e.values, "values");
     }},
    {"copies",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       for (const Id& copy : {s.copy(), s.mutableCopy()}) {
         const Ref<Set> c = rt::as<Set>(copy);
         check.names(namesOf(c->objects()), e.names, "set copy");
         check(c->isEqual(e.set.get()), "set copy unequal to the model's");
       }
       for (const Id& copy : {d.copy(), d.mutableCopy()}) {
         const Ref<Dictionary> c = rt::as<Dictionary>(copy);
         const Dictionary::KeysAndValues entries = c->keysAndValues();
         check.names(namesOf(entries.keys), e.names, "dictionary copy");
         check.values(numbersOf(entries.values), e.values, "dictionary copy");
       }
     }},
    {"equality and hash",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       check(s.isEqual(e.set.get()), "set unequal to the model's");
       check(e.set->isEqual(&s), "the model's set unequal to the set");
       check(d.isEqual(e.dictionary.get()), "dictionary unequal to the model's");
       check(e.dictionary->isEqual(&d), "the model's dictionary unequal to the dictionary");
       check(s.hash() == e.setHash, "set hash differs from the model's");
       check(d.hash() == e.dictionaryHash, "dictionary hash differs from the model's");
     }},
    {"enumeration",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       std::vector<Id> members;
       s.enumerateObjects([&](const Id& o, bool&) { members.push_back(o); });
       check.names(namesOf(members), e.names, "enumerateObjects");
       std::vector<Id> keys, values;
       d.enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) {
         keys.push_back(k);
         values.push_back(v);
       });
       check.names(namesOf(keys), e.names, "enumerateKeysAndObjects");
       check.values(numbersOf(values), e.values, "enumerateKeysAndObjects");
       keys.clear();
       d.enumerateKeysAndObjects(EnumerationReverse, [&](const Id& k, const Id&, bool&) { keys.push_back(k); });
       std::reverse(keys.begin(), keys.end());
       check.names(namesOf(keys), e.names, "enumerateKeysAndObjects reversed");
     }},
    {"description",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       check(s.description().utf8() == e.setDescription, "set description differs from the model's");
       check(d.description().utf8() == e.dictionaryDescription, "dictionary description differs from the model's");
     }},
    {"all keys, objects and values",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       check.names(namesOf(s.allObjects()->objects()), e.names, "allObjects");
       check.names(namesOf(d.allKeys()->objects()), e.names, "allKeys");
       check.values(numbersOf(d.allValues()->objects()), e.values, "allValues");
     }},
    {"membership of keys present and absent",
     [](const Set& s, const Dictionary& d, const Expected& e, const Check& check) {
       check(!e.order.empty() && nameOf(s.anyObject()) == e.names.front(), "anyObject " + nameOf(s.anyObject()));
       for (size_t i = 0; i < e.order.size(); ++i) {
         const Id key = keyFor(e.order[i]);
         check(s.containsObject(key), e.names[i] + " not in the set");
         check(numberOf(d.objectForKey(key)) == e.values[i], e.names[i] + " found with " + nameOf(d.objectForKey(key)));
         check(numberOf(d.objectForKey(keyText(e.order[i]))) == e.values[i], e.names[i] + " not found by its text");
       }
       for (int k : e.absent) {
         check(!s.containsObject(keyFor(k)), "absent key " + std::to_string(k) + " in the set");
         check(!d.objectForKey(keyFor(k)), "absent key " + std::to_string(k) + " in the dictionary");
       }
     }},
    {"subsets and intersections",
     [](const Set& s, const Dictionary&, const Expected& e, const Check& check) {
       check(s.isSubsetOfSet(*e.set), "set not a subset of the model's");
       check(e.set->isSubsetOfSet(s), "the model's set not a subset of the set");
       check(!s.intersectsSet(*e.absentSet), "set meets the absent keys");
       check(!e.absentSet->intersectsSet(s), "the absent keys meet the set");
       check(s.intersectsSet(*e.lastOnly), "set does not meet its last key");
       check(e.lastOnly->isSubsetOfSet(s), "the last key not a subset of the set");
     }},
};

constexpr size_t kMixCount = std::size(kMixes);

// The writer's side: the containers, and the model of what it put in them.
class Writer {
 public:
  explicit Writer(int n) {
    for (int k = 0; k < n; ++k) add(k);
    next_ = n;
  }

  // A few keys out from anywhere, one of them back at the end, two new ones, a value changed
  // in place.
  void change() {
    absent_.clear();
    for (int i = 0; i < 3; ++i) {
      const int k = order_[std::uniform_int_distribution<size_t>(0, order_.size() - 1)(random_)];
      set_->removeObject(keyFor(k));
      dictionary_->removeObjectForKey(keyFor(k));
      order_.erase(std::find(order_.begin(), order_.end(), k));
      values_.erase(k);
      absent_.push_back(k);
    }
    add(absent_.back());
    absent_.pop_back();
    add(next_++);
    add(next_++);
    const int k = order_[std::uniform_int_distribution<size_t>(0, order_.size() - 1)(random_)];
    add(k);
  }

  Expected expected() const {
    Expected e;
    e.order = order_;
    std::vector<Id> keys;
    std::vector<Dictionary::Entry> entries;
    for (int k : order_) {
      const Id key = keyFor(k);
      e.names.push_back(nameOf(key));
      e.values.push_back(values_.at(k));
      keys.push_back(key);
      entries.emplace_back(key, box(values_.at(k)));
    }
    e.absent = absent_;
    e.absent.push_back(-1);
    std::vector<Id> absentKeys;
    for (int k : e.absent) absentKeys.push_back(keyFor(k));
    e.set = Set::create(keys);
    e.dictionary = Dictionary::create(entries);
    e.absentSet = Set::create(absentKeys);
    e.lastOnly = Set::create({keys.back()});
    e.setHash = e.set->hash();
    e.dictionaryHash = e.dictionary->hash();
    e.setDescription = e.set->description().utf8();
    e.dictionaryDescription = e.dictionary->description().utf8();
    return e;
  }

  const MutableSet& set() const { return *set_; }
  const MutableDictionary& dictionary() const { return *dictionary_; }

 private:
  void add(int k) {
    set_->addObject(keyFor(k));
    const int64_t value = ++generation_;
    dictionary_->setObjectForKey(box(value), keyFor(k));
    if (values_.count(k) == 0) order_.push_back(k);
    values_[k] = value;
  }

  Ref<MutableSet> set_ = MutableSet::create();
  Ref<MutableDictionary> dictionary_ = MutableDictionary::create();
  std::vector<int> order_;
  std::map<int, int64_t> values_;
  std::vector<int> absent_;
  int next_ = 0;
  int64_t generation_ = 0;
  std::mt19937 random_{20240611};
};

}  // namespace

TEST(ContainerReadersTogether, ThreadsReadingOneSetAndDictionaryWithHolesAtOnceEachFindWhatTheWriterLeft) {
  // Large enough to be indexed, so that removals leave holes; each round's readers are the
  // first after its removals.
  constexpr int kKeys = 1000;
  constexpr int kRounds = 50;
  constexpr size_t kReaders = 6;
  Writer writer(kKeys);
  Faults faults;
  Expected expected;
  int round = 0;
  bool done = false;
  // Twice a round: the readers start together, and the writer waits until all have finished.
  std::barrier sync(static_cast<std::ptrdiff_t>(kReaders + 1));
  std::vector<std::thread> readers;
  for (size_t t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      for (;;) {
        sync.arrive_and_wait();
        if (done) return;
        // Each thread a different mix, and a different one each round.
        const Mix& mix = kMixes[(t + static_cast<size_t>(round)) % kMixCount];
        try {
          mix.read(writer.set(), writer.dictionary(), expected, Check{faults, round, mix.name});
        } catch (...) {
          faults.add(round, mix.name, "raised");
        }
        sync.arrive_and_wait();
      }
    });
  }
  for (round = 0; round < kRounds && !faults.any(); ++round) {
    writer.change();
    expected = writer.expected();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
  }
  done = true;
  sync.arrive_and_wait();
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(faults.any()) << faults.summary();
}

}  // namespace readers_together_test
