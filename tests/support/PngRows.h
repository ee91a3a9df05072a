#pragma once
// PNGs written a row at a time by libpng, never held whole, shared by the decoders' tests and
// the decoding benchmark: any size, interlaced or not, and cut off after some rows as a
// download cut short would be.
#include <png.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

struct PngRowsOptions {
  bool alpha = true;       // RGBA, else RGB
  bool interlaced = false;
  int level = 6;           // zlib's compression level
  uint32_t rows = UINT32_MAX;  // fewer than the height (not interlaced): what a writer cut off there sent, no end
};

/// A `w` x `h` PNG of `pixel` (straight 0xAARRGGBB; alpha ignored for RGB).
inline std::vector<uint8_t> writePngRows(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& pixel,
                                         const PngRowsOptions& options = {}) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), bytes, bytes + n);
      },
      [](png_structp) {});
  png_set_compression_level(png, options.level);
  const int channels = options.alpha ? 4 : 3;
  png_set_IHDR(png, info, w, h, 8, options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = options.interlaced ? png_set_interlace_handling(png) : 1;
  const bool whole = options.rows >= h;
  std::vector<uint8_t> row(size_t(w) * channels);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < (whole ? h : options.rows); ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = pixel(x, y);
        uint8_t* p = &row[size_t(x) * channels];
        p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        if (options.alpha) p[3] = uint8_t(v >> 24);
      }
      png_write_row(png, row.data());
    }
  if (whole) png_write_end(png, info);
  else png_write_flush(png);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace testsupport
