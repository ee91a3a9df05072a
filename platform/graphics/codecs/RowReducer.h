#pragma once
// Reduces a picture whose rows arrive from the top, one at a time, into a smaller raster as
// they come: only one row of sums is held beside the output, never the picture at its size.
#include <cstdint>
#include <vector>

#include "platform/graphics/codecs/Codec.h"

namespace gfx::codecs {

class RowReducer {
 public:
  /// Sizes `out` to `outWidth` x `outHeight` (each at least 1 and no more than the source's)
  /// with no rows yet; the reducer writes its rows as they complete and counts them in
  /// `out.rows`. `out` must outlive the reducer's use.
  void start(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t outWidth, uint32_t outHeight, Raster& out);
  /// Adds a source row of `sourceWidth` pixels standing for the source rows [y, y + span)
  /// (more than one where a decoder keeps only some rows); rows come in order from the top.
  /// Each output pixel is the average of the source pixels it covers, every channel rounded,
  /// as reducedBitmap makes it.
  void addRow(const uint32_t* row, uint32_t y, uint32_t span = 1);
  bool active() const { return out_ != nullptr; }

 private:
  void addSourceRow(const uint32_t* row, uint32_t y);
  void emit();

  Raster* out_ = nullptr;
  uint32_t sourceWidth_ = 0, sourceHeight_ = 0;
  uint32_t next_ = 0;                  // the output row being summed
  uint32_t top_ = 0, bottom_ = 0;      // the source rows it covers
  std::vector<uint32_t> first_;        // output column x covers source columns [first_[x], first_[x + 1])
  std::vector<uint64_t> sums_;         // four channels an output column
};

}  // namespace gfx::codecs
