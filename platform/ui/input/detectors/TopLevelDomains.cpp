/*
 * Answers whether a label is one of a fixed list of top-level domain names, ignoring ASCII case,
 * using a set built once on first use.
 */
#include <string>
#include <unordered_set>

#include "platform/runtime/String.h"
#include "platform/ui/input/detectors/Scanners.h"

namespace ui::detect {

namespace {

const std::unordered_set<std::u16string>& topLevelDomains() {
  // The set is allocated on the heap and never destroyed, so it stays usable even during static
  // destruction.
  static const std::unordered_set<std::u16string>& all = *new std::unordered_set<std::u16string>([] {
    static const char8_t* const kNames[] = {
#include "platform/ui/input/detectors/TopLevelDomains.inc"
    };
    std::unordered_set<std::u16string> set;
    for (const char8_t* name : kNames) {
      rt::String s(reinterpret_cast<const char*>(name));
      set.emplace(s.view());
    }
    return set;
  }());
  return all;
}

}  // namespace

bool isTopLevelDomain(std::u16string_view label) {
  // Empty labels and labels over 63 UTF-16 units answer false without a lookup.
  if (label.empty() || label.size() > 63) return false;
  std::u16string lower(label);
  // Only ASCII A–Z are lowered, so any other letter must match the set exactly.
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return topLevelDomains().count(lower) != 0;
}

}  // namespace ui::detect
