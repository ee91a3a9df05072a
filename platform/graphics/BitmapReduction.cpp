/*
 * Shrinks a bitmap by box averaging. A non-native source is first converted to a native copy. Each
 * output pixel covers a block of whole source pixels, and each of its four 8-bit channels is
 * summed over the block and divided by the block's count with rounding. One output row is finished
 * before the sums are cleared for the next.
 */
#include "platform/graphics/BitmapReduction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx {

Ref<BitmapImage> reducedBitmap(const BitmapImage& source, size_t width, size_t height) {
  // Upscaling and empty sizes are refused. Because width ≤ W and height ≤ H, every output pixel
  // covers at least one source column and one source row.
  if (width == 0 || height == 0 || width > source.width() || height > source.height()) return nullptr;
  Ref<BitmapImage> converted;
  const BitmapImage* native = &source;
  if (!source.format().isNative()) {
    converted = source.nativeCopy();
    if (!converted || !converted->format().isNative()) return nullptr;
    native = converted.get();
  }
  const bool opaque = native->bitmapInfo() == BitmapInfoNativeOpaque;
  const size_t W = native->width(), H = native->height(), stride = native->bytesPerRow();
  // The source columns each output column covers: [first[x], first[x + 1]).
  std::vector<size_t> first(width + 1);
  // With W = 10 and width = 3 this gives 0, 3, 6, 10, so the three output columns cover 3, 3 and 4
  // source columns. Every source column lands in exactly one output column.
  for (size_t x = 0; x <= width; ++x) first[x] = x * W / width;
  std::vector<uint32_t> out(width * height);
  std::vector<uint64_t> sums(width * 4);
  for (size_t y = 0; y < height; ++y) {
    // Rows are split the same way as columns. With H = 5 and height = 2, output row 0 covers
    // source rows [0, 2) and output row 1 covers [2, 5).
    const size_t top = y * H / height, bottom = (y + 1) * H / height;
    std::fill(sums.begin(), sums.end(), 0);
    for (size_t sy = top; sy < bottom; ++sy) {
      const uint8_t* row = native->bytes() + sy * stride;
      for (size_t x = 0; x < width; ++x) {
        uint64_t* s = &sums[x * 4];
        for (size_t sx = first[x]; sx < first[x + 1]; ++sx) {
          uint32_t v;
          std::memcpy(&v, row + sx * 4, 4);
          // For an opaque source the top byte is forced to 0xff, so whatever sits in the skipped
          // byte never enters the average.
          if (opaque) v |= 0xff000000u;
          s[0] += v >> 24, s[1] += (v >> 16) & 0xff, s[2] += (v >> 8) & 0xff, s[3] += v & 0xff;
        }
      }
    }
    for (size_t x = 0; x < width; ++x) {
      const uint64_t n = uint64_t(bottom - top) * (first[x + 1] - first[x]);
      const uint64_t* s = &sums[x * 4];
      // Adding n/2 before dividing rounds to nearest. A channel sum of 10 over n = 4 pixels gives
      // (10 + 2) / 4 = 3.
      auto mean = [n](uint64_t v) { return uint32_t((v + n / 2) / n); };
      out[y * width + x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  }
  PixelFormat f;
  f.width = width;
  f.height = height;
  f.bytesPerRow = width * 4;
  f.bitmapInfo = opaque ? BitmapInfoNativeOpaque : BitmapInfoNativePremultiplied;
  f.colorSpace = ColorSpace::deviceRGB();
  auto* pixels = new std::vector<uint32_t>(std::move(out));
  // The pixel vector is moved to the heap and freed only by the image's release callback, so the
  // image reads its bytes without a copy.
  return BitmapImage::createWithBytesNoCopy(f, pixels->data(), [pixels](const void*) { delete pixels; });
}

}  // namespace gfx
