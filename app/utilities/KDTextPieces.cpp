#include "app/utilities/KDTextPieces.h"

#include "platform/typeset/StringDrawing.h"

namespace app {

std::vector<rt::Range> paragraphPieces(std::u16string_view text, size_t paragraphs, size_t characters) {
  std::vector<rt::Range> pieces;
  size_t start = 0, count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\n') continue;
    ++count;
    if (count >= paragraphs || i + 1 - start >= characters) {
      pieces.push_back({start, i + 1 - start});
      start = i + 1;
      count = 0;
    }
  }
  if (start < text.size()) pieces.push_back({start, text.size() - start});
  return pieces;
}

size_t lineCut(const typeset::AttributedString& text, double width, size_t lines, size_t characters) {
  const size_t length = text.length();
  if (length <= characters || lines == 0) return length;
  // Bounded to `lines` lines, the layout sets a window of the text's start whose lines are
  // those of the whole text.
  auto layout = typeset::layOutLabel(text, {width, 0}, static_cast<int64_t>(lines), typeset::LineBreakMode::ByWordWrapping);
  size_t cut = length;
  for (const auto& placed : layout.layout.lines) {
    cut = placed.line->stringRange().end();
    if (cut >= characters) break;
  }
  return cut;
}

}  // namespace app
