#pragma once
// Image files for the decoders' bounds, shared by the tests and the decoding benchmark: files
// whose headers claim more than their data holds, JPEGs written a row at a time (never held
// whole) in any coding libjpeg writes, and JPEGs decoded by libjpeg alone, as a plain program
// decodes them, to compare with.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace testsupport {

inline void putBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xffffffffu;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  putBE32(out, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBE32(out, crc32Of(typed));
}

/// 71 bytes: a well-formed PNG (sound checksums) claiming `w` x `h` RGBA whose compressed
/// data is a few zero bytes.
inline std::vector<uint8_t> lyingPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  pngChunk(out, "IHDR", ihdr);
  // A zlib stream of one stored block: eight zero bytes.
  pngChunk(out, "IDAT", {0x78, 0x01, 0x01, 0x08, 0x00, 0xf7, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x01});
  pngChunk(out, "IEND", {});
  return out;
}

/// A GIF whose screen and `frames` images claim `w` x `h`, each with two bytes of picture data.
inline std::vector<uint8_t> lyingGif(uint16_t w, uint16_t h, int frames = 1) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  le16(w), le16(h);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours
  for (int i = 0; i < frames; ++i) {
    out.push_back(0x2c);
    le16(0), le16(0), le16(w), le16(h);
    out.insert(out.end(), {0, 2, 2, 0x4c, 0x01, 0});
  }
  out.push_back(0x3b);
  return out;
}

/// Adjusts a compressor after its defaults (progression, arithmetic coding, sampling).
using JpegSetup = std::function<void(jpeg_compress_struct&)>;

/// A JPEG of RGB rows, `fill` giving each row's bytes.
inline std::vector<uint8_t> writeJpegRows(uint32_t w, uint32_t h, bool progressive, int quality,
                                          const std::function<void(uint32_t y, uint8_t* rgb)>& fill,
                                          const JpegSetup& setup = nullptr) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  if (setup) setup(c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < h) {
    fill(c.next_scanline, row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

/// A JPEG of `pixel` (RGB as 0xRRGGBB).
inline std::vector<uint8_t> writeJpeg(uint32_t w, uint32_t h, bool progressive, int quality,
                                      const std::function<uint32_t(uint32_t, uint32_t)>& pixel,
                                      const JpegSetup& setup = nullptr) {
  return writeJpegRows(
      w, h, progressive, quality,
      [&](uint32_t y, uint8_t* rgb) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t v = pixel(x, y);
          rgb[3 * x] = uint8_t(v >> 16), rgb[3 * x + 1] = uint8_t(v >> 8), rgb[3 * x + 2] = uint8_t(v);
        }
      },
      setup);
}

/// Sets a compressor to arithmetic coding.
inline void arithmeticCoding(jpeg_compress_struct& c) { c.arith_code = TRUE; }

/// `jpeg` decoded by libjpeg alone at `eighths` / 8 of its size, in native ARGB words (opaque
/// BGRA bytes on this little-endian machine); `width` and `height` get the size.
inline std::vector<uint32_t> plainJpegDecode(const uint8_t* bytes, size_t size, unsigned eighths, uint32_t& width,
                                             uint32_t& height) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, bytes, size);
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRA;
  c.scale_num = eighths;
  c.scale_denom = 8;
  jpeg_start_decompress(&c);
  width = c.output_width;
  height = c.output_height;
  std::vector<uint32_t> px(size_t(width) * height);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data() + size_t(c.output_scanline) * width);
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return px;
}

/// `jpeg` with its frame header claiming `w` x `h`, cut `scanBytes` after its first scan's
/// header (kept whole by default).
inline std::vector<uint8_t> lyingJpeg(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h, size_t scanBytes = SIZE_MAX) {
  size_t p = 2;
  while (p + 4 <= jpeg.size()) {
    const uint8_t m = jpeg[p + 1];
    const size_t len = size_t(jpeg[p + 2]) << 8 | jpeg[p + 3];
    const bool frame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
    if (frame && p + 9 <= jpeg.size()) {
      jpeg[p + 5] = uint8_t(h >> 8), jpeg[p + 6] = uint8_t(h);
      jpeg[p + 7] = uint8_t(w >> 8), jpeg[p + 8] = uint8_t(w);
    }
    if (m == 0xda) {
      if (scanBytes != SIZE_MAX) jpeg.resize(std::min(jpeg.size(), p + 2 + len + scanBytes));
      return jpeg;
    }
    p += 2 + len;
  }
  return {};
}

}  // namespace testsupport
