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
    if (lazy->pictureScale() == scale) return image;
    // Every row showing the picture asks for it at the key's scale: they share one decoder.
    auto data = lazy->animatedImageData();
    return wi_sharedAnimation(data, scale, [&]() -> Ref<gfx::Image> {
      return DRImage::imageWithData(data, scale, gfx::kDisplayPixelBudget);
    });
  }
  if (!image->CGImage()) return image;
  const double scale = WIScaleForKey(key);
  if (image->pictureScale() == image->scale())
    return gfx::Image::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
  // A still decoded reduced past the pixel budget keeps the size in points of its file's
  // pixels at the key's scale.
  gfx::Size pixels = image->size();
  if (gfx::orientationSwapsAxes(image->imageOrientation())) std::swap(pixels.width, pixels.height);
  pixels = {pixels.width * image->pictureScale(), pixels.height * image->pictureScale()};
  return gfx::Image::imageWithCGImage(image->CGImage(), scale, image->imageOrientation(), pixels);
}

}  // namespace image
