// Decoding the same JPEG, PNG, WebP and GIF files through image sources and through the codec
// libraries called directly, both ending in premultiplied native ARGB (GIF frames composed on
// the canvas). The direct decoders here are written the plain way a caller would. Then files
// whose headers claim more than their data holds, beside honest files of the same declared
// size, made into pictures as the app makes them: the time and the peak memory of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

namespace {

using Pixels = std::vector<uint32_t>;

// A photo-like picture: smooth colour fields, some noise, a soft alpha edge.
Ref<gfx::BitmapImage> picture(uint32_t w, uint32_t h, bool alpha, uint32_t seed) {
  Pixels px(size_t(w) * h);
  uint32_t noise = 12345 + seed;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      int n = int((noise >> 16) & 15) - 8;
      auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
      uint32_t r = clamp(int(x * 255 / w) + n), g = clamp(int(y * 255 / h) + n), b = clamp(int(((x + y + seed * 9) / 3) % 256) + n);
      uint32_t a = alpha ? std::min<uint32_t>(255, (x + y) * 255 / (w / 2 + 1)) : 255;
      auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
      px[size_t(y) * w + x] = (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
    }
  gfx::PixelFormat f;
  f.width = w;
  f.height = h;
  f.bytesPerRow = size_t(w) * 4;
  f.colorSpace = gfx::ColorSpace::deviceRGB();
  return gfx::BitmapImage::createCopying(f, px.data());
}

Ref<fd::Data> encode(const char* type, const std::vector<Ref<gfx::BitmapImage>>& images, double quality) {
  auto out = fd::MutableData::create();
  auto dest = gfx::ImageDestination::createWithData(out, type, images.size());
  auto props = quality < 0 ? nullptr
                           : fd::Dictionary::withStrings({{gfx::kCGImageDestinationLossyCompressionQuality, fd::box(quality)}});
  for (const auto& i : images) dest->addImage(i, props);
  if (!dest->finalize()) std::abort();
  return fd::Data::create(out->vector());
}

struct Samples {
  Ref<fd::Data> jpeg, png, webp, gif;
  Samples() {
    jpeg = encode(gfx::kUTTypeJPEG, {picture(1024, 768, false, 0)}, 0.9);
    png = encode(gfx::kUTTypePNG, {picture(1024, 768, true, 0)}, -1);
    webp = encode(gfx::kUTTypeWebP, {picture(1024, 768, true, 0)}, 0.8);
    std::vector<Ref<gfx::BitmapImage>> frames;
    for (uint32_t i = 0; i < 8; ++i) frames.push_back(picture(320, 240, i % 2 == 1, i));
    gif = encode(gfx::kUTTypeGIF, frames, -1);
  }
};

const Samples& samples() {
  static Samples s;
  return s;
}

// Through image sources: every frame, uncached.
std::vector<Ref<gfx::BitmapImage>> viaSource(const Ref<fd::Data>& data) {
  auto noCache = fd::Dictionary::withStrings({{gfx::kCGImageSourceShouldCache, fd::box(false)}});
  auto source = gfx::ImageSource::createWithData(data, noCache);
  std::vector<Ref<gfx::BitmapImage>> out;
  for (size_t i = 0; i < source->count(); ++i) out.push_back(source->createImageAtIndex(i, noCache));
  return out;
}

std::vector<Pixels> pixelsOf(const std::vector<Ref<gfx::BitmapImage>>& images) {
  std::vector<Pixels> out;
  for (const auto& image : images) {
    auto* p = reinterpret_cast<const uint32_t*>(image->bytes());
    out.emplace_back(p, p + image->width() * image->height());
  }
  return out;
}

size_t pixelCount(const std::vector<Pixels>& frames) {
  size_t n = 0;
  for (const auto& f : frames) n += f.size();
  return n;
}
size_t pixelCount(const std::vector<Ref<gfx::BitmapImage>>& frames) {
  size_t n = 0;
  for (const auto& f : frames) n += f->width() * f->height();
  return n;
}

inline uint32_t premul(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto m = [a](uint32_t c) { uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
  return (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

std::vector<Pixels> directJpeg(const fd::Data& d) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, d.bytes(), d.length());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  Pixels px(size_t(c.output_width) * c.output_height);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data() + size_t(c.output_scanline) * c.output_width);
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return {std::move(px)};
}

struct PngReader {
  const fd::Data* d;
  size_t pos = 0;
};
void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->pos + n > r->d->length()) png_error(png, "short");
  std::memcpy(out, r->d->bytes() + r->pos, n);
  r->pos += n;
}

