// Documents whose pages link to each other through a class built from what it decodes, and
// holders whose members name them back and hash by what they decode: read whole, every label
// and member right, in time that grows as the archive does. The reader's own bookkeeping
// (finding what waits for a built object, hashing members again as they finish) is never what
// refuses them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tests/support/ArchiveReaders.h"
#include "tests/support/LinkedPageArchives.h"

namespace linked_pages {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct TimedRead {
  testsupport::ReadOutcome back;
  double seconds = 0;
};

TimedRead timedRead(const Ref<fd::Data>& data, const testsupport::ArchiveReader& reader) {
  const double start = processorSeconds();
  testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
  return {std::move(back), processorSeconds() - start};
}

// A second a megabyte and a second, in builds without sanitizers.
void expectWithinBound(const Ref<fd::Data>& data, double seconds) {
  if (kSanitized) return;
  EXPECT_LT(seconds, 1.0 + static_cast<double>(data->length()) / 1e6) << data->length() << " bytes";
}

// Every page read, each with its title, its document, and links labelled with their target's title.
void expectDocumentWhole(const Id& root, int n, int k, bool withDoc) {
  auto doc = rt::as<LPDoc>(root);
  ASSERT_TRUE(doc);
  auto pages = rt::as<fd::Array>(doc->pages);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->count(), static_cast<size_t>(n));
  int wrongLabels = 0, wrongPages = 0;
  for (size_t i = 0; i < pages->count(); ++i) {
    auto page = rt::as<LPPage>(pages->objectAtIndex(i));
    if (!page || page->title != pageTitle(static_cast<int>(i)) || (withDoc ? page->doc != root : page->doc != nullptr)) {
      ++wrongPages;
      continue;
    }
    auto links = rt::as<fd::Array>(page->next);
    if (!links || links->count() != static_cast<size_t>(k)) {
      ++wrongPages;
      continue;
    }
    for (const Id& l : links->objects()) {
      auto link = rt::as<LPLink>(l);
      auto target = link ? rt::as<LPPage>(link->target) : nullptr;
      if (!target || target->title.isEmpty() || link->label != target->title) ++wrongLabels;
    }
  }
  EXPECT_EQ(wrongPages, 0);
  EXPECT_EQ(wrongLabels, 0);
}

// Round the ring from the first page: every page once, every link labelled with its target's title.
void expectRingWhole(const Id& root, int n) {
  int wrong = 0;
  Id at = root;
  for (int i = 0; i < n; ++i) {
    auto page = rt::as<LPPage>(at);
    if (!page || page->title != pageTitle(i)) {
      ++wrong;
      break;
    }
    auto next = rt::as<fd::Array>(page->next);
    if (!next || next->count() != 1) {
      ++wrong;
      break;
    }
    at = next->objectAtIndex(0);
    if (auto link = rt::as<LPLink>(at)) {
      if (i % 9 != 8 || link->label != pageTitle((i + 1) % n)) ++wrong;
      at = link->target;
    } else if (i % 9 == 8) {
      ++wrong;
    }
  }
  EXPECT_EQ(at, root);
  EXPECT_EQ(wrong, 0);
}

}  // namespace

// A document of N pages, each decoding its title, the document and an array of K links to pages
// picked at random; the link, built from what it decodes, takes its target's title as label.
// Plain and secure, with the document named by each page and without; and a ring of pages whose
// every ninth hop goes through a link. The larger sizes run in builds without sanitizers.
TEST(KeyedArchivingLinkedPages, DocumentsWhosePagesLinkThroughABuiltClassReadWhole) {
  struct Case {
    int n, k;
    bool large;
  };
  const Case cases[] = {{200, 5, false}, {300, 2, false}, {1000, 5, false}, {10000, 5, true}, {100000, 3, true}};
  for (const Case& c : cases) {
    if (kSanitized && c.large) continue;
    for (const bool withDoc : {true, false}) {
      Ref<LPDoc> doc = linkedDocument(c.n, c.k, withDoc);
      const Ref<fd::Data> data = archivedPages(doc);
      breakPageLoops(doc);
      ASSERT_TRUE(data);
      for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
        SCOPED_TRACE("N=" + std::to_string(c.n) + " K=" + std::to_string(c.k) + (withDoc ? "" : " without doc") +
                     ", " + reader.name);
        TimedRead read = timedRead(data, reader);
        ASSERT_TRUE(read.back.object) << read.back.refusal;
        expectDocumentWhole(read.back.object, c.n, c.k, withDoc);
        expectWithinBound(data, read.seconds);
        breakPageLoops(read.back.object);
      }
    }
  }
  for (const int n : {3000, 100000}) {
    if (kSanitized && n > 3000) continue;
    Ref<LPPage> first = pageRing(n);
    const Ref<fd::Data> data = archivedPages(first);
    breakPageLoops(first);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
      SCOPED_TRACE("a ring of " + std::to_string(n) + ", " + reader.name);
      TimedRead read = timedRead(data, reader);
      ASSERT_TRUE(read.back.object) << read.back.refusal;
      expectRingWhole(read.back.object, n);
      expectWithinBound(data, read.seconds);
      breakPageLoops(read.back.object);
    }
  }
}

