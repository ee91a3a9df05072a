#pragma once
// A pass over markup before the HTML parser sees it that keeps the parser's own state small.
// The parser checks scopes by walking its stack of open elements, so markup that opens
// elements without end costs it time quadratic in its length; and it opens every formatting
// element on its list of active ones again in each block, so unlike formatting elements left
// open make a tree quadratic in the page. This pass follows both with the parser's rules (void
// and raw-text elements, implied and scoped end tags, markers, an `a` ending the earlier one,
// three of a kind, the adoption of misnested formatting) and acts only past a bound: a start tag
// that would open past `maxOpen` elements is left out with its end tag (its text stays, in the
// element that was open), and a formatting start tag that would make the list hold more than
// `maxFormatting` is renamed, so the parser keeps it where it stands but opens it nowhere else.
// Start tags of elements that only style text (see HTMLTextStyling.h) are left out from
// `maxOpenStyling` open elements on, so that links, lists and tables below a pile of unclosed
// formatting keep their room up to `maxOpen`.
// It also counts the elements the parser will make (those the markup opens, those the parser
// implies, and those it opens again or copies with no start tag asking); once they reach
// `maxElements`, or those the parser opens again or copies reach `maxParserMade`, the rest of
// the markup is handed over as its text alone, in the element open there. Markup within the
// bounds comes out unchanged. Linear in the markup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {

struct BoundedMarkup {
  std::string html;
  bool changed = false;
  /// Start tags written under another name: the offset of their '<' in `html` and the
  /// element's own name, for whoever writes the parsed tree out again.
  std::vector<std::pair<size_t, std::string>> renamed;
  /// The elements the parser makes of `html`, as this pass counts them, and those of them it
  /// opens again or copies.
  size_t elements = 0;
  size_t parserMade = 0;
  /// Whether the markup past the element bounds was turned into text, and whether that was all
  /// this pass changed.
  bool cut = false;
  bool cutOnly = false;
};

BoundedMarkup boundOpenElements(const std::string& html, size_t maxOpen, size_t maxFormatting,
                                size_t maxElements = SIZE_MAX, size_t maxParserMade = SIZE_MAX,
                                size_t maxOpenStyling = SIZE_MAX);

}  // namespace ui
