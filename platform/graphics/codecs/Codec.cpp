#include "platform/graphics/codecs/Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/codecs/BmpCodec.h"
#include "platform/graphics/codecs/GifCodec.h"
#include "platform/graphics/codecs/GifStream.h"
#include "platform/graphics/codecs/IcnsCodec.h"
#include "platform/graphics/codecs/IcoCodec.h"
#include "platform/graphics/codecs/Jpeg2000Codec.h"
#include "platform/graphics/codecs/JpegCodec.h"
#include "platform/graphics/codecs/PngCodec.h"
#include "platform/graphics/codecs/TiffCodec.h"
#include "platform/graphics/codecs/WebPCodec.h"

namespace gfx::codecs {

namespace {

// The spans of rows made again that a decoder keeps between two copies of its canvas.
constexpr size_t kMostSpans = 64;

constexpr Codec kCodecs[] = {
    {ImageFormat::PNG, makePngDecoder, encodePng, false, makeIncrementalPngDecoder},
    {ImageFormat::JPEG, makeJpegDecoder, encodeJpeg, false, makeIncrementalJpegDecoder},
    {ImageFormat::GIF, makeGifDecoder, encodeGif, true, makeIncrementalGifDecoder},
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

DecodeMemory Decoder::memoryToDecode(size_t index, const ImageInfo& info) {
  if (index >= info.frames.size()) return {};
  const uint64_t own = uint64_t(info.frames[index].width) * info.frames[index].height;
  return {std::min(own, budget_) * 4, 0};
}

RowSpans IncrementalDecoder::changedRows(const Raster& shown) {
  RowSpans spans;
  if (allRemade_ || &shown != lastShown_) {
    spans.push_back({0, shown.height});
  } else {
    spans = std::move(remade_);
    // The rows added at the bottom of those decoded (or, were any given back, taken away).
    const uint32_t a = std::min(lastRows_, shown.rows), b = std::max(lastRows_, shown.rows);
    if (a < b) spans.push_back({a, b});
  }
  remade_.clear();
  allRemade_ = false;
  lastShown_ = &shown;
  lastRows_ = shown.rows;
  return spans;
}

void IncrementalDecoder::show(const Raster& shown, uint32_t from, uint32_t to, uint32_t* into) const {
  const size_t width = shown.width;
  const uint32_t rows = std::clamp(rowsShown(shown), from, to);
  std::memcpy(into, shown.pixels.data() + from * width, (rows - from) * width * sizeof(uint32_t));
  std::memset(into + (rows - from) * width, 0, (to - rows) * width * sizeof(uint32_t));
}

void IncrementalDecoder::remade(uint32_t from, uint32_t to) {
  if (allRemade_ || from >= to) return;
  // Rows come down each pass in order: most spans extend the last, across the rows a pass
  // skips (seven at most), which a copy may take again with them.
  if (!remade_.empty() && from <= remade_.back().to + 7 && to + 7 >= remade_.back().from) {
    remade_.back().from = std::min(remade_.back().from, from);
    remade_.back().to = std::max(remade_.back().to, to);
  } else if (remade_.size() < kMostSpans) {
    remade_.push_back({from, to});
  } else {
    allRemade_ = true;  // looked at many times without a copy made: one copy of it all will do
  }
}

const Codec* codecFor(ImageFormat format) {
  for (const auto& c : kCodecs)
    if (c.format == format) return &c;
  return nullptr;
}

}  // namespace gfx::codecs