namespace {

// The links of a document read from `root`, numbered page by page; empty if a page is not whole.
std::vector<Ref<LPLink>> linksOf(const Id& root, int n, int k) {
  std::vector<Ref<LPLink>> links;
  auto doc = rt::as<LPDoc>(root);
  auto pages = doc ? rt::as<fd::Array>(doc->pages) : nullptr;
  if (!pages || pages->count() != static_cast<size_t>(n)) return {};
  for (size_t i = 0; i < pages->count(); ++i) {
    auto page = rt::as<LPPage>(pages->objectAtIndex(i));
    auto next = page ? rt::as<fd::Array>(page->next) : nullptr;
    if (!page || page->title != pageTitle(static_cast<int>(i)) || page->doc != root || !next ||
        next->count() != static_cast<size_t>(k))
      return {};
    for (const Id& l : next->objects()) {
      auto link = rt::as<LPLink>(l);
      if (!link) return {};
      links.push_back(link);
    }
  }
  return links;
}

// Whether page `from` reaches link `to` through its links, their targets, their links and so on
// (not through the document), by the numbers of `targets` (documentLinkingThroughLinks).
bool pageReachesLink(const std::vector<int>& targets, int k, int from, int to) {
  std::vector<bool> linkSeen(targets.size(), false), pageSeen(targets.size() / static_cast<size_t>(k), false);
  std::vector<int> pending{from};
  pageSeen[static_cast<size_t>(from)] = true;
  while (!pending.empty()) {
    const int page = pending.back();
    pending.pop_back();
    for (int j = 0; j < k; ++j) {
      // Each of its links, and the links each leads to, link after link, up to a page.
      for (int l = page * k + j; l >= 0 && !linkSeen[static_cast<size_t>(l)];) {
        if (l == to) return true;
        linkSeen[static_cast<size_t>(l)] = true;
        const int target = targets[static_cast<size_t>(l)];
        l = target < 0 ? -1 - target : -1;
        if (target >= 0 && !pageSeen[static_cast<size_t>(target)]) {
          pageSeen[static_cast<size_t>(target)] = true;
          pending.push_back(target);
        }
      }
    }
  }
  return false;
}

}  // namespace

