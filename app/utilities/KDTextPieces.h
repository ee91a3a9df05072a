#pragma once
// A long text cut into pieces that a page can lay out and draw one at a time: runs of whole
// paragraphs, and a paragraph longer than a screen cut after one of its lines. Every piece
// starts a line of the whole text, so its lines are the lines the whole text has there.
#include <string_view>
#include <vector>

#include "platform/runtime/Range.h"
#include "platform/typeset/AttributedString.h"

namespace app {

/// Consecutive ranges covering `text`: each closes at the first line feed once it holds
/// `paragraphs` paragraphs or `characters` UTF-16 units, so a piece grows past those only by
/// its last paragraph. Empty for an empty text. Linear in the text's length.
std::vector<rt::Range> paragraphPieces(std::u16string_view text, size_t paragraphs, size_t characters);

/// Where a piece of `text` set `width` points wide closes: at the end of its line number
/// `lines` or of the first line that reaches `characters` UTF-16 units, whichever comes first;
/// the text's length when it ends before. Sets only those lines, however long the text.
size_t lineCut(const typeset::AttributedString& text, double width, size_t lines, size_t characters);

}  // namespace app
