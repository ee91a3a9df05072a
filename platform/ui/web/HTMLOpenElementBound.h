#pragma once
// A pass over markup before the HTML parser sees it that keeps the parser's stack of open
// elements short. The parser checks scopes by walking that stack, so markup that opens
// elements without end costs it time quadratic in its length; this pass follows the
// nesting with the parser's common rules (void elements, raw text, implied and scoped end
// tags, formatting elements that stay active after their parent closed) and leaves out a
// start tag that would open past the bound, with its end tag. What the left-out tags held
// stays, in the element that was open. Markup that never nests that deep comes out
// unchanged. Linear in the markup: every step looks at most the bound down the stack.
#include <cstddef>
#include <string>

namespace ui {

/// `html` with start tags past `maxOpen` open elements left out, and formatting start tags
/// past `maxFormatting` formatting elements open or still active (the parser opens every
/// active one again in each block, so many of them cost time quadratic in the page).
/// `changed` tells whether any tag was.
std::string boundOpenElements(const std::string& html, size_t maxOpen, bool* changed,
                              size_t maxFormatting = static_cast<size_t>(-1));

}  // namespace ui
