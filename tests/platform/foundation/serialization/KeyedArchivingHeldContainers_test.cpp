// Reading sets and dictionaries whose members or keys are containers: equal chains that share
// their levels, and many distinct small arrays, read at once by the plain and the secure reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "tests/support/CraftedContainerArchives.h"

namespace {

using testsupport::HeldIn;

struct Reader {
  const char* name;
  std::function<rt::Id(const Ref<fd::Data>&)> read;
};

const Reader kReaders[] = {
    {"plain", [](const Ref<fd::Data>& data) { return fd::KeyedUnarchiver::unarchiveObjectWithData(data); }},
    {"secure",
     [](const Ref<fd::Data>& data) {
       Ref<fd::Error> error;
       rt::Id back = fd::KeyedUnarchiver::unarchivedObjectOfClasses(
           {fd::Set::classObject(), fd::Dictionary::classObject(), fd::Array::classObject(),
            fd::StringObject::classObject(), fd::Number::classObject()},
           data, &error);
       EXPECT_TRUE(back) << (error ? error->description().utf8() : "");
       return back;
     }},
};

}  // namespace

// Forty levels: compared pair by pair each time met, the two chains would take 2^40 steps.
TEST(KeyedArchivingHeldContainers, EqualChainsSharingTheirLevelsReadAsOneMemberAtOnce) {
  for (HeldIn holder : testsupport::kEveryHolder) {
    const Ref<fd::Data> data = testsupport::equalChainsArchive(holder, 40);
    ASSERT_TRUE(data);
    EXPECT_LT(data->length(), 4000u);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(testsupport::nameOf(holder) + ", " + reader.name);
      rt::Id back = reader.read(data);
      ASSERT_TRUE(back);
      EXPECT_EQ(testsupport::heldCount(back), 1u);
    }
  }
}

// Containers hashed by their count alone would put every one of these arrays in one bucket.
TEST(KeyedArchivingHeldContainers, ManyDistinctArraysOfOneCountReadAtOnce) {
  constexpr int kArrays = 8000;
  const std::pair<testsupport::ArrayShape, HeldIn> cases[] = {
      {testsupport::ArrayShape::OneElement, HeldIn::Set},
      {testsupport::ArrayShape::Nested, HeldIn::MutableDictionary},
      {testsupport::ArrayShape::MiddleOfFive, HeldIn::MutableSet},
      {testsupport::ArrayShape::SixDeep, HeldIn::Dictionary},
  };
  for (const auto& [shape, holder] : cases) {
    const Ref<fd::Data> data = testsupport::distinctArraysArchive(holder, shape, kArrays);
    ASSERT_TRUE(data);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(testsupport::nameOf(shape) + " as " + testsupport::nameOf(holder) + ", " + reader.name);
      rt::Id back = reader.read(data);
      ASSERT_TRUE(back);
      EXPECT_EQ(testsupport::heldCount(back), static_cast<size_t>(kArrays));
      EXPECT_TRUE(testsupport::holds(back, testsupport::distinctArray(shape, kArrays / 2)));
      EXPECT_FALSE(testsupport::holds(back, testsupport::distinctArray(shape, kArrays)));
    }
  }
}
