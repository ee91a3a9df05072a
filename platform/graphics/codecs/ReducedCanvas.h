#pragma once
// An animation's canvas composed at a reduced size: each of its pixels stands for a block of
// the canvas's pixels and holds their average, so that frames laid over a canvas past the pixel
// budget never need it at its own size. Not thread-safe; its owner serializes it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx::codecs {

/// Premultiplied ARGB words of a decoded frame: `rows` of `height` decoded from the top, rows
/// `stride` words apart.
struct FramePixels {
  const uint32_t* pixels = nullptr;
  size_t stride = 0;
  uint32_t width = 0, height = 0, rows = 0;
};

class ReducedCanvas {
 public:
  /// A clear canvas standing for `width` x `height` at `outWidth` x `outHeight` (each at least 1
  /// and no more than the canvas's own); block (x, y) covers the canvas columns from
  /// x * width / outWidth and rows from y * height / outHeight, as the codecs reduce a still.
  void start(uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight);
  uint32_t width() const { return outW_; }
  uint32_t height() const { return outH_; }
  std::vector<uint32_t>& pixels() { return pixels_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  void clearAll();
  /// The canvas row where the reduced canvas's row `row` begins (`height()` for the end).
  uint32_t sourceRow(uint32_t row) const { return rowFirst_[row]; }
  /// The reduced canvas's rows, from the top, whose every canvas row lies above `sourceRows`.
  uint32_t rowsWithin(uint32_t sourceRows) const;

  /// A rectangle of blocks: columns [x0, x1) and rows [y0, y1) of the reduced canvas.
  struct Blocks {
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  /// The blocks that the canvas's rectangle (x, y, w, h) touches (clipped to the canvas).
  Blocks blocksOf(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;

  /// Lays `frame`, standing for the canvas's rectangle (x, y, w, h) and decoded at that size or
  /// reduced, over the canvas, in place of what it covers or (`blend`) over it. Each block the
  /// decoded rows reach takes the average of what they make of it over the part they cover
  /// (exact for a frame at its own size), and keeps its own average over the rest. A frame that
  /// covers the canvas at the reduced size is laid pixel for pixel.
  void lay(const FramePixels& frame, uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool blend);
  /// Clears the canvas's rectangle (x, y, w, h): a block it covers in part keeps its average
  /// over the rest.
  void clear(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

 private:
  uint32_t W_ = 0, H_ = 0, outW_ = 0, outH_ = 0;
  std::vector<uint32_t> columnFirst_, rowFirst_;  // outW_ + 1 and outH_ + 1 block edges
  std::vector<uint32_t> pixels_;
};

}  // namespace gfx::codecs
