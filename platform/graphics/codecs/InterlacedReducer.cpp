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

// An output pixel's average, its whole levels and its fraction, rounded.
uint32_t rounded(uint32_t whole, uint32_t fraction) {
  uint32_t out = 0;
  for (int shiftBy = 0; shiftBy < 32; shiftBy += 8) {
    const uint32_t average = ((whole >> shiftBy) & 0xff) << 8 | ((fraction >> shiftBy) & 0xff);
    out |= std::min<uint32_t>(255, (average + 128) >> 8) << shiftBy;
  }
  return out;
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
  changed_.clear();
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
  // The rows this row's pixels stand for show it from now on: one span of rows a pass.
  const uint64_t reach = std::min<uint64_t>(sourceHeight_, y + kBlockHeight[pass]);
  if (changed_.empty() || y < changed_.back().first) changed_.push_back({y, reach});
  else changed_.back().second = std::max(changed_.back().second, reach);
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
  for (size_t i = 0; i < fractions_.size(); ++i) out_->pixels[i] = rounded(out_->pixels[i], fractions_[i]);
  fractions_ = {};
  sums_ = {};
  counts_ = {};
  if (whole() || out_->rows == 0) return;
  // In place, from the bottom up: a source pixel's block lies below and to the right of it, so
  // an output row reads only averages in its own row and those above, which no row made so far
  // has replaced; it replaces its own once it has read them.
  Raster& out = *out_;
  const uint32_t w = out.width;
  showPasses([&](uint32_t oy, uint32_t ox) { return out.pixels[size_t(oy) * w + ox]; }, out.pixels.data(), 0,
             out.height);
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

void InterlacedReducer::showRows(uint32_t fromRow, uint32_t toRow, uint32_t* into) const {
  if (!out_ || fromRow >= toRow) return;
  const uint32_t w = out_->width;
  if (!showsAnything()) {
    std::fill(into, into + size_t(toRow - fromRow) * w, 0u);
    return;
  }
  // The output row whose rows are being summed, as it will be with them.
  std::vector<uint32_t> summed;
  if (rowsSummed_) {
    std::vector<uint32_t> fraction(fractions_.begin() + long(size_t(outRow_) * w),
                                   fractions_.begin() + long(size_t(outRow_ + 1) * w));
    summed.assign(out_->row(outRow_), out_->row(outRow_) + w);
    addSummed(summed.data(), fraction.data());
    for (uint32_t x = 0; x < w; ++x) summed[x] = rounded(summed[x], fraction[x]);
  }
  auto average = [&](uint32_t oy, uint32_t ox) {
    if (!summed.empty() && oy == outRow_) return summed[ox];
    const size_t i = size_t(oy) * w + ox;
    return fractions_.empty() ? out_->pixels[i] : rounded(out_->pixels[i], fractions_[i]);
  };
  showPasses(average, into, fromRow, toRow);
}

RowSpans InterlacedReducer::changedRows() {
  RowSpans made;
  if (!out_) return made;
  // The rows their pixels stand for, and those that show a pixel of an output row whose
  // average they changed (a block reaches 7 rows down).
  const uint32_t h = out_->height;
  const uint64_t H = sourceHeight_;
  auto outRowOf = [&](uint64_t y) { return uint32_t(((y + 1) * h - 1) / H); };
  for (const auto& [changedFrom, changedTo] : changed_) {
    const uint32_t last = outRowOf(changedTo - 1);
    const uint64_t below = std::max<uint64_t>(changedTo, uint64_t(last + 1) * H / h) + 8;
    made.push_back({outRowOf(changedFrom), outRowOf(std::min(H, below) - 1) + 1});
  }
  changed_.clear();
  return made;
}

template <class Averages>
void InterlacedReducer::showPasses(const Averages& averageAt, uint32_t* into, uint32_t fromRow, uint32_t toRow) const {
  const uint32_t w = out_->width, h = out_->height;
  const uint64_t W = sourceWidth_, H = sourceHeight_;
  auto outRowOf = [&](uint64_t y) { return uint32_t(((y + 1) * h - 1) / H); };
  auto outColumnOf = [&](uint64_t x) { return uint32_t(((x + 1) * w - 1) / W); };
  auto add = [](uint64_t* s, uint32_t v, uint64_t weight) {
    s[0] += (v >> 24) * weight, s[1] += ((v >> 16) & 0xff) * weight, s[2] += ((v >> 8) & 0xff) * weight,
        s[3] += (v & 0xff) * weight;
  };
  std::vector<uint64_t> sums(size_t(w) * 4);
  for (uint32_t oy = toRow; oy-- > fromRow;) {
    const uint64_t top = uint64_t(oy) * H / h, bottom = uint64_t(oy + 1) * H / h;
    uint32_t* row = into + size_t(oy - fromRow) * w;
    bool allIn = pass_ == 6;
    for (uint64_t y = top; y < bottom && allIn; ++y) allIn = levelOfRow(y) == 6;
    if (allIn) {
      // Every source pixel here is in: the averages made are the picture.
      for (uint32_t x = 0; x < w; ++x) row[x] = averageAt(oy, x);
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
      const uint32_t owners = outRowOf(ownerRow);
      const uint64_t bw = kBlockWidth[level];
      // A block usually spans several output columns: its owner's column is found once.
      uint64_t lastBlock = UINT64_MAX;
      uint32_t lastColumn = 0;
      for (uint32_t x = 0; x < w; ++x) {
        const uint64_t left = first_[x], right = first_[x + 1];
        uint64_t* s = &sums[size_t(x) * 4];
        // Blocks a pixel wide lie inside the output column: its own average, with no search.
        if (bw == 1) {
          add(s, averageAt(owners, x), (right - left) * count);
          continue;
        }
        for (uint64_t c = left & ~(bw - 1); c < right; c += bw) {
          if (c != lastBlock) lastBlock = c, lastColumn = outColumnOf(c);
          add(s, averageAt(owners, lastColumn), (std::min(c + bw, right) - std::max(c, left)) * count);
        }
      }
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t n = (bottom - top) * (first_[x + 1] - first_[x]);
      const uint64_t* s = &sums[size_t(x) * 4];
      // Most blocks of a picture a little past the budget are one source pixel: no division;
      // and a channel's sum, at most 255 n, fits 32 bits for any block short of 2^24 pixels.
      auto mean = [n](uint64_t v) {
        if (n == 1) return uint32_t(v);
        if (n < (uint64_t(1) << 24)) return (uint32_t(v) + uint32_t(n / 2)) / uint32_t(n);
        return uint32_t((v + n / 2) / n);
      };
      row[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  }
}

}  // namespace gfx::codecs
