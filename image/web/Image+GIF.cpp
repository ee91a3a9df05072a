#include "image/web/Image+GIF.h"

#include "image/codec/DRImage.h"
#include "image/web/WIAnimationBudget.h"
#include "image/web/WISharedAnimations.h"
#include "platform/foundation/files/Bundle.h"
#include "platform/foundation/files/FileManager.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"

namespace image {

float wi_frameDurationAtIndex(size_t index, const Ref<gfx::ImageSource>& source) {
  float duration = 0.1f;
  auto properties = source ? source->copyPropertiesAtIndex(index) : nullptr;
  if (!properties) return duration;
  if (auto gif = properties->objectForKeyAs<fd::Dictionary>(gfx::kCGImagePropertyGIFDictionary)) {
    if (auto unclamped = gif->objectForKeyAs<fd::Number>(gfx::kCGImagePropertyGIFUnclampedDelayTime)) {
      duration = static_cast<float>(unclamped->doubleValue());
    } else if (auto delay = gif->objectForKeyAs<fd::Number>(gfx::kCGImagePropertyGIFDelayTime)) {
      duration = static_cast<float>(delay->doubleValue());
    }
  }
  // Browsers and the platform show delays this short as 0.1 s; so do we.
  if (duration < 0.011f) duration = 0.1f;
  return duration;
}

namespace {

/// Every frame decoded, each holding its share of the animation budget (taken here), or null
/// when the frames do not fit what is left of it.
Ref<gfx::Image> wholeAnimation(const Ref<gfx::ImageSource>& source, double scale) {
  auto& budget = WIAnimationBudget::shared();
  uint64_t left = source->pixelCountOfFrames();
  if (!budget.reserve(left)) return nullptr;
  std::vector<Ref<gfx::Image>> frames;
  double duration = 0;
  const size_t count = source->count();
  for (size_t i = 0; i < count; ++i) {
    auto bitmap = source->createImageAtIndex(i);
    if (!bitmap) continue;
    const uint64_t pixels = uint64_t(bitmap->width()) * bitmap->height();
    if (pixels > left) {
      // Larger than its header said: the difference must fit too.
      if (!budget.reserve(pixels - left)) {
        budget.release(left);
        return nullptr;  // the frames made so far give their shares back as they go
      }
      left = pixels;
    }
    left -= pixels;
    auto held = WIAnimationBudget::holding(bitmap);
    if (!held) continue;  // its share went back with it
    duration += wi_frameDurationAtIndex(i, source);
    // A screen past the pixel budget comes out reduced: it keeps its size in points.
    frames.push_back(gfx::Image::imageWithCGImage(held, scale, gfx::ImageOrientation::Up, source->pixelsShownBy(i, *bitmap)));
  }
  budget.release(left);
  return gfx::Image::animatedImageWithImages(frames, duration);
}

}  // namespace

Ref<gfx::Image> wi_animatedImageWithData(const Ref<fd::Data>& data, double scale) {
  if (!data) return nullptr;
  auto source = gfx::ImageSource::createWithData(data);
  if (!source) return nullptr;
  source->setPixelBudget(gfx::kDisplayPixelBudget);
  // Only GIF and WebP files animate: anything else is decoded once, below, not first here to
  // count its frames as well.
  const bool animates = source->format() == gfx::ImageFormat::GIF || source->format() == gfx::ImageFormat::WebP;
  if (!animates || source->count() <= 1) {
    source.reset();
    return gfx::Image::imageWithData(data, 1, gfx::kDisplayPixelBudget);
  }
  return wi_sharedAnimation(data, scale, [&]() -> Ref<gfx::Image> {
    if (auto whole = wholeAnimation(source, scale)) return whole;
    // Past what all animations may hold together: the frames are decoded as they are shown.
    return DRImage::imageWithData(data, scale, gfx::kDisplayPixelBudget);
  });
}

Ref<gfx::Image> wi_animatedGIFWithData(const Ref<fd::Data>& data) {
  return wi_animatedImageWithData(data, gfx::mainScreenScale());
}

bool wi_isAnimated(const Ref<gfx::Image>& image) {
  if (!image) return false;
  if (!image->images().empty()) return true;
  auto* animated = dynamic_cast<DRAnimatedImage*>(image.get());
  return animated && animated->animatedImageFrameCount() > 1;
}

Ref<gfx::Image> wi_animatedGIFNamed(const fd::String& name) {
  auto bundle = fd::Bundle::mainBundle();
  if (!bundle) return nullptr;
  if (gfx::mainScreenScale() > 1.0) {
    if (auto path = bundle->pathForResource(name + "@2x", "gif"))
      if (auto data = fd::dataWithContentsOfFile(*path)) return wi_animatedGIFWithData(data);
  }
  if (auto path = bundle->pathForResource(name, "gif"))
    if (auto data = fd::dataWithContentsOfFile(*path)) return wi_animatedGIFWithData(data);
  return gfx::Image::imageNamed(name);
}

Ref<gfx::Image> wi_animatedImageByScalingAndCroppingToSize(const Ref<gfx::Image>& receiver, gfx::Size size) {
  if (!receiver) return nullptr;
  if (receiver->images().empty()) return receiver;
  const gfx::Size own = receiver->size();
  if ((size.width == own.width && size.height == own.height) || (size.width == 0 && size.height == 0) ||
      own.width <= 0 || own.height <= 0)
    return receiver;
  const double widthFactor = size.width / own.width;
  const double heightFactor = size.height / own.height;
  const double factor = std::max(widthFactor, heightFactor);
  const gfx::Size scaled{own.width * factor, own.height * factor};
  gfx::Point origin{0, 0};
  if (widthFactor > heightFactor) origin.y = (size.height - scaled.height) * 0.5;
  else if (heightFactor > widthFactor) origin.x = (size.width - scaled.width) * 0.5;
  std::vector<Ref<gfx::Image>> frames;
  gfx::beginImageContextWithOptions(size, false, 0);
  // Cleared before each frame: a frame with transparency must not show the ones before it.
  for (const auto& frame : receiver->images()) {
    if (auto context = gfx::currentContext()) context->clearRect(gfx::Rect{{0, 0}, size});
    frame->drawInRect(gfx::Rect{origin, scaled});
    if (auto drawn = gfx::imageFromCurrentImageContext()) frames.push_back(drawn);
  }
  gfx::endImageContext();
  return gfx::Image::animatedImageWithImages(frames, receiver->duration());
}

}  // namespace image
