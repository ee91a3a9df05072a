#pragma once
// The frames of a picture however a pipeline gives an animation: as the image's own list of
// frames, or as an animated image that decodes each frame when asked.
#include <cstdint>

#include "image/codec/DRAnimatedImage.h"
#include "platform/graphics/Image.h"

namespace imagetest {

/// 0 for a still picture.
inline uint64_t frameCount(const Ref<gfx::Image>& image) {
  if (!image->images().empty()) return image->images().size();
  auto* animated = dynamic_cast<image::DRAnimatedImage*>(image.get());
  return animated ? animated->animatedImageFrameCount() : 0;
}

/// Null for a still picture.
inline Ref<gfx::Image> frameAt(const Ref<gfx::Image>& image, size_t index) {
  if (!image->images().empty()) return image->images()[index];
  auto* animated = dynamic_cast<image::DRAnimatedImage*>(image.get());
  return animated ? animated->animatedImageFrameAtIndex(index) : nullptr;
}

}  // namespace imagetest
