#include "platform/graphics/codecs/InterlacedReducer.h"

#include <algorithm>
#include <utility>

namespace gfx::codecs {

namespace {

// Where each pass starts and how far apart its pixels lie (as shifts: steps of 8, 4, 2 or 1).
constexpr uint32_t kStartRow[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint32_t kStartColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kRowShift[7] = {3, 3, 3, 2, 2, 1, 1};
constexpr uint32_t kColumnShift[7] = {3, 3, 2, 2, 1, 1, 0};

// How many of [0, n) a pass starting at `start` with steps of 1 << shift holds.
uint64_t held(uint64_t n, uint32_t start, uint32_t shift) { return n > start ? ((n - start - 1) >> shift) + 1 : 0; }
uint64_t heldIn(uint64_t from, uint64_t to, uint32_t start, uint32_t shift) {
  return held(to, start, shift) - held(from, start, shift);
}

}  // namespace

void InterlacedReducer::start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight,
                              Raster& out) {
  out_ = &out;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  out.reset(outWidth, outHeight);
  first_.resize(size_t(outWidth) + 1);
  for (size_t x = 0; x <= outWidth; ++x) first_[x] = uint32_t(uint64_t(x) * sourceWidth / outWidth);
  sums_.assign(size_t(outWidth) * 4, 0);
  counts_.assign(outWidth, 0);
  fractions_.assign(size_t(outWidth) * outHeight, 0);
  pass_ = -1;
  outRow_ = 0;
  rowsSummed_ = 0;
  finished_ = false;
}

void InterlacedReducer::addPassRow(const uint32_t* pixels, uint32_t passRow, int pass) {
  if (!out_ || finished_ || pass < 0 || pass > 6 || pass < pass_) return;
  const uint64_t y = kStartRow[pass] + (uint64_t(passRow) << kRowShift[pass]);
  if (y >= sourceHeight_) return;
  const uint32_t outRow = uint32_t(((y + 1) * out_->height - 1) / sourceHeight_);
  if (pass == pass_ && outRow < outRow_) return;  // the counts below take each pass's rows in order
  if (pass != pass_ || outRow != outRow_) {
    flush();
    pass_ = pass;
    outRow_ = outRow;
  }
  const uint32_t start = kStartColumn[pass], shift = kColumnShift[pass];
  const uint64_t count = held(sourceWidth_, start, shift);
  uint32_t x = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t sx = start + (i << shift);
    while (sx >= first_[x + 1]) ++x;
    const uint32_t v = pixels[i];
    uint64_t* s = &sums_[size_t(x) * 4];
    s[0] += v >> 24, s[1] += (v >> 16) & 0xff, s[2] += (v >> 8) & 0xff, s[3] += v & 0xff;
    ++counts_[x];
  }
  ++rowsSummed_;
}

void InterlacedReducer::flush() {
  if (rowsSummed_ == 0) return;
  const int pass = pass_;
  const uint64_t top = uint64_t(outRow_) * sourceHeight_ / out_->height;
  const uint64_t bottom = uint64_t(outRow_ + 1) * sourceHeight_ / out_->height;
  // The block row's rows in each earlier pass, all of whose pixels it holds by now.
  uint64_t rowsBefore[7] = {};
  int earlier[7], passesBefore = 0;
  for (int q = 0; q < pass; ++q)
    if ((rowsBefore[q] = heldIn(top, bottom, kStartRow[q], kRowShift[q]))) earlier[passesBefore++] = q;
  uint32_t* row = out_->row(outRow_);
  uint32_t* fraction = &fractions_[size_t(outRow_) * out_->width];
  for (uint32_t x = 0; x < out_->width; ++x) {
    const uint64_t added = std::exchange(counts_[x], 0);
    if (added == 0) continue;
    const uint64_t left = first_[x], right = first_[x + 1];
    uint64_t before = 0;
    for (int i = 0; i < passesBefore; ++i) {
      const int q = earlier[i];
      before += rowsBefore[q] * heldIn(left, right, kStartColumn[q], kColumnShift[q]);
    }
    const uint64_t n = before + added;
    uint64_t* s = &sums_[size_t(x) * 4];
    uint32_t whole = 0, part = 0;
    for (int c = 0, shiftBy = 24; c < 4; ++c, shiftBy -= 8) {
      // The average so far in 256ths of a level: the whole levels in the raster, the rest aside.
      const uint64_t average = uint64_t((row[x] >> shiftBy) & 0xff) << 8 | ((fraction[x] >> shiftBy) & 0xff);
      const uint64_t next = (average * before + (s[c] << 8) + n / 2) / n;
      whole |= uint32_t(next >> 8) << shiftBy;
      part |= uint32_t(next & 0xff) << shiftBy;
      s[c] = 0;
    }
    row[x] = whole;
    fraction[x] = part;
  }
  rowsSummed_ = 0;
  out_->rows = out_->height;
}

void InterlacedReducer::finish() {
  if (!out_ || finished_) return;
  flush();
  finished_ = true;
  for (size_t i = 0; i < fractions_.size(); ++i) {
    const uint32_t v = out_->pixels[i], f = fractions_[i];
    uint32_t rounded = 0;
    for (int shiftBy = 0; shiftBy < 32; shiftBy += 8) {
      const uint32_t average = ((v >> shiftBy) & 0xff) << 8 | ((f >> shiftBy) & 0xff);
      rounded |= std::min<uint32_t>(255, (average + 128) >> 8) << shiftBy;
    }
    out_->pixels[i] = rounded;
  }
  fractions_ = {};
  sums_ = {};
  counts_ = {};
}

}  // namespace gfx::codecs
