// Letting go of a long nest of containers runs in a loop: a chain of arrays, dictionaries or
// sets far deeper than the stack could hold one release per level goes at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace fd {

TEST(ElementRelease, LongNestsOfContainersGoWithoutRunningTheStackOut) {
  struct Case {
    const char* name;
    std::function<Id(Id)> wrap;  // the next level, holding `inner`
  };
  const Case cases[] = {
      {"arrays", [](Id inner) { return Id(Array::create({std::move(inner)})); }},
      {"mutable arrays", [](Id inner) { return Id(MutableArray::create({std::move(inner)})); }},
      {"dictionary values", [](Id inner) { return Id(Dictionary::create({{box(String("next")), std::move(inner)}})); }},
      {"dictionary keys", [](Id inner) { return Id(Dictionary::create({{std::move(inner), box(String("v"))}})); }},
      {"sets", [](Id inner) { return Id(Set::create({std::move(inner)})); }},
  };
  // Each level a few hundred bytes of stack if let go one inside the other: tens of megabytes.
  constexpr int kLevels = 300000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Id nest = box(String("bottom"));
    std::weak_ptr<rt::Object> bottom = nest;
    for (int i = 0; i < kLevels; ++i) nest = c.wrap(std::move(nest));
    EXPECT_FALSE(bottom.expired());
    nest = nullptr;
    EXPECT_TRUE(bottom.expired());
  }
}

}  // namespace fd
