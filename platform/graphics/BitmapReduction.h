#pragma once
// Reduced copies of bitmaps: a picture shown much smaller than its pixels is drawn from a copy
// at about the size it shows, made once, instead of being resampled whole on every frame.
#include <cstddef>

#include "platform/graphics/Bitmap.h"

namespace gfx {

/// A native copy of `source` reduced to `width` x `height` pixels (each no more than the
/// source's), every pixel the average of the source pixels it covers; time linear in the
/// source's pixels. Null for an empty size or a size beyond the source's.
Ref<BitmapImage> reducedBitmap(const BitmapImage& source, size_t width, size_t height);

}  // namespace gfx
