/*
 * Reduces rows streamed from the top into an output raster by box averaging. start fixes the
 * column edges and the first output band, and addRow spreads each decoded row over the source rows
 * it stands for. addSourceRow adds to per-column sums, and emit writes a band's rounded averages
 * once its last source row arrives.
 */
#include "platform/graphics/codecs/RowReducer.h"

#include <algorithm>

namespace gfx::codecs {

void RowReducer::start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight,
                       Raster& out) {
  out_ = &out;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  out.reset(outWidth, outHeight);
  first_.resize(size_t(outWidth) + 1);
  for (size_t x = 0; x <= outWidth; ++x) first_[x] = uint32_t(uint64_t(x) * sourceWidth / outWidth);
  sums_.assign(size_t(outWidth) * 4, 0);
  next_ = 0;
  top_ = 0;
  // bottom_ is the first band's exclusive end: a height of 10 reduced to 4 gives bands ending at
  // 2, 5, 7 and 10.
  bottom_ = uint32_t(uint64_t(1) * sourceHeight / outHeight);
}

void RowReducer::addRow(const uint32_t* row, uint32_t y, uint32_t span) {
  if (!out_) return;
  const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(y) + span, sourceHeight_));
  // Rows above top_ are skipped, since their band has already been written.
  for (uint32_t sy = std::max(y, top_); sy < end; ++sy) addSourceRow(row, sy);
}

void RowReducer::addSourceRow(const uint32_t* row, uint32_t y) {
  if (next_ >= out_->height || y < top_) return;
  const uint32_t width = out_->width;
  for (uint32_t x = 0; x < width; ++x) {
    uint64_t* s = &sums_[size_t(x) * 4];
    for (uint32_t sx = first_[x]; sx < first_[x + 1]; ++sx) {
      const uint32_t v = row[sx];
      s[0] += v >> 24, s[1] += (v >> 16) & 0xff, s[2] += (v >> 8) & 0xff, s[3] += v & 0xff;
    }
  }
  // A band is written only when its last source row arrives.
  if (y + 1 == bottom_) emit();
}

void RowReducer::emit() {
  const uint32_t width = out_->width;
  uint32_t* out = out_->row(next_);
  for (uint32_t x = 0; x < width; ++x) {
    const uint64_t n = uint64_t(bottom_ - top_) * (first_[x + 1] - first_[x]);
    uint64_t* s = &sums_[size_t(x) * 4];
    auto mean = [n](uint64_t v) { return uint32_t((v + n / 2) / n); };
    out[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    s[0] = s[1] = s[2] = s[3] = 0;
  }
  out_->rows = ++next_;
  top_ = bottom_;
  bottom_ = uint32_t(uint64_t(next_ + 1) * sourceHeight_ / out_->height);
}

}  // namespace gfx::codecs