// A document of N pages, each naming it and linking through K built links, each link targeting,
// half the time, a link made before it, otherwise a page: read, or refused, within the bound of
// the reader's own searches, 2^23 steps and 8 a byte, counted in the steps it took (what they
// take in time is the reading figures'). Read, every page and link is the one written, and each
// link to a page is labelled with its title unless that page was handed to it undecoded, which
// only a page that reaches back a link decoding then may be. The reader's search for what waits
// on a link finds most of the document again for many links here, and refuses, with its own
// reason, the larger documents whose searches would pass its bound; the smallest is read. Plain
// and secure; all but the smallest in builds without sanitizers.
TEST(KeyedArchivingLinkedPages, LinksTargetingEarlierLinksReadOrRefusedWithinEightSearchStepsAByte) {
  struct Case {
    int n, k;
    bool large;  // also: may be refused
  };
  const Case cases[] = {{1000, 5, false}, {2000, 5, true}, {5000, 5, true}, {10000, 5, true}, {10000, 2, true}};
  for (const Case& c : cases) {
    if (kSanitized && c.large) continue;
    std::vector<int> targets;
    Ref<LPDoc> doc = documentLinkingThroughLinks(c.n, c.k, &targets);
    const Ref<fd::Data> data = archivedPages(doc);
    breakPageLoops(doc);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
      SCOPED_TRACE("N=" + std::to_string(c.n) + " K=" + std::to_string(c.k) + " (" + std::to_string(data->length()) +
                   " bytes), " + reader.name);
      UndecodedPageReads log;
      undecodedPageReads() = &log;
      const testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      undecodedPageReads() = nullptr;
      const uint64_t bound = (uint64_t{1} << 23) + 8 * data->length();
      SCOPED_TRACE(std::to_string(back.searchSteps) + " search steps, bound " + std::to_string(bound));
      if (c.large && !back.object) {
        // Refused only past the bound, the step that passed it (one object's references at
        // most) its last.
        EXPECT_GT(back.searchSteps, bound);
        EXPECT_LE(back.searchSteps, bound + data->length());
        EXPECT_NE(back.refusal.find("archive makes the reader search more than " + std::to_string(bound) + " steps"),
                  std::string::npos)
            << back.refusal;
        continue;
      }
      ASSERT_TRUE(back.object) << back.refusal;
      EXPECT_LE(back.searchSteps, bound);
      const std::vector<Ref<LPLink>> links = linksOf(back.object, c.n, c.k);
      ASSERT_EQ(links.size(), targets.size());
      auto pages = rt::as<fd::Array>(rt::as<LPDoc>(back.object)->pages);
      std::unordered_map<const LPLink*, int> numbers;
      for (size_t l = 0; l < links.size(); ++l) numbers[links[l].get()] = static_cast<int>(l);
      int wrongTargets = 0, wrongLabels = 0, undecoded = 0;
      for (size_t l = 0; l < links.size(); ++l) {
        const int to = targets[l];
        const Id expected = to >= 0 ? pages->objectAtIndex(static_cast<size_t>(to)) : Id(links[static_cast<size_t>(-1 - to)]);
        if (links[l]->target != expected) ++wrongTargets;
        else if (to < 0 || links[l]->label.isEmpty()) wrongLabels += !links[l]->label.isEmpty();
        else wrongLabels += links[l]->label != pageTitle(to);
        undecoded += to >= 0 && links[l]->label.isEmpty();
      }
      EXPECT_EQ(wrongTargets, 0);
      EXPECT_EQ(wrongLabels, 0);
      EXPECT_EQ(static_cast<size_t>(undecoded), log.reads.size());
      // A page handed undecoded reaches back one of the links decoding then (the search for
      // that is a walk of the document each, so it is made for the smallest only).
      int withoutNeed = 0;
      for (const std::vector<const LPLink*>& chain : log.reads) {
        if (c.large) break;
        ASSERT_TRUE(numbers.count(chain.back()));
        const int page = targets[static_cast<size_t>(numbers[chain.back()])];
        bool needs = false;
        for (const LPLink* link : chain) needs = needs || pageReachesLink(targets, c.k, page, numbers.at(link));
        withoutNeed += !needs;
      }
      EXPECT_EQ(withoutNeed, 0) << log.reads.size() << " pages handed undecoded";
      breakPageLoops(back.object);
    }
  }
}

// Ten times the pages take about ten times as long, not a hundred: the reader's search for what
// waits for a link, and its hashing again, grow with the archive. 10,000 and 100,000 pages of
// three links, the faster of two reads each, in builds without sanitizers. Read again in one
// process, the larger document no longer fits the processor's caches and takes up to about
// eighteen times as long (in processes of their own, as the reading figures read them, about
// ten): the bound tells that from a read that grows with the square of the pages.
TEST(KeyedArchivingLinkedPages, TenTimesThePagesTakeAboutTenTimesTheTime) {
  if (kSanitized) GTEST_SKIP() << "timed in builds without sanitizers";
  auto fastest = [](int n) {
    Ref<LPDoc> doc = linkedDocument(n, 3, true);
    const Ref<fd::Data> data = archivedPages(doc);
    breakPageLoops(doc);
    double best = 1e9;
    for (int round = 0; round < 2; ++round) {
      TimedRead read = timedRead(data, testsupport::bothReaders(pageClasses())[0]);
      EXPECT_TRUE(read.back.object) << read.back.refusal;
      breakPageLoops(read.back.object);
      best = std::min(best, read.seconds);
    }
    return best;
  };
  const double one = fastest(10000), ten = fastest(100000);
  EXPECT_LT(ten, 30 * one) << one << " s for 10,000 pages, " << ten << " s for ten times as many";
}

