#include "tools/sample-service/service/RequestFrame.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "tools/sample-service/service/ByteRanges.h"
#include "tools/sample-service/service/HeaderText.h"

namespace sample {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

RequestFrame refused(int status) {
  RequestFrame frame;
  frame.refusal = status;
  return frame;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

}  // namespace

bool rangesAnsweredAsAsked(std::string_view value) {
  auto ranges = readByteRanges(value, kRangeLimit);
  if (!ranges) return false;
  if (ranges->size() == 1) return true;
  std::optional<uint64_t> previousLast;  // nullopt before the first range
  bool previousOpen = false;
  for (const ByteRangeSpec& range : *ranges) {
    // A suffix range ("-500"): where it starts depends on the length, so it may overlap
    // another; it stands only alone.
    if (!range.first) return false;
    // Each range starts past the end of the one before: no overlap, ascending.
    if (previousOpen || (previousLast && *range.first <= *previousLast)) return false;
    previousLast = range.last.value_or(*range.first);
    previousOpen = !range.last;
  }
  return true;
}

RequestFrame frameRequest(std::string_view head) {
  RequestFrame frame;
  std::optional<uint64_t> length;
  bool rangeSeen = false, chunked = false;
  std::optional<std::pair<size_t, size_t>> expectLine;
  // Header lines end in CR LF; the request reader skips any other line, and so does this.
  size_t lineStart = head.find('\n');
  for (lineStart = lineStart == std::string_view::npos ? head.size() : lineStart + 1; lineStart < head.size();) {
    size_t newline = head.find('\n', lineStart);
    size_t next = newline == std::string_view::npos ? head.size() : newline + 1;
    std::string_view line = head.substr(lineStart, next - lineStart);
    size_t at = lineStart;
    lineStart = next;
    if (line.size() < 3 || line[line.size() - 2] != '\r') continue;
    line.remove_suffix(2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
    std::pair<size_t, size_t> span{at, next - at};
    if (sameName(name, "Content-Length")) {
      if (!allDigits(value)) return refused(400);
      // Past 18 digits it is far past the limit however it reads.
      uint64_t n = smallNumber(value).value_or(UINT64_MAX);
      if (length && *length != n) return refused(400);
      length = n;
    } else if (sameName(name, "Transfer-Encoding")) {
      chunked = true;
    } else if (sameName(name, "Range")) {
      // Only the first Range header is heeded. Every Range line leaves the head: the request
      // reader's own reading of them answers some honest ranges 416 and names bytes past the
      // end; the service answers the one it heeds itself.
      if (!rangeSeen && rangesAnsweredAsAsked(value)) frame.range = std::string(value);
      rangeSeen = true;
      frame.droppedLines.push_back(span);
    } else if (sameName(name, "Expect") && sameName(value, "100-continue")) {
      expectLine = span;
    }
  }
  // A body whose length is not given up front could be of any length.
  if (chunked) return refused(411);
  if (length && *length > kBodyLimit) return refused(413);
  frame.bodyLength = length.value_or(0);
  if (expectLine) {
    frame.expectsContinue = frame.bodyLength > 0;
    frame.droppedLines.push_back(*expectLine);
    std::sort(frame.droppedLines.begin(), frame.droppedLines.end());
  }
  return frame;
}

}  // namespace sample
