#pragma once
// Indexed pictures of a fine pattern for the cache-level tests, and an interlaced GIF of one.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/sample-service/service/PictureEncoders.h"

namespace imagetest::patterns {

// Sixteen colours in a pattern finer than any reduction, so that a reduced picture holds many
// averaged values and any lossy step on the way changes some of them.
inline sample::IndexedPicture pattern(int width, int height) {
  sample::IndexedPicture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < 16; ++i) {
    p.palette.push_back(uint8_t(i * 17));
    p.palette.push_back(uint8_t(255 - i * 13));
    p.palette.push_back(uint8_t((i * 71) % 256));
  }
  p.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels[size_t(y) * width + x] = uint8_t((x * 7 + y * 13 + (x * y >> 5)) % 16);
  return p;
}

inline int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// One interlaced frame: its rows are written in the order of the four passes.
inline std::vector<uint8_t> interlacedGif(const sample::IndexedPicture& p) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &err);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {p.palette[size_t(i) * 3], p.palette[size_t(i) * 3 + 1], p.palette[size_t(i) * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifPutScreenDesc(gif, p.width, p.height, 4, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, true, nullptr);
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  std::vector<GifPixelType> line(size_t(p.width));
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < p.height; y += steps[pass]) {
      std::copy_n(&p.pixels[size_t(y) * p.width], p.width, line.begin());
      EGifPutLine(gif, line.data(), p.width);
    }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace imagetest::patterns