// A holder's set of N items, each decoding its tag, the holder and its name and hashed by tag and
// name; and a built link holding a set of N pages hashed by title. Every member is found in its
// set after the read. 1,000,000 items in builds without sanitizers.
TEST(KeyedArchivingLinkedPages, MembersHashedByWhatTheyDecodeReadInLinearTime) {
  for (const int n : {10000, 100000, 1000000}) {
    if (n > (kSanitized ? 10000 : 1000000)) continue;
    Ref<LPHolder> holder = holderOfItemSet(n);
    const Ref<fd::Data> data = archivedPages(holder);
    breakPageLoops(holder);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
      SCOPED_TRACE(std::to_string(n) + " items, " + reader.name);
      TimedRead read = timedRead(data, reader);
      auto back = rt::as<LPHolder>(read.back.object);
      ASSERT_TRUE(back) << read.back.refusal;
      auto set = rt::as<fd::Set>(back->held);
      ASSERT_TRUE(set);
      EXPECT_EQ(set->count(), static_cast<size_t>(n));
      int lost = 0;
      for (const Id& m : set->objects()) {
        auto item = rt::as<LPItem>(m);
        lost += !item || item->owner != Id(back) || !set->containsObject(m);
      }
      auto probe = rt::make<LPItem>();
      probe->tag = n / 2;
      probe->name = rt::String::format("item %d", n / 2);
      EXPECT_TRUE(set->containsObject(probe));
      EXPECT_EQ(lost, 0);
      // A million in the optimised build within ten times what a hundred thousand may take.
      if (n == 1000000) EXPECT_LT(read.seconds, 10 * (1.0 + static_cast<double>(data->length()) / 10e6));
      else expectWithinBound(data, read.seconds);
      breakPageLoops(back);
    }
  }
  for (const int n : {10000, 100000}) {
    if (kSanitized && n > 10000) continue;
    Ref<LPDoc> doc = linkToPageSet(n);
    const Ref<fd::Data> data = archivedPages(doc);
    breakPageLoops(doc);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
      SCOPED_TRACE(std::to_string(n) + " pages through a built link, " + reader.name);
      TimedRead read = timedRead(data, reader);
      auto back = rt::as<LPDoc>(read.back.object);
      ASSERT_TRUE(back) << read.back.refusal;
      auto link = rt::as<LPSetLink>(back->pages);
      ASSERT_TRUE(link);
      auto set = rt::as<fd::Set>(link->pages);
      ASSERT_TRUE(set);
      EXPECT_EQ(set->count(), static_cast<size_t>(n));
      int lost = 0;
      for (const Id& m : set->objects()) {
        auto page = rt::as<LPTitledPage>(m);
        lost += !page || page->doc != Id(back) || !set->containsObject(m);
      }
      auto probe = rt::make<LPTitledPage>();
      probe->title = pageTitle(n / 2);
      EXPECT_TRUE(set->containsObject(probe));
      EXPECT_EQ(lost, 0);
      expectWithinBound(data, read.seconds);
      breakPageLoops(back);
    }
  }
}

// K mutable sets each holding one array of N items (naming their holder) and a string of its
// own; and a dictionary keyed by arrays each listing the next. Read whole, every member and key
// found, the shared parts hashed once.
TEST(KeyedArchivingLinkedPages, SetsSharingOneArrayAndKeysListingTheNextReadWhole) {
  struct Shared {
    int k, n;
  };
  for (const Shared& c : {Shared{100, 500}, Shared{100, 2000}, Shared{30, 5000}, Shared{100, 50}, Shared{100, 100}}) {
    Ref<LPHolder> holder = setsSharingItems(c.k, c.n);
    const Ref<fd::Data> data = archivedPages(holder);
    breakPageLoops(holder);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
      SCOPED_TRACE(std::to_string(c.k) + " sets sharing " + std::to_string(c.n) + " items, " + reader.name);
      TimedRead read = timedRead(data, reader);
      auto back = rt::as<LPHolder>(read.back.object);
      ASSERT_TRUE(back) << read.back.refusal;
      auto sets = rt::as<fd::Array>(back->held);
      ASSERT_TRUE(sets);
      ASSERT_EQ(sets->count(), static_cast<size_t>(c.k));
      int lost = 0;
      Id shared;
      for (const Id& s : sets->objects()) {
        auto set = rt::as<fd::MutableSet>(s);
        if (!set || set->count() != 2) {
          ++lost;
          continue;
        }
        for (const Id& m : set->objects()) {
          lost += !set->containsObject(m);
          if (auto array = rt::as<fd::Array>(m)) {
            if (!shared) shared = array;
            lost += array != shared || array->count() != static_cast<size_t>(c.n);
          }
        }
      }
      EXPECT_EQ(lost, 0);
      expectWithinBound(data, read.seconds);
      breakPageLoops(back);
    }
  }
  const std::vector<testsupport::ArchiveReader> readers = testsupport::bothReaders(pageClasses());
  for (const int n : {200, 500, 5000}) {
    // The keys listed longest first, then shortest first: read alike, in about the same time.
    double longestFirst[2] = {0, 0};
    for (const bool shortestFirst : {false, true}) {
      Ref<LPHolder> holder = chainedArrayKeys(n, shortestFirst);
      const Ref<fd::Data> data = archivedPages(holder);
      breakPageLoops(holder);
      ASSERT_TRUE(data);
      for (size_t r = 0; r < readers.size(); ++r) {
        SCOPED_TRACE(std::to_string(n) + " chained keys" + (shortestFirst ? " listed shortest first, " : ", ") +
                     readers[r].name);
        TimedRead read = timedRead(data, readers[r]);
        auto back = rt::as<LPHolder>(read.back.object);
        ASSERT_TRUE(back) << read.back.refusal;
        auto dict = rt::as<fd::Dictionary>(back->held);
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->count(), static_cast<size_t>(n));
        int lost = 0;
        fd::detail::HashScope hashes;  // each key's hash reads the rest of the chain: once for all
        for (const Id& key : dict->keys()) lost += !dict->objectForKey(key);
        EXPECT_EQ(lost, 0);
        expectWithinBound(data, read.seconds);
        if (!shortestFirst) {
          longestFirst[r] = read.seconds;
        } else if (!kSanitized && n >= 5000) {
          EXPECT_LT(read.seconds, 3 * longestFirst[r] + 0.05) << "listed longest first: " << longestFirst[r] << " s";
        }
        breakPageLoops(back);
      }
    }
  }
}