std::vector<Pixels> directPng(const fd::Data& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngReader reader{&d};
  png_set_read_fn(png, &reader, pngRead);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  std::vector<uint8_t> row(size_t(w) * 4);
  Pixels px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + 4 * x;
      px[size_t(y) * w + x] = premul(p[0], p[1], p[2], p[3]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return {std::move(px)};
}

std::vector<Pixels> directWebP(const fd::Data& d) {
  int w = 0, h = 0;
  WebPGetInfo(d.bytes(), d.length(), &w, &h);
  Pixels px(size_t(w) * h);
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(px.data());
  config.output.u.RGBA.stride = w * 4;
  config.output.u.RGBA.size = px.size() * 4;
  WebPDecode(d.bytes(), d.length(), &config);
  return {std::move(px)};
}

struct GifReader {
  const fd::Data* d;
  size_t pos = 0;
};
int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  size_t take = std::min(size_t(n), r->d->length() - r->pos);
  std::memcpy(out, r->d->bytes() + r->pos, take);
  r->pos += take;
  return int(take);
}

std::vector<Pixels> directGif(const fd::Data& d) {
  GifReader reader{&d};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &err);
  DGifSlurp(gif);
  const uint32_t W = uint32_t(gif->SWidth), H = uint32_t(gif->SHeight);
  Pixels canvas(size_t(W) * H, 0), saved;
  std::vector<Pixels> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    uint32_t palette[256] = {};
    for (int c = 0; c < map->ColorCount; ++c)
      palette[c] = 0xff000000u | uint32_t(map->Colors[c].Red) << 16 | uint32_t(map->Colors[c].Green) << 8 | map->Colors[c].Blue;
    if (gcb.TransparentColor >= 0) palette[gcb.TransparentColor] = 0;
    const GifImageDesc& r = im.ImageDesc;
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) {
        uint32_t c = palette[im.RasterBits[size_t(y) * r.Width + x]];
        if (c && uint32_t(r.Top + y) < H && uint32_t(r.Left + x) < W) canvas[size_t(r.Top + y) * W + r.Left + x] = c;
      }
    frames.push_back(canvas);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND)
      for (int y = 0; y < r.Height; ++y)
        std::fill_n(canvas.begin() + long(size_t(r.Top + y) * W + r.Left), r.Width, 0u);
    else if (gcb.DisposalMode == DISPOSE_PREVIOUS)
      canvas = saved;
  }
  DGifCloseFile(gif, &err);
  return frames;
}

// Both sides must agree before anything is timed.
void checkSame(const char* what, const std::vector<Pixels>& a, const std::vector<Pixels>& b) {
  if (a != b) {
    std::fprintf(stderr, "%s: image source and direct decoding differ\n", what);
    std::abort();
  }
}

template <class F> void run(benchmark::State& state, const Ref<fd::Data>& data, F decode) {
  size_t pixels = 0;
  for (auto _ : state) {
    auto frames = decode(data);
    benchmark::DoNotOptimize(frames.data());
    pixels = pixelCount(frames);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * pixels));
}

