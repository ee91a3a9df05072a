#pragma once
// Reduces a picture whose pixels arrive in the seven passes of Adam7 interlacing into a smaller
// raster: each pass's pixels are added into the block of the output they belong to, so the
// picture reduces as it would were it not interlaced. Beside the output it holds one row of sums
// and a byte a channel for each output pixel (the fraction of its running average). A picture
// whose passes have not all arrived is shown as its passes so far are at full size: each pixel
// standing for the block of the picture that later passes fill in, then reduced.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics/codecs/Codec.h"

namespace gfx::codecs {

class InterlacedReducer {
 public:
  /// Sizes `out` to `outWidth` x `outHeight` (each at least 1 and no more than the source's),
  /// clear. `out` must outlive the reducer's use.
  void start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight, Raster& out);
  /// Adds row `passRow` of pass `pass` (0 to 6): that pass's pixels of the row, premultiplied.
  /// Passes come in order, each from its top row down. Every output pixel then holds, a little
  /// under (its fraction aside), the average of its source pixels seen so far, and `out.rows`
  /// is the whole height once any pixel holds one.
  void addPassRow(const uint32_t* pixels, uint32_t passRow, int pass);
  /// Adds what is still being summed (a file that ends partway) and rounds every output pixel;
  /// a file that ended partway is then shown as `showRows` shows it. No row may come after it.
  void finish();
  /// Whether the rows added so far show anything (before they do, the picture is clear).
  bool showsAnything() const { return out_ && (out_->rows > 0 || rowsSummed_ > 0); }
  /// Writes output rows [fromRow, toRow) of the picture as the rows added so far show it into
  /// `into` (rows the output's width apart, the first being `fromRow`): as they show at full
  /// size, each pixel standing for the block later passes fill (clear where no pass has reached
  /// yet), then reduced. An output pixel's average stands for each pixel it has taken in, which
  /// is exact while none has taken in two. Time linear in those rows' output and source pixels.
  void showRows(uint32_t fromRow, uint32_t toRow, uint32_t* into) const;
  /// The output rows that show otherwise since the last call, from the rows added since: the
  /// rows their pixels stand for, and those that show a pixel of an output row whose average
  /// they changed.
  RowSpans changedRows();
  bool active() const { return out_ != nullptr; }

 private:
  void flush();
  /// Every row of every pass has been added.
  bool whole() const;
  /// Adds the rows being summed into the values of their output row (`fraction` its fractions).
  void addSummed(uint32_t* row, uint32_t* fraction) const;
  int levelOfRow(uint64_t y) const;
  /// Makes rows [fromRow, toRow) the picture the passes so far show, from the output's rounded
  /// averages as `averageAt(row, column)` gives them, into `into` (output row `fromRow` first).
  template <class Averages>
  void showPasses(const Averages& averageAt, uint32_t* into, uint32_t fromRow, uint32_t toRow) const;

  Raster* out_ = nullptr;
  uint32_t sourceWidth_ = 0, sourceHeight_ = 0;
  std::vector<uint32_t> first_;      // output column x covers source columns [first_[x], first_[x + 1])
  std::vector<uint64_t> sums_;       // four channels an output column, for the rows being summed
  std::vector<uint64_t> counts_;     // and the pixels summed there
  std::vector<uint32_t> fractions_;  // each output pixel's running average below its whole levels
  int pass_ = -1;                    // the rows being summed: this pass's,
  uint32_t outRow_ = 0;              // within this output row,
  uint32_t rowsSummed_ = 0;          // this many of them
  uint32_t lastPassRow_ = 0;         // the last row summed, of pass_
  uint64_t passRowsIn_ = 0;          // pass_'s rows in the output (the earlier passes' are all in)
  int lastPass_ = -1;                // the last pass that holds any pixel
  // The source rows the rows added since the last changedRows change, a span for each pass
  // they belong to.
  std::vector<std::pair<uint64_t, uint64_t>> changed_;
  bool finished_ = false;
};

}  // namespace gfx::codecs
