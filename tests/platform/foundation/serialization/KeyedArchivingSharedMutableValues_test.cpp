// One mutable value shared by many sets and dictionaries of an archive: the read hashes it
// once, not once for each container that holds it. Measured against hashing the value itself
// on the same thread in the same run, so a busy machine slows both alike.
#include <gtest/gtest.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"

namespace shared_mutable_values {
namespace {

using fd::Id;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Id str(const char* s) { return fd::box(rt::String(s)); }

}  // namespace

// 1,000 containers holding one mutable value of 1 MB: reading them costs less than hashing the
// value 300 times (it cost 1,000 hashes; the rest of the read costs some 40 to 70 here), and
// every container holds that one value, found in it by its contents.
TEST(KeyedArchivingSharedMutableValues, OneMutableValueInManyContainersIsHashedOnce) {
  constexpr int kContainers = 1000;
  const std::string megabyte(1 << 20, 'v');
  auto data = fd::MutableData::create(megabyte.data(), megabyte.size());
  auto text = fd::MutableStringObject::create(rt::String(megabyte));
  struct Case {
    const char* name;
    Id value;
    std::function<Id(const Id& value, int i)> holder;
  };
  const Case cases[] = {
      {"mutable data in sets", data, [](const Id& v, int) { return Id(fd::Set::create({v})); }},
      {"mutable data as dictionary keys", data,
       [](const Id& v, int) { return Id(fd::Dictionary::create({{v, str("x")}})); }},
      {"mutable string in sets", text, [](const Id& v, int) { return Id(fd::Set::create({v})); }},
      {"records holding a set of the data and a tag", data,
       [](const Id& v, int i) {
         return Id(fd::Dictionary::create(
             {{str("tags"), fd::MutableSet::create({v, fd::box(rt::String::format("t%d", i))})}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Id> holders;
    for (int i = 0; i < kContainers; ++i) holders.push_back(c.holder(c.value, i));
    Ref<fd::Error> error;
    Ref<fd::Data> archive =
        fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create(std::move(holders)), false, &error);
    ASSERT_TRUE(archive) << (error ? error->description().utf8() : "");
    for (const testsupport::ArchiveReader& reader :
         testsupport::bothReaders({fd::Array::classObject(), fd::Set::classObject(), fd::Dictionary::classObject(),
                                   fd::Data::classObject(), fd::StringObject::classObject()})) {
      SCOPED_TRACE(reader.name);
      // What a hundred hashes of the value cost here now.
      double start = threadSeconds();
      size_t sink = 0;
      for (int i = 0; i < 100; ++i) {
        auto fresh = rt::as<fd::Data>(c.value) ? Id(fd::MutableData::create(megabyte.data(), megabyte.size()))
                                               : Id(fd::MutableStringObject::create(rt::String(megabyte)));
        sink += fresh->hash();
      }
      const double hundredHashes = threadSeconds() - start;
      EXPECT_NE(sink, 0u);
      start = threadSeconds();
      testsupport::ReadOutcome back = testsupport::readArchive(archive, reader.classes);
      const double read = threadSeconds() - start;
      auto array = rt::as<fd::Array>(back.object);
      ASSERT_TRUE(array) << back.refusal;
      ASSERT_EQ(array->count(), static_cast<size_t>(kContainers));
      EXPECT_LT(read, 3 * hundredHashes) << "read " << read << " s, 100 hashes " << hundredHashes << " s";
      // One value everywhere, and each container finds it by its contents.
      Id shared;
      for (const Id& h : array->objects()) {
        Ref<fd::Set> set = rt::as<fd::Set>(h);
        if (auto d = rt::as<fd::Dictionary>(h)) {
          if (auto tags = rt::as<fd::Set>(d->objectForKey(rt::String("tags")))) set = tags;
          else {
            ASSERT_EQ(d->count(), 1u);
            const Id key = d->keys().copy()[0];
            if (!shared) shared = key;
            EXPECT_EQ(key, shared);
            EXPECT_TRUE(d->objectForKey(c.value));
            continue;
          }
        }
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->containsObject(c.value));
        for (const Id& member : set->objects()) {
          if (rt::as<fd::StringObject>(member) && !rt::as<fd::MutableStringObject>(member)) continue;
          if (!shared) shared = member;
          EXPECT_EQ(member, shared);
        }
      }
    }
  }
}

// Hashes are kept only while the read runs: a value read and then appended to hashes as it is
// now, as an equal value made afresh does, and sets find it by its new contents.
TEST(KeyedArchivingSharedMutableValues, AValueChangedAfterTheReadHashesAsItIsNow) {
  const std::string bytes(4096, 'c');
  auto data = fd::MutableData::create(bytes.data(), bytes.size());
  Ref<fd::Data> archive =
      fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create({fd::Set::create({data}), data}), false, nullptr);
  ASSERT_TRUE(archive);
  auto array = rt::as<fd::Array>(fd::KeyedUnarchiver::unarchiveObjectWithData(archive));
  ASSERT_TRUE(array);
  auto read = rt::as<fd::MutableData>(array->objectAtIndex(1));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->hash(), data->hash());
  read->appendBytes("!", 1);
  data->appendBytes("!", 1);
  EXPECT_EQ(read->hash(), data->hash());
  EXPECT_TRUE(fd::Set::create({read})->containsObject(data));
}

// A class's own code runs during the read and may change, in place, a value it made itself:
// its hashes follow what the value holds then, so the sets it fills find their members.
class SMVScratchUser : public rt::Object, public fd::Coding {
  RT_CLASS(SMVScratchUser, rt::Object)
 public:
  bool hashesFollowed = false;
  bool setFindsIt = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeInt64(1, "n"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override {
    const std::string bytes(4096, 'a'), changed(4096, 'b');
    auto scratch = fd::MutableData::create(bytes.data(), bytes.size());
    const size_t before = scratch->hash();
    scratch->replaceBytesInRange(fd::Range{0, changed.size()}, changed.data());
    auto equal = fd::MutableData::create(changed.data(), changed.size());
    hashesFollowed = scratch->hash() != before && scratch->hash() == equal->hash();
    setFindsIt = fd::Set::create({scratch})->containsObject(equal);
    return true;
  }
};
RT_IMPLEMENT(SMVScratchUser) { c.protocol("NSCoding"); }

TEST(KeyedArchivingSharedMutableValues, ValuesAClassChangesWhileTheReadRunsHashAsTheyAre) {
  // Beside a shared mutable value the reader made, so that hashes are being kept.
  const std::string value(4096, 'v');
  auto shared = fd::MutableData::create(value.data(), value.size());
  Ref<fd::Data> archive = fd::KeyedArchiver::archivedDataWithRootObject(
      fd::Array::create({fd::Set::create({shared}), fd::Set::create({shared}), rt::make<SMVScratchUser>()}), false,
      nullptr);
  ASSERT_TRUE(archive);
  auto array = rt::as<fd::Array>(fd::KeyedUnarchiver::unarchiveObjectWithData(archive));
  ASSERT_TRUE(array);
  auto user = rt::as<SMVScratchUser>(array->objectAtIndex(2));
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->hashesFollowed);
  EXPECT_TRUE(user->setFindsIt);
}

}  // namespace shared_mutable_values