#define KD_IMAGE_BENCH(Name, field, direct)                                                                      \
  void BM_##Name##_ImageSource(benchmark::State& s) {                                                            \
    checkSame(#Name, pixelsOf(viaSource(samples().field)), direct(*samples().field));                                    \
    run(s, samples().field, [](const Ref<fd::Data>& d) { return viaSource(d); });                              \
  }                                                                                                              \
  void BM_##Name##_Direct(benchmark::State& s) {                                                                 \
    run(s, samples().field, [](const Ref<fd::Data>& d) { return direct(*d); });                                \
  }                                                                                                              \
  BENCHMARK(BM_##Name##_ImageSource)->Unit(benchmark::kMillisecond);                                            \
  BENCHMARK(BM_##Name##_Direct)->Unit(benchmark::kMillisecond);

KD_IMAGE_BENCH(JPEG, jpeg, directJpeg)
KD_IMAGE_BENCH(PNG, png, directPng)
KD_IMAGE_BENCH(WebP, webp, directWebP)
KD_IMAGE_BENCH(GIF, gif, directGif)


// Files that claim more than they hold, and honest ones of the same declared size.

void putBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xffffffffu;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  putBE32(out, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBE32(out, crc32Of(typed));
}

// 71 bytes: a sound header claiming `w` x `h` RGBA over a few compressed zero bytes.
Ref<fd::Data> lyingPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  pngChunk(out, "IHDR", ihdr);
  // A zlib stream of one stored block: eight zero bytes.
  pngChunk(out, "IDAT", {0x78, 0x01, 0x01, 0x08, 0x00, 0xf7, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x01});
  pngChunk(out, "IEND", {});
  return fd::Data::create(std::move(out));
}

// A screen of `w` x `h` and `frames` images as large, each two bytes of data.
Ref<fd::Data> lyingGif(uint16_t w, uint16_t h, int frames) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  le16(w), le16(h);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (int i = 0; i < frames; ++i) {
    out.push_back(0x2c);
    le16(0), le16(0), le16(w), le16(h);
    out.insert(out.end(), {0, 2, 2, 0x4c, 0x01, 0});
  }
  out.push_back(0x3b);
  return fd::Data::create(std::move(out));
}

using PixelAt = std::function<uint32_t(uint32_t x, uint32_t y)>;  // 0xRRGGBB

void pngAppend(png_structp png, png_bytep bytes, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}

// Written row by row: no picture of that size is ever held.
Ref<fd::Data> honestPng(uint32_t w, uint32_t h, const PixelAt& at) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngAppend, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = at(x, y);
      row[3 * x] = uint8_t(v >> 16), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fd::Data::create(std::move(out));
}

Ref<fd::Data> honestJpeg(uint32_t w, uint32_t h, bool progressive, const PixelAt& at) {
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
  jpeg_set_quality(&c, 85, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < h) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = at(x, c.next_scanline);
      row[3 * x] = uint8_t(v >> 16), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return fd::Data::create(std::move(out));
}

// The first `keep` bytes of a JPEG whose frame header is made to claim `w` x `h`.
Ref<fd::Data> lyingJpeg(const fd::Data& honest, uint16_t w, uint16_t h, size_t keep) {
  std::vector<uint8_t> bytes(honest.bytes(), honest.bytes() + std::min(keep, honest.length()));
  for (size_t p = 2; p + 9 <= bytes.size();) {
    const uint8_t m = bytes[p + 1];
    if (m == 0xc0 || m == 0xc2) {
      bytes[p + 5] = uint8_t(h >> 8), bytes[p + 6] = uint8_t(h);
      bytes[p + 7] = uint8_t(w >> 8), bytes[p + 8] = uint8_t(w);
      break;
    }
    p += 2 + (size_t(bytes[p + 2]) << 8 | bytes[p + 3]);
  }
  return fd::Data::create(std::move(bytes));
}

int gifAppend(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// `frames` frames of `w` x `h` over 16 colours, each frame's pattern shifted.
Ref<fd::Data> honestGif(uint16_t w, uint16_t h, int frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gifAppend, &err);
  GifColorType colors[16];
  for (int i = 0; i < 16; ++i) colors[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)};
  ColorMapObject* map = GifMakeMapObject(16, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 4, 0, map);
  std::vector<GifPixelType> line(w);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = 4;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType(((x + f * 8) / 64 + y / 64) & 15);
      EGifPutLine(gif, line.data(), w);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return fd::Data::create(std::move(out));
}

