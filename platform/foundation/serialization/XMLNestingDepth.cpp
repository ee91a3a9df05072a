/*
 * Decides whether an XML text nests deeper than a limit by walking from one '<' to the next
 * without parsing. Comments, CDATA sections and processing instructions are jumped over to their
 * end markers; declarations and tags are jumped over through tagEnd, which steps past quoted text
 * and bracketed subsets. A start tag that does not end in "/>" adds one level and an end tag takes
 * one away. The answer is true as soon as the count passes the limit, and false once the text runs
 * out or a construct never closes.
 */
#include "platform/foundation/serialization/XMLNestingDepth.h"

#include <string_view>

namespace fd {

namespace {

// The position just past the '>' closing a tag or declaration that starts at `from`, with
// quoted text and (in a declaration) bracketed subsets skipped; npos when it never closes.
size_t tagEnd(std::string_view text, size_t from) {
  int brackets = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A quote jumps to its partner, and the loop's ++i then steps past it, so a '>' inside an
      // attribute value does not end the tag.
      i = text.find(c, i + 1);
      if (i == std::string_view::npos) return i;
    } else if (c == '[') {
      // Brackets are counted so that the '>' of each declaration in a DOCTYPE's internal subset
      // does not end the DOCTYPE.
      ++brackets;
    } else if (c == ']' && brackets > 0) {
      --brackets;
    } else if (c == '>' && brackets == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t pastMarker(std::string_view text, size_t from, std::string_view marker) {
  const size_t at = text.find(marker, from);
  return at == std::string_view::npos ? at : at + marker.size();
}

}  // namespace

bool xmlNestsDeeperThan(const char* bytes, size_t length, size_t limit) {
  const std::string_view text(bytes, length);
  size_t depth = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    size_t next;
    if (rest.starts_with("<!--")) {
      next = pastMarker(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      next = pastMarker(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      next = pastMarker(text, i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      next = tagEnd(text, i + 2);
    } else if (rest.starts_with("</")) {
      next = tagEnd(text, i + 2);
      // A stray end tag never takes the count below zero.
      if (depth > 0) --depth;
    } else {
      next = tagEnd(text, i + 1);
      // text[next - 2] is the character before the '>', so "<a/>" adds nothing. With limit 2,
      // "<a><b><c>" makes the count 3 on "<c>" and returns true.
      if (next != std::string_view::npos && text[next - 2] != '/' && ++depth > limit) return true;
    }
    if (next == std::string_view::npos) return false;
    i = next;
  }
  return false;
}

}  // namespace fd
