/*
 * Parses a Range header value into byte-range specs and clips them to a representation's length.
 * readByteRanges rejects the whole header on any bad range, and satisfiableSpans then drops the
 * ranges that fall outside.
 */
#include "tools/sample-service/service/ByteRanges.h"

#include <strings.h>

#include <algorithm>

#include "tools/sample-service/service/HeaderText.h"

namespace sample {

std::optional<std::vector<ByteRangeSpec>> readByteRanges(std::string_view value, size_t most) {
  value = trimmed(value);
  constexpr std::string_view unit = "bytes=";
  if (value.size() < unit.size() || strncasecmp(value.data(), unit.data(), unit.size()) != 0) return std::nullopt;
  value.remove_prefix(unit.size());
  std::vector<ByteRangeSpec> ranges;
  for (size_t from = 0; from <= value.size();) {
    size_t comma = value.find(',', from);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view range = trimmed(value.substr(from, comma - from));
    from = comma + 1;
    if (range.empty()) continue;
    // The count is checked before adding, so with `most` at 2, a third non-empty range gives
    // nullopt.
    if (ranges.size() == most) return std::nullopt;
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view firstText = range.substr(0, dash), lastText = range.substr(dash + 1);
    ByteRangeSpec spec;
    if (!firstText.empty() && !(spec.first = smallNumber(firstText))) return std::nullopt;
    if (!lastText.empty() && !(spec.last = smallNumber(lastText))) return std::nullopt;
    if (!spec.first && !spec.last) return std::nullopt;
    if (spec.first && spec.last && *spec.last < *spec.first) return std::nullopt;
    ranges.push_back(spec);
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::vector<ByteSpan> satisfiableSpans(const std::vector<ByteRangeSpec>& ranges, uint64_t length) {
  std::vector<ByteSpan> spans;
  if (length == 0) return spans;
  for (const ByteRangeSpec& range : ranges) {
    if (!range.first) {
      if (*range.last == 0) continue;
      // A suffix longer than the representation takes all of it: of 100 bytes, "-30" gives {70,
      // 99} and "-500" gives {0, 99}.
      spans.push_back({length - std::min(*range.last, length), length - 1});
    } else if (*range.first < length) {
      spans.push_back({*range.first, std::min(range.last.value_or(length - 1), length - 1)});
    }
  }
  return spans;
}

}  // namespace sample