uint32_t photo(uint32_t x, uint32_t y) {
  uint32_t n = (x * 2654435761u) ^ (y * 40503u);
  return ((x / 8) & 0xff) << 16 | ((y / 8) & 0xff) << 8 | (((x + y) / 16 + (n >> 29)) & 0xff);
}

struct ClaimSamples {
  struct Pair {
    std::string name;
    Ref<fd::Data> lying, honest;
  };
  std::vector<Pair> pairs;
  ClaimSamples() {
    auto jpeg8k = honestJpeg(8192, 8192, false, photo), progressive8k = honestJpeg(8192, 8192, true, photo);
    // Whole small files (every table, a scan of 16x16) whose frame header claims the size.
    auto small = honestJpeg(16, 16, false, photo), smallProgressive = honestJpeg(16, 16, true, photo);
    pairs = {
        {"PNG_8192x8192", lyingPng(8192, 8192), honestPng(8192, 8192, photo)},
        {"GIF_8192x8192", lyingGif(8192, 8192, 1), honestGif(8192, 8192, 1)},
        {"JPEG_8192x8192", lyingJpeg(*small, 8192, 8192, small->length()), jpeg8k},
        {"ProgressiveJPEG_8192x8192", lyingJpeg(*smallProgressive, 8192, 8192, smallProgressive->length()),
         progressive8k},
        // The first scans of a real file, its frame header claiming twice its size each way.
        {"TruncatedProgressiveJPEG_8192x8192", lyingJpeg(*honestJpeg(4096, 4096, true, photo), 8192, 8192, 60000),
         progressive8k},
        {"JPEG_12000x8000", lyingJpeg(*small, 12000, 8000, small->length()), honestJpeg(12000, 8000, false, photo)},
        {"GIF_136x700x700", lyingGif(700, 700, 136), honestGif(700, 700, 136)},
        {"GIF_2x5792x5792", lyingGif(5792, 5792, 2), honestGif(5792, 5792, 2)},
    };
  }
};

const ClaimSamples& claimSamples() {
  static ClaimSamples s;
  return s;
}

long statusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

// The resident memory `f` adds at its peak, in MB: the process's peak is reset first.
double peakMegabytes(const std::function<void()>& f) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKilobytes("VmRSS");
  f();
  return double(statusKilobytes("VmHWM") - before) / 1024;
}

// A picture made as the app makes one from downloaded bytes.
void BM_Claim(benchmark::State& state, size_t pair, bool lying) {
  const auto& p = claimSamples().pairs[pair];
  const Ref<fd::Data>& data = lying ? p.lying : p.honest;
  size_t pixels = 0;
  const double peak = peakMegabytes([&] {
    auto image = gfx::Image::imageWithData(data);
    pixels = image ? image->CGImage()->width() * image->CGImage()->height() *
                         std::max<size_t>(1, image->images().size())
                   : 0;
  });
  for (auto _ : state) {
    auto image = gfx::Image::imageWithData(data);
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["file_KB"] = double(data->length()) / 1024;
  state.counters["peak_MB"] = peak;
  state.counters["decoded_Mpx"] = double(pixels) / 1e6;
}

const int kClaimsRegistered = [] {
  const char* names[] = {"PNG_8192x8192", "GIF_8192x8192", "JPEG_8192x8192", "ProgressiveJPEG_8192x8192",
                         "TruncatedProgressiveJPEG_8192x8192", "JPEG_12000x8000", "GIF_136x700x700", "GIF_2x5792x5792"};
  for (size_t i = 0; i < std::size(names); ++i)
    for (bool lying : {true, false})
      benchmark::RegisterBenchmark((std::string("BM_Claim/") + names[i] + (lying ? "/lying" : "/honest")).c_str(),
                                   [i, lying](benchmark::State& s) { BM_Claim(s, i, lying); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(lying ? 20 : 3);
  return 0;
}();

}  // namespace

// The GIF sample is quantised by a library that runs OpenMP threads; by default they spin for
// a while after each job and steal the processor from whatever benchmark runs next. The
// policy is read when that runtime loads, so the program restarts itself with it set.
int main(int argc, char** argv) {
  if (!std::getenv("OMP_WAIT_POLICY")) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
