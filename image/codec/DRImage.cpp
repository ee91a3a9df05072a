/*
 * Builds an image from encoded bytes through a DRImageDecoder. init decodes frame 0 and becomes
 * that image, and when the decoder reports more than one frame it keeps the decoder so later frame
 * queries decode on demand. Every constructor ends in init through imageWithData:
 * imageWithContentsOfFile takes its scale from the path, and imageNamed takes it from the
 * preferred-scale search. Frame queries read the preloaded vector under preloadedLock_ once
 * setPreloadAllAnimatedImageFrames has filled it, and ask the decoder otherwise.
 */
#include "image/codec/DRImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/codec/DRImagePathScale.h"
#include "image/codec/Image+DRImageCoder.h"
#include "platform/foundation/files/Bundle.h"
#include "platform/foundation/files/FileManager.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/ImageContext.h"

namespace image {

RT_IMPLEMENT(DRImage) {}

namespace {

// Durations this short are an old browser convention for "as fast as you can": shown at 0.1 s.
constexpr float kMinimumDuration = 0.011f;
constexpr float kFloorDuration = 0.1f;

}  // namespace

bool DRImage::init(const Ref<fd::Data>& data, double scale, uint64_t pixelBudget) {
  if (!data || data->length() == 0) return false;
  if (scale <= 0) scale = gfx::mainScreenScale();
  auto decoder = DRImageDecoder::decoderWithData(data, scale, pixelBudget);
  if (!decoder) return false;
  // Frame 0 is decoded for display, and init fails unless its image carries a bitmap.
  auto frame = decoder->frameAtIndex(0, true);
  if (!frame || !frame->image || !frame->image->CGImage()) return false;
  // The frame's own scale and size in points: a still decoded reduced past the budget keeps
  // the file's size in points with fewer pixels.
  assignFrom(*frame->image);
  // The type is recorded for stills too, although only multi-frame data keeps the decoder.
  animatedImageType_ = decoder->type();
  // A still drops the decoder, so its frame count, loop count and animated data all come back as 0
  // or null.
  if (decoder->frameCount() > 1) {
    decoder_ = decoder;
    const auto& bitmap = frame->image->CGImage();
    // The estimate assumes every frame is the size of frame 0's bitmap: 400 bytes per row × 100
    // rows gives 40,000 bytes per frame, and 10 frames give 400,000.
    bytesPerFrame_ = uint64_t(bitmap->bytesPerRow()) * bitmap->height();
    animatedImageMemorySize_ = bytesPerFrame_ * decoder->frameCount();
  }
  setDecodedForDisplay(*this, true);
  return true;
}

Ref<DRImage> DRImage::imageWithData(const Ref<fd::Data>& data, double scale, uint64_t pixelBudget) {
  return rt::make<DRImage>(data, scale, pixelBudget);
}

Ref<DRImage> DRImage::imageWithContentsOfFile(const rt::String& path) {
  if (path.isEmpty()) return nullptr;
  auto data = fd::dataWithContentsOfFile(path);
  if (!data || data->length() == 0) return nullptr;
  return imageWithData(data, DRImagePathScale(path));
}

const std::vector<double>& DRImage::preferredScales() {
  // Allocated once and never deleted, so the reference stays valid through static destruction. The
  // lambda runs on first use only, so a later change of screen scale is not seen.
  static const std::vector<double>& scales = *new std::vector<double>([] {
    const double screen = gfx::mainScreenScale();
    if (screen <= 1) return std::vector<double>{1, 2, 3};
    if (screen <= 2) return std::vector<double>{2, 3, 1};
    return std::vector<double>{3, 2, 1};
  }());
  return scales;
}

Ref<DRImage> DRImage::imageNamed(const rt::String& name) {
  if (name.isEmpty() || name.hasSuffix("/")) return nullptr;
  const rt::String extension = name.pathExtension();
  const rt::String base = name.stringByDeletingPathExtension();
  std::vector<rt::String> extensions;
  if (!extension.isEmpty()) extensions = {extension};
  else extensions = {"", "png", "jpeg", "jpg", "gif", "webp"};
  auto bundle = fd::Bundle::mainBundle();
  if (!bundle) return nullptr;
  for (double scale : preferredScales()) {
    rt::String resource = base;
    // Scale 1 gets no suffix, and any other scale appends "@<scale>x" through %g: 2.0 gives "@2x"
    // and 1.5 gives "@1.5x".
    if (std::fabs(scale - 1) > 1.1920928955078125e-7) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "@%gx", scale);
      resource = rt::String((base.utf8() + suffix).c_str());
    }
    for (const rt::String& type : extensions) {
      auto path = bundle->pathForResource(resource, type);
      if (!path) continue;
      auto data = fd::dataWithContentsOfFile(*path);
      // The first path found ends the search even when its data is empty, so an empty file yields
      // null instead of trying later scales or extensions.
      if (!data || data->length() == 0) return nullptr;
      // The image gets the scale whose suffix matched, not the screen's.
      return imageWithData(data, scale);
    }
  }
  return nullptr;
}

