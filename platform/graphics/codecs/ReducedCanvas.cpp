/*
 * Composes frames on a canvas kept at reduced size, each pixel holding the average of a block of
 * canvas pixels. start fixes the block edges and must come before any other call. blocksOf maps a
 * canvas rectangle to the blocks it touches, for both lay and clear. lay weights each decoded
 * pixel by the exact area it shares with each block, in the common units Axis gives, and fills the
 * rest of the block from its old average. clear fades a block toward transparent by the share of
 * it that is cleared.
 */
#include "platform/graphics/codecs/ReducedCanvas.h"

#include <algorithm>
#include <numeric>

#include "platform/graphics/codecs/PixelRows.h"

namespace gfx::codecs {

namespace {

// One side of a frame laid on the canvas, measured in units that make every edge whole: a
// canvas pixel is `perPixel` units and a decoded pixel `perDecoded` (both 1 for a frame at its
// own size, so its weights are plain pixel counts).
struct Axis {
  uint64_t perPixel = 1, perDecoded = 1, origin = 0;

  // Dividing by the gcd keeps the units small: 10 canvas pixels decoded to 4 give g = 2, perPixel
  // = 2 and perDecoded = 5, so both sides span 20 units.
  Axis(uint32_t at, uint32_t span, uint32_t decoded) {
    const uint64_t g = std::gcd(uint64_t(span), uint64_t(decoded));
    perPixel = decoded / g;
    perDecoded = span / g;
    origin = uint64_t(at) * perPixel;
  }
  uint64_t start(uint32_t i) const { return origin + uint64_t(i) * perDecoded; }
  // The units decoded pixel `i` shares with the canvas's [from, to).
  uint64_t overlap(uint32_t i, uint32_t from, uint32_t to) const {
    const uint64_t a = std::max(start(i), uint64_t(from) * perPixel);
    const uint64_t b = std::min(start(i) + perDecoded, uint64_t(to) * perPixel);
    return b > a ? b - a : 0;
  }
};

// Finds the last edge not above v: with edges 0, 2, 5, 7, 10, v = 4 gives block 1. The final edge
// itself would give outW_, so callers look up the last pixel instead.
uint32_t blockOf(const std::vector<uint32_t>& first, uint32_t v) {
  return uint32_t(std::upper_bound(first.begin(), first.end(), v) - first.begin()) - 1;
}

}  // namespace

void ReducedCanvas::start(uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight) {
  W_ = width;
  H_ = height;
  outW_ = std::clamp<uint32_t>(outWidth, 1, std::max<uint32_t>(width, 1));
  outH_ = std::clamp<uint32_t>(outHeight, 1, std::max<uint32_t>(height, 1));
  columnFirst_.resize(size_t(outW_) + 1);
  // A width of 10 reduced to 4 gives edges 0, 2, 5, 7, 10, so the blocks are 2, 3, 2 and 3 pixels
  // wide.
  for (size_t x = 0; x <= outW_; ++x) columnFirst_[x] = uint32_t(uint64_t(x) * W_ / outW_);
  rowFirst_.resize(size_t(outH_) + 1);
  for (size_t y = 0; y <= outH_; ++y) rowFirst_[y] = uint32_t(uint64_t(y) * H_ / outH_);
  pixels_.assign(size_t(outW_) * outH_, 0u);
}

void ReducedCanvas::clearAll() { std::fill(pixels_.begin(), pixels_.end(), 0u); }

uint32_t ReducedCanvas::rowsWithin(uint32_t sourceRows) const {
  uint32_t rows = 0;
  while (rows < outH_ && rowFirst_[rows + 1] <= sourceRows) ++rows;
  return rows;
}

ReducedCanvas::Blocks ReducedCanvas::blocksOf(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
  Blocks b;
  // A rectangle that is off the canvas or empty yields all-zero Blocks, which callers treat as
  // empty because x1 <= x0.
  if (x >= W_ || y >= H_ || w == 0 || h == 0) return b;
  const uint32_t x1 = uint32_t(std::min<uint64_t>(W_, uint64_t(x) + w));
  const uint32_t y1 = uint32_t(std::min<uint64_t>(H_, uint64_t(y) + h));
  b.x0 = blockOf(columnFirst_, x);
  b.y0 = blockOf(rowFirst_, y);
  b.x1 = blockOf(columnFirst_, x1 - 1) + 1;
  b.y1 = blockOf(rowFirst_, y1 - 1) + 1;
  return b;
}

void ReducedCanvas::lay(const FramePixels& frame, uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool blend) {
  if (!frame.pixels || frame.width == 0 || frame.height == 0 || frame.rows == 0 || w == 0 || h == 0) return;
  const uint32_t decodedRows = std::min(frame.rows, frame.height);
  // A frame over the whole canvas at the reduced size has one decoded pixel per block, so only its
  // decoded rows are copied or blended.
  if (x == 0 && y == 0 && w == W_ && h == H_ && frame.width == outW_ && frame.height == outH_) {
    for (uint32_t row = 0; row < decodedRows; ++row) {
      const uint32_t* src = frame.pixels + size_t(row) * frame.stride;
      uint32_t* dst = pixels_.data() + size_t(row) * outW_;
      for (uint32_t col = 0; col < outW_; ++col) dst[col] = blend ? premultipliedOver(src[col], dst[col]) : src[col];
    }
    return;
  }
  const Axis across(x, w, frame.width), down(y, h, frame.height);
  // The canvas rows the decoded rows reach.
  const uint64_t reached = down.start(decodedRows);
  // Counts the canvas rows below y that any decoded row reaches, rounding a partly reached row up
  // and clipping to the canvas. With perPixel 2 and 7 units reached past the origin, this gives 4.
  const uint32_t rows = uint32_t(std::min<uint64_t>(H_ - std::min(H_, y), (reached + down.perPixel - 1) / down.perPixel - y));
  const Blocks b = blocksOf(x, y, w, rows);
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return;

  // Each decoded column's share of each block column it reaches.
  struct Share {
    uint32_t block;
    uint64_t units;
  };
  std::vector<Share> shares;
  std::vector<size_t> firstShare(size_t(frame.width) + 1);
  for (uint32_t i = 0; i < frame.width; ++i) {
    firstShare[i] = shares.size();
    const uint64_t end = across.start(i) + across.perDecoded;
    // Begins at the block holding the column's first canvas pixel, never before b.x0, and ends
    // once a block starts past the column's end.
    for (uint32_t bx = std::max(b.x0, blockOf(columnFirst_, uint32_t(across.start(i) / across.perPixel)));
         bx < b.x1 && uint64_t(columnFirst_[bx]) * across.perPixel < end; ++bx) {
      const uint64_t units = across.overlap(i, columnFirst_[bx], columnFirst_[bx + 1]);
      if (units) shares.push_back({bx - b.x0, units});
    }
  }
  firstShare[frame.width] = shares.size();

  constexpr size_t kSums = 6;  // four channels, the alpha the frame leaves, the units it covers
  std::vector<uint64_t> sums(size_t(b.x1 - b.x0) * kSums);
  for (uint32_t by = b.y0; by < b.y1; ++by) {
    std::fill(sums.begin(), sums.end(), 0);
    const uint32_t top = rowFirst_[by], bottom = rowFirst_[by + 1];
    // The decoded rows whose units meet this block row.
    uint32_t j = uint32_t(std::min<uint64_t>(decodedRows, (std::max(down.origin, uint64_t(top) * down.perPixel) - down.origin) / down.perDecoded));
    for (; j < decodedRows && down.start(j) < uint64_t(bottom) * down.perPixel; ++j) {
      const uint64_t unitsDown = down.overlap(j, top, bottom);
      if (!unitsDown) continue;
      const uint32_t* src = frame.pixels + size_t(j) * frame.stride;
      for (uint32_t i = 0; i < frame.width; ++i) {
        const uint32_t v = src[i];
        for (size_t k = firstShare[i]; k < firstShare[i + 1]; ++k) {
          const uint64_t weight = shares[k].units * unitsDown;
          uint64_t* s = &sums[size_t(shares[k].block) * kSums];
          s[0] += (v >> 24) * weight, s[1] += ((v >> 16) & 0xff) * weight, s[2] += ((v >> 8) & 0xff) * weight;
          s[3] += (v & 0xff) * weight;
          // Blending lets the block's old average show through the frame's transparency; without
          // it the covered area is replaced outright.
          s[4] += blend ? (255 - (v >> 24)) * weight : 0;
          s[5] += weight;
        }
      }
    }
    for (uint32_t bx = b.x0; bx < b.x1; ++bx) {
      const uint64_t* s = &sums[size_t(bx - b.x0) * kSums];
      const uint64_t area = uint64_t(bottom - top) * down.perPixel * (columnFirst_[bx + 1] - columnFirst_[bx]) *
                            across.perPixel;
      // The block's own average shows through the frame (by its alpha) and beside it.
      const uint64_t through = s[4] + 255 * (area - s[5]);
      uint32_t& d = pixels_[size_t(by) * outW_ + bx];
      uint32_t out = 0;
      for (int c = 0, shift = 24; c < 4; ++c, shift -= 8) {
        const uint64_t own = (d >> shift) & 0xff;
        // Takes (s * 255 + own * through) / (255 * area), rounded. One opaque 200 laid unblended
        // on a 2 x 2 block of 100 gives area 4, through 765 and (51000 + 76500 + 510) / 1020 =
        // 125, the plain average.
        out |= uint32_t((s[c] * 255 + own * through + 255 * area / 2) / (255 * area)) << shift;
      }
      d = out;
    }
  }
}

void ReducedCanvas::clear(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const Blocks b = blocksOf(x, y, w, h);
  const uint32_t x1 = uint32_t(std::min<uint64_t>(W_, uint64_t(x) + w));
  const uint32_t y1 = uint32_t(std::min<uint64_t>(H_, uint64_t(y) + h));
  for (uint32_t by = b.y0; by < b.y1; ++by)
    for (uint32_t bx = b.x0; bx < b.x1; ++bx) {
      const uint64_t area = uint64_t(rowFirst_[by + 1] - rowFirst_[by]) * (columnFirst_[bx + 1] - columnFirst_[bx]);
      const uint64_t covered = uint64_t(std::min(rowFirst_[by + 1], y1) - std::max(rowFirst_[by], y)) *
                               (std::min(columnFirst_[bx + 1], x1) - std::max(columnFirst_[bx], x));
      uint32_t& d = pixels_[size_t(by) * outW_ + bx];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8)
        out |= uint32_t((((d >> shift) & 0xff) * (area - covered) + area / 2) / area) << shift;
      d = out;
    }
}

}  // namespace gfx::codecs
