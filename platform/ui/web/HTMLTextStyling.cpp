#include "platform/ui/web/HTMLTextStyling.h"

#include <algorithm>
#include <array>

namespace ui {

bool onlyStylesText(std::string_view name) {
  // Sorted, for the search. Links, quotations, sub- and superscripts, insertions and deletions
  // say something beyond looks and are not here.
  static constexpr std::array<std::string_view, 21> kNames = {
      "b",  "big",  "blink", "cite", "code",   "dfn",   "em",     "font", "i",  "kbd", "mark",
      "nobr", "s", "samp",  "small", "span", "strike", "strong", "tt", "u", "var"};
  return std::binary_search(kNames.begin(), kNames.end(), name);
}

bool mentionsDisplay(std::string_view text) {
  constexpr std::string_view kWord = "display";
  if (text.size() < kWord.size()) return false;
  for (size_t at = 0; at + kWord.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < kWord.size() && (text[at + k] | 0x20) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

}  // namespace ui
