#include "image/web/WIImageScaledForKey.h"

#include <algorithm>

#include "image/codec/DRImage.h"
#include "image/web/WISharedAnimations.h"

namespace image {

double WIScaleForKey(const std::optional<fd::String>& key) {
  double scale = 1;
  if (key && key->length() >= 8) {
    if (key->contains("@2x.")) scale = 2;
    if (key->contains("@3x.")) scale = 3;
  }
  return scale;
}

Ref<gfx::Image> WIImageScaledForKey(const std::optional<fd::String>& key, const Ref<gfx::Image>& image) {
  if (!image) return nullptr;
  if (!image->images().empty()) {
    std::vector<Ref<gfx::Image>> frames;
    frames.reserve(image->images().size());
    for (const auto& frame : image->images())
      if (auto scaled = WIImageScaledForKey(key, frame)) frames.push_back(scaled);
    return gfx::Image::animatedImageWithImages(frames, image->duration());
  }
  // Frames decoded as they are shown come at the scale they were made with.
  if (auto lazy = rt::as<DRImage>(image); lazy && lazy->animatedImageData()) {
    const double scale = WIScaleForKey(key);
    if (lazy->scale() == scale) return image;
    // Every row showing the picture asks for it at the key's scale: they share one decoder.
    auto data = lazy->animatedImageData();
    return wi_sharedAnimation(data, scale, [&]() -> Ref<gfx::Image> {
      return DRImage::imageWithData(data, scale, gfx::kDisplayPixelBudget);
    });
  }
  if (!image->CGImage()) return image;
  // Stills come here decoded at scale 1, save one decoded reduced past the pixel budget: that
  // one's lower scale keeps its size in points, and the key's scale keeps the reduction.
  const double reduction = std::min(1.0, image->scale());
  return gfx::Image::imageWithCGImage(image->CGImage(), WIScaleForKey(key) * reduction, image->imageOrientation());
}

}  // namespace image
