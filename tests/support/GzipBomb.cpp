/*
 * Deflates zeros through zlib in 1 MiB input slices, draining output in 64 KiB pieces, so the
 * expanded bytes are never held at once; the 1 GiB body is made on first use and then shared.
 */
#include "tests/support/GzipBomb.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace testsupport {

std::string gzipOfZeros(uint64_t expanded) {
  z_stream zs{};
  // 31: a gzip wrapper. Level 1 reaches deflate's best ratio on zeros as well, faster.
  if (deflateInit2(&zs, 1, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> out(1 << 16);
  std::string body;
  uint64_t left = expanded;
  int flush = Z_NO_FLUSH;
  do {
    // Each pass feeds at most 1 MiB. With `expanded` 0, the first pass takes nothing and finishes,
    // giving a gzip stream of no bytes.
    size_t take = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = const_cast<unsigned char*>(zeros.data());
    zs.avail_in = static_cast<uInt>(take);
    // Output is drained until deflate leaves room in the buffer, so nothing stays pending for this
    // slice.
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      body.append(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return body;
}

const std::string& gigabyteGzipBomb() {
  static const std::string bomb = gzipOfZeros(uint64_t(1) << 30);
  return bomb;
}

}  // namespace testsupport