Ref<fd::Data> DRImage::animatedImageData() const { return decoder_ ? decoder_->data() : nullptr; }

uint64_t DRImage::animatedImageFrameCount() { return decoder_ ? decoder_->frameCount() : 0; }
uint64_t DRImage::animatedImageLoopCount() { return decoder_ ? decoder_->loopCount() : 0; }

Ref<gfx::Image> DRImage::animatedImageFrameAtIndex(uint64_t index) {
  // A still reports 0 frames, so every index returns null here.
  if (index >= animatedImageFrameCount()) return nullptr;
  {
    std::lock_guard guard(preloadedLock_);
    // Once preloading is installed, only the vector answers: an index past its end or a null entry
    // gives null without falling back to the decoder.
    if (hasPreloaded_) return index < preloadedFrames_.size() ? preloadedFrames_[index] : nullptr;
  }
  // decoder_ is non-null here because the frame count above was nonzero.
  auto frame = decoder_->frameAtIndex(index, true);
  return frame ? frame->image : nullptr;
}

double DRImage::animatedImageDurationAtIndex(uint64_t index) {
  if (!decoder_) return 0;
  const double duration = decoder_->frameDurationAtIndex(index);
  // For example, 0.01 s comes back as 0.1 s and 0.05 s is kept as it is.
  return duration < double(kMinimumDuration) ? double(kFloorDuration) : duration;
}

void DRImage::setPreloadAllAnimatedImageFrames(bool preload) {
  if (preload == preloadAll_) return;
  std::vector<Ref<gfx::Image>> frames;
  const bool install = preload && animatedImageFrameCount() > 0;
  if (install) {
    const uint64_t count = animatedImageFrameCount();
    frames.reserve(count);
    // The frames are decoded before the lock is taken. hasPreloaded_ is still false at this point,
    // so each call goes to the decoder.
    for (uint64_t i = 0; i < count; ++i) frames.push_back(animatedImageFrameAtIndex(i));
  }
  {
    std::lock_guard guard(preloadedLock_);
    // Turning preloading off swaps in an empty vector. The old frames end up in the local vector
    // and are released after the lock scope.
    preloadedFrames_.swap(frames);
    hasPreloaded_ = install;
  }
  // The request is recorded even when there were no frames to install, so a still keeps
  // hasPreloaded_ false.
  preloadAll_ = preload;
}

void DRImage::encodeWithCoder(fd::KeyedArchiver& coder) const {
  auto data = animatedImageData();
  // A still has no decoder data, so it falls back to the base image's archive.
  if (!data) {
    gfx::Image::encodeWithCoder(coder);
    return;
  }
  coder.encodeObject(fd::Number::numberWithDouble(scale()), "DRImageScale");
  coder.encodeObject(data, "DRImageData");
}

bool DRImage::initWithCoder(fd::KeyedUnarchiver& coder) {
  auto data = coder.decodeObjectOfClass<fd::Data>("DRImageData");
  if (data && data->length() > 0) {
    auto scale = coder.decodeObjectOfClass<fd::Number>("DRImageScale");
    // A missing scale defaults to 1, and the pixel budget goes back to the platform default.
    return init(data, scale ? scale->doubleValue() : 1);
  }
  return gfx::Image::initWithCoder(coder);
}

}  // namespace image
