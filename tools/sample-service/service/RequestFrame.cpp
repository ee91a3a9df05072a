#include "tools/sample-service/service/RequestFrame.h"

#include <strings.h>

#include <cstdint>
#include <algorithm>
#include <optional>

namespace sample {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// A decimal number of at most 18 digits (so it fits however it is added to); nullopt otherwise.
std::optional<uint64_t> smallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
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
  value = trimmed(value);
  constexpr std::string_view unit = "bytes=";
  if (value.size() < unit.size() || !sameName(value.substr(0, unit.size()), unit)) return false;
  value.remove_prefix(unit.size());
  size_t count = 0;
  bool several = value.find(',') != std::string_view::npos;
  std::optional<uint64_t> previousLast;  // nullopt before the first range
  bool previousOpen = false;
  for (size_t from = 0; from <= value.size();) {
    size_t comma = value.find(',', from);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view range = trimmed(value.substr(from, comma - from));
    from = comma + 1;
    if (++count > kRangeLimit) return false;
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) return false;
    std::string_view firstText = range.substr(0, dash), lastText = range.substr(dash + 1);
    auto first = smallNumber(firstText);
    auto last = lastText.empty() ? std::nullopt : smallNumber(lastText);
    if (!lastText.empty() && !last) return false;
    if (!first) {
      // A suffix range ("-500"): where it starts depends on the length, so it may overlap
      // another; it stands only alone.
      if (!firstText.empty() || !last || several) return false;
      continue;
    }
    if (last && *last < *first) return false;
    // Each range starts past the end of the one before: no overlap, ascending.
    if (previousOpen || (previousLast && *first <= *previousLast)) return false;
    previousLast = last ? *last : *first;
    previousOpen = !last;
  }
  return true;
}

RequestFrame frameRequest(std::string_view head) {
  RequestFrame frame;
  std::optional<uint64_t> length;
  bool rangeIgnored = false, rangeSeen = false, chunked = false;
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
      // The request reader heeds the first Range header: once that one is ignored, every one is.
      if (!rangeSeen) rangeIgnored = !rangesAnsweredAsAsked(value);
      rangeSeen = true;
      if (rangeIgnored) frame.droppedLines.push_back(span);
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
