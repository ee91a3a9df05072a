#include "platform/graphics/codecs/Codec.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/codecs/BmpCodec.h"
#include "platform/graphics/codecs/GifCodec.h"
#include "platform/graphics/codecs/IcnsCodec.h"
#include "platform/graphics/codecs/IcoCodec.h"
#include "platform/graphics/codecs/Jpeg2000Codec.h"
#include "platform/graphics/codecs/JpegCodec.h"
#include "platform/graphics/codecs/PngCodec.h"
#include "platform/graphics/codecs/TiffCodec.h"
#include "platform/graphics/codecs/WebPCodec.h"

namespace gfx::codecs {

namespace {

constexpr Codec kCodecs[] = {
    {ImageFormat::PNG, makePngDecoder, encodePng, false, makeIncrementalPngDecoder},
    {ImageFormat::JPEG, makeJpegDecoder, encodeJpeg, false, makeIncrementalJpegDecoder},
    {ImageFormat::GIF, makeGifDecoder, encodeGif, true},
    {ImageFormat::WebP, makeWebPDecoder, encodeWebP, true, makeIncrementalWebPDecoder},
    {ImageFormat::BMP, makeBmpDecoder, encodeBmp, false},
    {ImageFormat::ICO, makeIcoDecoder, encodeIco, true},
    {ImageFormat::TIFF, makeTiffDecoder, encodeTiff, true},
    {ImageFormat::JPEG2000, makeJpeg2000Decoder, encodeJpeg2000, false},
    {ImageFormat::ICNS, makeIcnsDecoder, encodeIcns, true},
};

}  // namespace

PixelSize sizeWithinBudget(uint32_t width, uint32_t height, uint64_t budget) {
  if (width == 0 || height == 0 || uint64_t(width) * height <= budget) return {width, height};
  budget = std::max<uint64_t>(budget, 1);
  const double f = std::sqrt(double(budget) / (double(width) * double(height)));
  uint64_t w = uint64_t(std::floor(width * f)), h = uint64_t(std::floor(height * f));
  // A side that rounds to nothing keeps one pixel and leaves the budget to the other.
  if (w == 0) w = 1, h = std::min<uint64_t>(height, budget);
  if (h == 0) h = 1, w = std::min<uint64_t>(width, budget);
  while (w * h > budget) (w >= h ? w : h) -= 1;
  return {uint32_t(w), uint32_t(h)};
}

const Codec* codecFor(ImageFormat format) {
  for (const auto& c : kCodecs)
    if (c.format == format) return &c;
  return nullptr;
}

}  // namespace gfx::codecs
