#pragma once
// A long text cut into runs of whole paragraphs, so that a page can lay out and draw only the
// pieces it shows. Cuts fall only after a line feed: every piece starts a paragraph, and the
// lines of a piece are the lines the whole text has there.
#include <string_view>
#include <vector>

#include "platform/runtime/Range.h"

namespace app {

/// Consecutive ranges covering `text`: each closes at the first line feed once it holds
/// `paragraphs` paragraphs or `characters` UTF-16 units, so a piece grows past those only by
/// its last paragraph. Empty for an empty text. Linear in the text's length.
std::vector<rt::Range> paragraphPieces(std::u16string_view text, size_t paragraphs, size_t characters);

}  // namespace app
