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
// The block each pass's pixel stands for until later passes fill it in, from the pixel down and
// to the right: once pass p is in, the picture is its pixels at the corners of blocks this size.
constexpr uint32_t kBlockWidth[7] = {8, 4, 4, 2, 2, 1, 1};
constexpr uint32_t kBlockHeight[7] = {8, 8, 4, 4, 2, 2, 1};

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
  lastPassRow_ = 0;
  passRowsIn_ = 0;
  lastPass_ = -1;
  for (int q = 0; q < 7; ++q)
    if (held(sourceWidth, kStartColumn[q], kColumnShift[q]) && held(sourceHeight, kStartRow[q], kRowShift[q]))
      lastPass_ = q;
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
    if (pass != pass_) passRowsIn_ = 0;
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
  lastPassRow_ = passRow;
  ++rowsSummed_;
}

void InterlacedReducer::flush() {
  if (rowsSummed_ == 0) return;
  addSummed(out_->row(outRow_), &fractions_[size_t(outRow_) * out_->width]);
  std::fill(sums_.begin(), sums_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
  rowsSummed_ = 0;
  passRowsIn_ = uint64_t(lastPassRow_) + 1;
  out_->rows = out_->height;
}

void InterlacedReducer::addSummed(uint32_t* row, uint32_t* fraction) const {
  const int pass = pass_;
  const uint64_t top = uint64_t(outRow_) * sourceHeight_ / out_->height;
  const uint64_t bottom = uint64_t(outRow_ + 1) * sourceHeight_ / out_->height;
  // The block row's rows in each earlier pass, all of whose pixels it holds by now.
  uint64_t rowsBefore[7] = {};
  int earlier[7], passesBefore = 0;
  for (int q = 0; q < pass; ++q)
    if ((rowsBefore[q] = heldIn(top, bottom, kStartRow[q], kRowShift[q]))) earlier[passesBefore++] = q;
  for (uint32_t x = 0; x < out_->width; ++x) {
    const uint64_t added = counts_[x];
    if (added == 0) continue;
    const uint64_t left = first_[x], right = first_[x + 1];
    uint64_t before = 0;
    for (int i = 0; i < passesBefore; ++i) {
      const int q = earlier[i];
      before += rowsBefore[q] * heldIn(left, right, kStartColumn[q], kColumnShift[q]);
    }
    const uint64_t n = before + added;
    const uint64_t* s = &sums_[size_t(x) * 4];
    uint32_t whole = 0, part = 0;
    for (int c = 0, shiftBy = 24; c < 4; ++c, shiftBy -= 8) {
      // The average so far in 256ths of a level: the whole levels in the raster, the rest aside.
      const uint64_t average = uint64_t((row[x] >> shiftBy) & 0xff) << 8 | ((fraction[x] >> shiftBy) & 0xff);
      const uint64_t next = (average * before + (s[c] << 8) + n / 2) / n;
      whole |= uint32_t(next >> 8) << shiftBy;
      part |= uint32_t(next & 0xff) << shiftBy;
    }
    row[x] = whole;
    fraction[x] = part;
  }
}

void InterlacedReducer::finish() {
  if (!out_ || finished_) return;
  flush();
  finished_ = true;
  for (size_t i = 0; i < fractions_.size(); ++i) out_->pixels[i] = roundedAt(i);
  fractions_ = {};
  sums_ = {};
  counts_ = {};
  if (whole() || out_->rows == 0) return;
  Raster shown;
  shownSoFar(shown);
  out_->pixels = std::move(shown.pixels);
}

bool InterlacedReducer::whole() const {
  return out_ && lastPass_ >= 0 && pass_ == lastPass_ && rowsSummed_ == 0 &&
         passRowsIn_ == held(sourceHeight_, kStartRow[lastPass_], kRowShift[lastPass_]);
}

// The last pass whose pixels source row `y` shows: pass_ where its rows so far reach (or where
// it has none), the one before below that; -1 before any.
int InterlacedReducer::levelOfRow(uint64_t y) const {
  if (pass_ < 0) return -1;
  const int p = pass_;
  const uint64_t step = uint64_t(1) << kRowShift[p];
  // The rows from p's row k down to the next of its rows take that row's pixels once it is in.
  const uint64_t rowsIn = rowsSummed_ ? uint64_t(lastPassRow_) + 1 : passRowsIn_;
  if ((y & (step - 1)) >= kStartRow[p] && (y >> kRowShift[p]) >= rowsIn) return p - 1;
  return p;
}

uint32_t InterlacedReducer::roundedAt(size_t i) const {
  if (fractions_.empty()) return out_->pixels[i];
  return rounded(out_->pixels[i], fractions_[i]);
}

uint32_t InterlacedReducer::rounded(uint32_t v, uint32_t f) {
  uint32_t rounded = 0;
  for (int shiftBy = 0; shiftBy < 32; shiftBy += 8) {
    const uint32_t average = ((v >> shiftBy) & 0xff) << 8 | ((f >> shiftBy) & 0xff);
    rounded |= std::min<uint32_t>(255, (average + 128) >> 8) << shiftBy;
  }
  return rounded;
}

void InterlacedReducer::shownSoFar(Raster& shown) const {
  if (!out_) return;
  const uint32_t w = out_->width, h = out_->height;
  shown.reset(w, h);
  if (out_->rows == 0 && rowsSummed_ == 0) return;
  shown.rows = h;
  const uint64_t W = sourceWidth_, H = sourceHeight_;
  auto outRowOf = [&](uint64_t y) { return uint32_t(((y + 1) * h - 1) / H); };
  auto outColumnOf = [&](uint64_t x) { return uint32_t(((x + 1) * w - 1) / W); };
  // The output row whose rows are being summed, as it will be with them.
  std::vector<uint32_t> summed;
  if (rowsSummed_) {
    std::vector<uint32_t> fraction(fractions_.begin() + long(size_t(outRow_) * w),
                                   fractions_.begin() + long(size_t(outRow_ + 1) * w));
    summed.assign(out_->pixels.begin() + long(size_t(outRow_) * w), out_->pixels.begin() + long(size_t(outRow_ + 1) * w));
    addSummed(summed.data(), fraction.data());
    for (uint32_t x = 0; x < w; ++x) summed[x] = rounded(summed[x], fraction[x]);
  }
  auto valueAt = [&](uint32_t oy, uint32_t ox) {
    return !summed.empty() && oy == outRow_ ? summed[ox] : roundedAt(size_t(oy) * w + ox);
  };
  auto add = [](uint64_t* s, uint32_t v, uint64_t weight) {
    s[0] += (v >> 24) * weight, s[1] += ((v >> 16) & 0xff) * weight, s[2] += ((v >> 8) & 0xff) * weight,
        s[3] += (v & 0xff) * weight;
  };
  std::vector<uint64_t> sums(size_t(w) * 4);
  for (uint32_t oy = 0; oy < h; ++oy) {
    const uint64_t top = uint64_t(oy) * H / h, bottom = uint64_t(oy + 1) * H / h;
    uint32_t* row = shown.row(oy);
    bool allIn = pass_ == 6;
    for (uint64_t y = top; y < bottom && allIn; ++y) allIn = levelOfRow(y) == 6;
    if (allIn) {
      // Every source pixel here is in: the output pixels are the averages already made.
      for (uint32_t x = 0; x < w; ++x) row[x] = valueAt(oy, x);
      continue;
    }
    std::fill(sums.begin(), sums.end(), 0);
    for (uint64_t y = top; y < bottom;) {
      // Rows that show the same pass's pixels of the same source row add alike.
      const int level = levelOfRow(y);
      const uint64_t ownerRow = level < 0 ? 0 : y & ~uint64_t(kBlockHeight[level] - 1);
      uint64_t end = y + 1;
      while (end < bottom && levelOfRow(end) == level &&
             (level < 0 || (end & ~uint64_t(kBlockHeight[level] - 1)) == ownerRow))
        ++end;
      const uint64_t count = end - y;
      y = end;
      if (level < 0) continue;  // clear until a pass reaches it
      const uint32_t ownerOut = outRowOf(ownerRow);
      const uint64_t bw = kBlockWidth[level];
      for (uint32_t x = 0; x < w; ++x) {
        const uint64_t left = first_[x], right = first_[x + 1];
        uint64_t* s = &sums[size_t(x) * 4];
        // Blocks a pixel wide lie inside the output column: its own value, with no search.
        if (bw == 1) {
          add(s, valueAt(ownerOut, x), (right - left) * count);
          continue;
        }
        for (uint64_t c = left & ~(bw - 1); c < right; c += bw)
          add(s, valueAt(ownerOut, outColumnOf(c)), (std::min(c + bw, right) - std::max(c, left)) * count);
      }
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t n = (bottom - top) * (first_[x + 1] - first_[x]);
      const uint64_t* s = &sums[size_t(x) * 4];
      auto mean = [n](uint64_t v) { return uint32_t((v + n / 2) / n); };
      row[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  }
}

}  // namespace gfx::codecs
