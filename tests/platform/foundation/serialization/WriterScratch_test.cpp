// Writers keep their tables for the process between documents: a document written after a
// larger one, by a writer started while another on the same thread is midway (a class's coding
// that archives or writes something of its own), or by many threads at once, comes out as it
// does alone, and what the process keeps stays within its total whatever the threads wrote,
// counted in the pages the kept tables live in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Foundation.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/serialization/ScratchMemory.h"
#include "platform/foundation/serialization/ScratchPool.h"

namespace fd {

namespace {

struct WriterCase {
  const char* name;
  Ref<Data> (*write)(const Id&);
};

const WriterCase kWriters[] = {
    {"xml", [](const Id& v) { return PropertyListSerialization::dataWithPropertyList(v, PropertyListXMLFormat, 0, nullptr); }},
    {"binary",
     [](const Id& v) { return PropertyListSerialization::dataWithPropertyList(v, PropertyListBinaryFormat, 0, nullptr); }},
    {"json", [](const Id& v) { return JSONSerialization::dataWithJSONObject(v, JSONWritingSortedKeys, nullptr); }},
    {"archive", [](const Id& v) { return KeyedArchiver::archivedDataWithRootObject(v); }},
    {"secure archive", [](const Id& v) { return KeyedArchiver::archivedDataWithRootObject(v, true, nullptr); }},
};

// "entry i" -> {title, count, score, tags}, with text that is not ASCII throughout.
Id entries(int n) {
  std::vector<Dictionary::Entry> all;
  for (int i = 0; i < n; ++i)
    all.emplace_back(box(String("entry " + std::to_string(i))),
                     Dictionary::withStrings({{"title", box(String("Café № " + std::to_string(i) + " – 中"))},
                                              {"count", Number::numberWithLongLong(7 * i)},
                                              {"score", Number::numberWithDouble(0.25 * i)},
                                              {"tags", Array::create({box(String("news")), box(String("local"))})}}));
  return Dictionary::create(std::move(all));
}

Ref<Data> onFreshThread(const std::function<Ref<Data>()>& write) {
  Ref<Data> written;
  std::thread([&] { written = write(); }).join();
  return written;
}

// Writes `inner` with every writer while it is archived itself, keeping what they wrote.
class ScratchNester : public Object, public Coding {
  RT_CLASS(ScratchNester, Object)
 public:
  Id inner;
  mutable std::vector<Ref<Data>> written;

  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeObject(inner, "before");
    for (const WriterCase& w : kWriters) {
      written.push_back(w.write(inner));
      c.encodeObject(written.back(), w.name);
    }
    c.encodeObject(inner, "after");
  }
  bool initWithCoder(KeyedUnarchiver&) override { return true; }
};

}  // namespace

RT_IMPLEMENT(ScratchNester) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

TEST(WriterScratch, DocumentAfterALargerOneIsWrittenAsOnAFreshThread) {
  // Large enough that every table of its writing is let go rather than kept.
  const Id small = entries(3), large = entries(5000);
  for (const WriterCase& w : kWriters) {
    SCOPED_TRACE(w.name);
    const Ref<Data> smallAlone = onFreshThread([&] { return w.write(small); });
    const Ref<Data> largeAlone = onFreshThread([&] { return w.write(large); });
    ASSERT_TRUE(smallAlone && largeAlone);
    for (const Id& document : {small, large, small, small, large, small}) {
      const Ref<Data> bytes = w.write(document);
      ASSERT_TRUE(bytes);
      EXPECT_TRUE(bytes->isEqualToData(*(document == small ? smallAlone : largeAlone)));
    }
  }
}

