// The archiver's table of numbers by identity: whatever was numbered and not erased is found
// with its number, whatever was erased is not, in any order of numbering and erasing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/foundation/serialization/ObjectNumbers.h"

namespace object_numbers_test {
namespace {

using fd::ObjectNumbers;

// Addresses as an allocator hands them out: runs at one stride, then a jump.
const rt::Object* address(size_t i) {
  return reinterpret_cast<const rt::Object*>(uintptr_t{0x7f0000100000} + (i / 64) * 0x10000 + (i % 64) * 48);
}

}  // namespace

TEST(ObjectNumbers, FindsWhatIsNumberedAndNotWhatWasErased) {
  std::mt19937 random(20240517);
  ObjectNumbers numbers(std::pmr::new_delete_resource());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::unordered_map<const rt::Object*, uint64_t> model;
    std::vector<const rt::Object*> erased;
    size_t next = 0;
    auto check = [&] {
      size_t wrong = 0;
      for (const auto& [object, number] : model) wrong += numbers.find(object) != number;
      for (const rt::Object* object : erased) wrong += numbers.find(object) != ObjectNumbers::kNone;
      EXPECT_EQ(wrong, 0u);
    };
    for (int step = 0; step < 30000; ++step) {
      const unsigned what = random() % 8;
      if (model.empty() || what < 5) {
        const rt::Object* object = address(next++);
        numbers.insert(object, next);
        model.emplace(object, next);
      } else if (what < 7) {
        // Any one of them.
        const rt::Object* object = address(random() % next);
        if (model.erase(object)) {
          numbers.erase(object);
          erased.push_back(object);
        }
      } else {
        // The last few numbered, last first, as an encode that raised forgets its own.
        for (size_t n = random() % 40; n > 0 && next > 0 && model.count(address(next - 1)); --n) {
          const rt::Object* object = address(--next);
          numbers.erase(object);
          model.erase(object);
        }
      }
      if (step % 5000 == 4999) check();
    }
    check();
    numbers.empty();
  }
}

}  // namespace object_numbers_test
