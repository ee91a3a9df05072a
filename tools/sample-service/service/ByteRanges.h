#pragma once
// The byte ranges a Range header asks for, and which of them a representation of a given
// length can give, with their last positions brought within it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sample {

/// One range as asked: "first-last", "first-" (no last) or the suffix "-last" (no first: the
/// last `last` bytes).
struct ByteRangeSpec {
  std::optional<uint64_t> first;
  std::optional<uint64_t> last;
};

/// Positions within a representation, both included.
struct ByteSpan {
  uint64_t first;
  uint64_t last;
};

/// The ranges of a Range header's value: the unit "bytes" (in any case), then ranges separated by
/// commas with blanks around them (empty ones skipped). Nullopt when it is malformed, names
/// another unit, has a range whose last position comes before its first or a number past 18
/// digits, or holds more than `most` ranges; it reads no further than that.
std::optional<std::vector<ByteRangeSpec>> readByteRanges(std::string_view value, size_t most);

/// The ranges a representation of `length` bytes satisfies, in the order asked: a range that
/// starts within it (its last position brought to the end when past it), or a suffix of at
/// least one byte (the whole when longer). Empty when none is satisfiable.
std::vector<ByteSpan> satisfiableSpans(const std::vector<ByteRangeSpec>& ranges, uint64_t length);

}  // namespace sample