// Classes held ahead while a built link decodes are decoded as soon as it has returned, and
// loops a built link reaches through containers filled late read whole:
// - an item whose owner is a dictionary holding an array of a mutable dictionary keyed by the
//   item and a mutable array holding a built link to that dictionary: the link reads the
//   dictionary whole, holding the item, rather than the loop be refused;
// - an item held ahead for a built link that has returned, then read through a dictionary keyed
//   by it by a page that a second built link, decoding meanwhile, reads: the page reads the item
//   decoded and finds it.
TEST(KeyedArchivingLinkedPages, WhatIsHeldAheadForABuiltLinkIsDecodedOnceItExists) {
  Ref<LPItem> item = itemKeyingADictionaryItsOwnHolds();
  const Ref<fd::Data> keyedData = archivedPages(item);
  breakPageLoops(item);
  Ref<LPHolder> holder = itemWaitingForALinkThatReturned();
  const Ref<fd::Data> waitingData = archivedPages(holder);
  breakPageLoops(holder);
  ASSERT_TRUE(keyedData && waitingData);
  for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(pageClasses())) {
    SCOPED_TRACE(reader.name);
    std::vector<Id> made;
    testsupport::ReadOutcome back = testsupport::readArchive(keyedData, reader.classes, &made);
    auto read = rt::as<LPItem>(back.object);
    EXPECT_TRUE(read) << back.refusal;
    if (read) {
      EXPECT_EQ(read->tag, 7);
      EXPECT_EQ(read->name, rt::String("seven"));
      auto owner = rt::as<fd::Dictionary>(read->owner);
      auto array = owner ? rt::as<fd::Array>(owner->objectForKey(fd::box(rt::String("held")))) : nullptr;
      ASSERT_TRUE(array && array->count() == 2);
      auto keyed = rt::as<fd::MutableDictionary>(array->objectAtIndex(0));
      auto links = rt::as<fd::MutableArray>(array->objectAtIndex(1));
      ASSERT_TRUE(keyed && links && links->count() == 1);
      ASSERT_EQ(keyed->count(), 1u);
      EXPECT_EQ(keyed->keys().copy()[0], Id(read));
      EXPECT_TRUE(keyed->objectForKey(read));
      auto link = rt::as<LPLink>(links->objectAtIndex(0));
      ASSERT_TRUE(link);
      EXPECT_EQ(link->target, Id(keyed));
    }
    for (const Id& o : made) breakPageLoops(o);

    back = testsupport::readArchive(waitingData, reader.classes, &made);
    EXPECT_TRUE(back.object) << back.refusal;
    int pages = 0;
    for (const Id& o : made) {
      auto page = rt::as<LPIndexPage>(o);
      if (!page) continue;
      ++pages;
      EXPECT_EQ(page->namesRead, "[seven]");
      EXPECT_EQ(page->notFound, 0);
    }
    EXPECT_EQ(pages, 1);
    for (const Id& o : made) breakPageLoops(o);
  }
}

}  // namespace linked_pages
