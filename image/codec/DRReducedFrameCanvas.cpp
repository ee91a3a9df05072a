#include "image/codec/DRReducedFrameCanvas.h"

#include <algorithm>
#include <utility>

#include "image/codec/DRImageCoderHelpers.h"
#include "platform/graphics/codecs/Codec.h"

namespace image {

DRReducedFrameCanvas::DRReducedFrameCanvas(uint32_t width, uint32_t height, uint64_t budget,
                                           std::vector<Placement> frames, DecodeFrame decode)
    : budget_(budget), frames_(std::move(frames)), decode_(std::move(decode)) {
  const gfx::codecs::PixelSize out = gfx::codecs::sizeWithinBudget(width, height, budget);
  canvas_.start(width, height, out.width, out.height);
  keys_.resize(frames_.size());
  uint64_t key = 0;
  for (uint64_t i = 0; i < frames_.size(); ++i) {
    const Placement& f = frames_[i];
    const bool whole = f.x == 0 && f.y == 0 && f.width == width && f.height == height;
    // A frame that replaces the whole canvas and leaves itself behind; after one that clears
    // the whole canvas, the next.
    if (whole && f.blend == DRImageBlendNone && f.dispose != DRImageDisposePrevious) key = i;
    keys_[i] = key;
    if (whole && f.dispose == DRImageDisposeBackground) key = i + 1;
  }
}

Ref<gfx::BitmapImage> DRReducedFrameCanvas::imageAtIndex(uint64_t index) {
  if (index >= frames_.size()) return nullptr;
  // Played in order, each frame is laid once; otherwise the canvas is composed again from
  // the latest frame that a clear canvas can start from.
  const uint64_t key = keys_[index];
  if (next_ != index + 1 && (next_ > index || next_ <= key)) {
    canvas_.clearAll();
    from_ = next_ = key;
  }
  while (next_ <= index) composeNext();
  gfx::PixelFormat format;
  format.width = canvas_.width();
  format.height = canvas_.height();
  format.bytesPerRow = size_t(canvas_.width()) * 4;
  format.bitmapInfo = gfx::BitmapInfoNativePremultiplied;
  format.colorSpace = DRDeviceRGBColorSpace();
  return gfx::BitmapImage::createCopying(format, canvas_.pixels().data());
}

void DRReducedFrameCanvas::composeNext() {
  if (next_ > from_) {
    // What the frame before asked to leave behind once shown.
    const Placement& before = frames_[next_ - 1];
    const bool previous = before.dispose == DRImageDisposePrevious && next_ - 1 > 0;
    if (previous) {
      const uint32_t w = saved_.x1 - saved_.x0;
      for (uint32_t y = saved_.y0; y < saved_.y1; ++y)
        std::copy_n(savedPixels_.begin() + long(size_t(y - saved_.y0) * w), w,
                    canvas_.pixels().begin() + long(size_t(y) * canvas_.width() + saved_.x0));
    } else if (before.dispose != DRImageDisposeNone) {
      // A first frame disposed of as the one before it found is cleared: nothing was there.
      canvas_.clear(before.x, before.y, before.width, before.height);
    }
  }
  const Placement& f = frames_[next_];
  if (f.dispose == DRImageDisposePrevious && next_ > 0) {
    saved_ = canvas_.blocksOf(f.x, f.y, f.width, f.height);
    const uint32_t w = saved_.x1 - saved_.x0;
    savedPixels_.resize(size_t(w) * (saved_.y1 - saved_.y0));
    for (uint32_t y = saved_.y0; y < saved_.y1; ++y)
      std::copy_n(canvas_.pixels().begin() + long(size_t(y) * canvas_.width() + saved_.x0), w,
                  savedPixels_.begin() + long(size_t(y - saved_.y0) * w));
  }
  if (auto own = decode_(next_)) lay(*own, f);
  ++next_;
}

void DRReducedFrameCanvas::lay(const gfx::BitmapImage& own, const Placement& f) {
  Ref<gfx::BitmapImage> native = own.nativeCopy();
  if (!native || !native->bytes()) return;
  // A frame cut short comes out with the rows it holds, each standing for the rows of the
  // frame it reduces.
  const gfx::codecs::PixelSize whole = gfx::codecs::sizeWithinBudget(f.width, f.height, budget_);
  gfx::codecs::FramePixels pixels;
  pixels.pixels = reinterpret_cast<const uint32_t*>(native->bytes());
  pixels.stride = native->bytesPerRow() / 4;
  pixels.width = uint32_t(native->width());
  pixels.rows = uint32_t(native->height());
  pixels.height = pixels.width == whole.width ? std::max(whole.height, pixels.rows) : pixels.rows;
  canvas_.lay(pixels, f.x, f.y, f.width, f.height, f.blend == DRImageBlendOver);
}

}  // namespace image
