#pragma once
// An animation's frames composed in order on its canvas reduced past the pixel budget, each
// laid over the blocks it touches with the blend and disposal its file asks for, so that no
// bitmap of the canvas's own size is ever made. The decoder that owns it serializes its use.
#include <cstdint>
#include <functional>
#include <vector>

#include "image/codec/DRImageCoderTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/codecs/ReducedCanvas.h"

namespace image {

class DRReducedFrameCanvas {
 public:
  /// Where a frame lies on the canvas (y counted from the top) and what it asks for.
  struct Placement {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    DRImageDisposeMethod dispose = DRImageDisposeNone;
    DRImageBlendOperation blend = DRImageBlendNone;
  };
  /// A frame's own pixels, at its size or reduced (as `sizeWithinBudget` of its size and the
  /// budget gives); null when it has none.
  using DecodeFrame = std::function<Ref<gfx::BitmapImage>(uint64_t index)>;

  DRReducedFrameCanvas(uint32_t width, uint32_t height, uint64_t budget, std::vector<Placement> frames,
                       DecodeFrame decode);

  /// The canvas as frame `index` shows it, within the budget; null for an index out of range.
  Ref<gfx::BitmapImage> imageAtIndex(uint64_t index);

 private:
  void composeNext();
  void lay(const gfx::BitmapImage& own, const Placement& f);

  uint64_t budget_;
  std::vector<Placement> frames_;
  // For each frame, the latest frame from which a clear canvas composes it and every frame
  // after it up to the next such frame as the whole sequence would.
  std::vector<uint64_t> keys_;
  DecodeFrame decode_;
  gfx::codecs::ReducedCanvas canvas_;
  uint64_t from_ = 0;  // the frame the canvas was last composed from, clear
  uint64_t next_ = 0;  // the frame composed next
  // The blocks a frame to be disposed of as the one before it found, and what they held.
  gfx::codecs::ReducedCanvas::Blocks saved_;
  std::vector<uint32_t> savedPixels_;
};

}  // namespace image