TEST(WriterScratch, WritersStartedWhileAnArchiverIsMidwayWriteAsAlone) {
  auto nester = rt::make<ScratchNester>();
  nester->inner = entries(40);
  const Id outer = Array::create({entries(60), nester, entries(20)});
  // Each write nests in a writer of the same kind on the same thread.
  const Ref<Data> archive = KeyedArchiver::archivedDataWithRootObject(outer, true, nullptr);
  ASSERT_TRUE(archive);
  ASSERT_EQ(nester->written.size(), std::size(kWriters));
  for (size_t i = 0; i < std::size(kWriters); ++i) {
    SCOPED_TRACE(kWriters[i].name);
    const Ref<Data> alone = onFreshThread([&] { return kWriters[i].write(nester->inner); });
    ASSERT_TRUE(alone && nester->written[i]);
    EXPECT_TRUE(nester->written[i]->isEqualToData(*alone));
  }
  const auto again = rt::make<ScratchNester>();
  again->inner = nester->inner;
  const Ref<Data> archiveAlone = onFreshThread(
      [&] { return KeyedArchiver::archivedDataWithRootObject(Array::create({entries(60), again, entries(20)}), true, nullptr); });
  ASSERT_TRUE(archiveAlone);
  EXPECT_TRUE(archive->isEqualToData(*archiveAlone));
  // And it reads back: the archive inside holds the same entries.
  Id read = KeyedUnarchiver::unarchivedObjectOfClasses(
      {Data::classObject(), Array::classObject(), Dictionary::classObject(), StringObject::classObject(),
       Number::classObject(), ScratchNester::classObject()},
      nester->written[3], nullptr);
  EXPECT_TRUE(read && read->isEqual(nester->inner.get()));
}

TEST(WriterScratch, ManyThreadsWritingAtOnceWriteAsAloneAndTheProcessKeepsWithinItsTotal) {
  // Sizes whose tables are kept, some near the bound of a table, so that sixteen sets would not fit.
  const Id documents[] = {entries(10), entries(600), entries(2500)};
  std::vector<std::vector<Ref<Data>>> alone;
  for (const WriterCase& w : kWriters) {
    alone.emplace_back();
    for (const Id& document : documents) alone.back().push_back(onFreshThread([&] { return w.write(document); }));
  }
  constexpr int kThreads = 24;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (size_t w = 0; w < std::size(kWriters); ++w) {
          const size_t d = static_cast<size_t>(t + round) % std::size(documents);
          const Ref<Data> bytes = kWriters[w].write(documents[d]);
          if (!bytes || !bytes->isEqualToData(*alone[w][d])) ++wrong[t];
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  const detail::ScratchPool& pool = detail::ScratchPool::shared();
  EXPECT_GT(pool.sets(), 0u);
  EXPECT_LE(pool.sets(), detail::kScratchPoolSets);
  EXPECT_LE(pool.bytes(), detail::kScratchPoolBytes);
  // Every set the pool may keep is back in it once no one writes: none was lost on the way.
  EXPECT_EQ(pool.sharedSets(), pool.sets());
}

TEST(WriterScratch, WritersThatRaiseGiveTheirSetsBack) {
  // An archive of a graph holding an object of no coding raises midway, its tables half filled.
  const Id uncodable = Array::create({entries(300), rt::make<Object>(), entries(10)});
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 4; ++round) {
        Ref<Error> error;
        EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(uncodable, false, &error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(entries(50)));
      }
    });
  for (std::thread& thread : threads) thread.join();
  const detail::ScratchPool& pool = detail::ScratchPool::shared();
  EXPECT_EQ(pool.sharedSets(), pool.sets());
  EXPECT_LE(pool.bytes(), detail::kScratchPoolBytes);
}

TEST(WriterScratch, KeptTablesAreCountedInThePagesTheyHold) {
  detail::ScratchMemory memory;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t grown = (80000 + page - 1) / page * page;
  {
    std::pmr::vector<uint64_t> table(&memory);
    table.resize(100);  // within a page
    EXPECT_EQ(memory.mapped(), page);
    table.resize(10000);  // 80,000 bytes; the page it left is kept for the next table to start in
    EXPECT_EQ(memory.mapped(), grown + page);
    std::pmr::vector<uint64_t> large(&memory);
    large.resize(300000);  // past a megabyte, yet counted while held
    EXPECT_GE(memory.mapped(), grown + page + 2400000);
    std::pmr::vector<uint64_t>(&memory).swap(large);
    EXPECT_EQ(memory.mapped(), grown + page);
  }
  // What is let go is given back, but for the few pages kept for tables to start in.
  EXPECT_LE(memory.mapped(), 8 * page);
}

}  // namespace fd
