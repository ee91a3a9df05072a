#pragma once
// Compressed bodies far smaller than what they expand to, made with zlib as a stream so that
// the expanded bytes are never held.
#include <cstdint>
#include <string>

namespace testsupport {

/// A gzip stream of `expanded` zero bytes: about a thousandth of that size.
std::string gzipOfZeros(uint64_t expanded);

/// The same, made once per process for 1 GiB (about 1 MB), as tests share it.
const std::string& gigabyteGzipBomb();

}  // namespace testsupport
