#include "app/utilities/KDTextPieces.h"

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

}  // namespace app
