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

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include <fstream>
#include <functional>
#include <string>

#include "bench/ProcessStatus.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace {

using Pixels = std::vector<uint32_t>;

// A photo-like picture: smooth colour fields, some noise, a soft alpha edge.
Ref<gfx::BitmapImage> picture(uint32_t w, uint32_t h, bool alpha, uint32_t seed) {
  // Pixels are premultiplied ARGB words in row-major order, one per pixel; the size_t cast before
  // multiplying keeps w * h from wrapping in 32 bits.
  Pixels px(size_t(w) * h);
  uint32_t noise = 12345 + seed;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The noise state advances once per pixel in a fixed order, so a given seed yields the same
      // picture on every run.
      noise = noise * 1103515245u + 12345u;
      // Bits 16 to 19 of the state give 0..15, so n runs from -8 to 7 and is added to each channel
      // before clamping.
      int n = int((noise >> 16) & 15) - 8;
      auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
      uint32_t r = clamp(int(x * 255 / w) + n), g = clamp(int(y * 255 / h) + n), b = clamp(int(((x + y + seed * 9) / 3) % 256) + n);
      // Alpha ramps along the diagonal from 0 at the top-left corner: with w = 1024 the divisor is
      // 513, so x + y = 100 gives 100 * 255 / 513 = 49, and it saturates at 255. Opaque pictures
      // keep 255.
      uint32_t a = alpha ? std::min<uint32_t>(255, (x + y) * 255 / (w / 2 + 1)) : 255;
      // Premultiplies with rounding: c = 200 and a = 49 give (9800 + 127) / 255 = 38.
      auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
      px[size_t(y) * w + x] = (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
    }
  gfx::PixelFormat f;
  f.width = w;
  f.height = h;
  // Rows are packed tightly at 4 bytes per pixel, which is what pixelsOf later assumes when it
  // reads bitmaps back.
  f.bytesPerRow = size_t(w) * 4;
  f.colorSpace = gfx::ColorSpace::deviceRGB();
  return gfx::BitmapImage::createCopying(f, px.data());
}

// A negative quality passes no properties at all, so the destination uses its own settings; the
// PNG and GIF samples are encoded that way.
Ref<fd::Data> encode(const char* type, const std::vector<Ref<gfx::BitmapImage>>& images, double quality) {
  auto out = fd::MutableData::create();
  auto dest = gfx::ImageDestination::createWithData(out, type, images.size());
  auto props = quality < 0 ? nullptr
                           : fd::Dictionary::withStrings({{gfx::kCGImageDestinationLossyCompressionQuality, fd::box(quality)}});
  for (const auto& i : images) dest->addImage(i, props);
  // A failed encode aborts the program, since every benchmark below needs its sample.
  if (!dest->finalize()) std::abort();
  return fd::Data::create(out->vector());
}

// The JPEG is opaque and the PNG and WebP carry alpha, all at 1024x768; the GIF has eight 320x240
// frames, where odd frames have alpha and each frame has its own seed.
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

// The samples are encoded once, on first use, inside a benchmark's setup and before its timed
// loop, so that encoding cost never falls in a measurement.
const Samples& samples() {
  static Samples s;
  return s;
}

// Through image sources: every frame, uncached.
std::vector<Ref<gfx::BitmapImage>> viaSource(const Ref<fd::Data>& data) {
  // The same no-cache option goes to the source and to every image created from it.
  auto noCache = fd::Dictionary::withStrings({{gfx::kCGImageSourceShouldCache, fd::box(false)}});
  auto source = gfx::ImageSource::createWithData(data, noCache);
  std::vector<Ref<gfx::BitmapImage>> out;
  // One image per frame the source reports, so the GIF sample yields one image for each frame it
  // was encoded with.
  for (size_t i = 0; i < source->count(); ++i) out.push_back(source->createImageAtIndex(i, noCache));
  return out;
}

std::vector<Pixels> pixelsOf(const std::vector<Ref<gfx::BitmapImage>>& images) {
  std::vector<Pixels> out;
  for (const auto& image : images) {
    // Reads width * height consecutive words, so rows are taken to be packed without padding.
    auto* p = reinterpret_cast<const uint32_t*>(image->bytes());
    out.emplace_back(p, p + image->width() * image->height());
  }
  return out;
}

// One overload counts direct results and the other counts image-source results; run picks
// whichever matches its decoder's return type.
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

// Rounds c * a / 255 to the nearest integer without dividing: c = 200 and a = 49 give t = 9928, t
// >> 8 = 38, and (9928 + 38) >> 8 = 38, the same as picture's rounding.
inline uint32_t premul(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto m = [a](uint32_t c) { uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
  return (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

// The width and height out-parameters are filled but unused; the result is a single frame.
std::vector<Pixels> directJpeg(const fd::Data& d) {
  uint32_t w = 0, h = 0;
  return {testsupport::plainJpegDecode(d.bytes(), d.length(), 8, w, h)};
}

// A cursor over the Data that libpng pulls bytes through via pngRead.
struct PngReader {
  const fd::Data* d;
  size_t pos = 0;
};
void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // A request running past the end is reported to libpng as an error instead of being copied from
  // beyond the buffer.
  if (r->pos + n > r->d->length()) png_error(png, "short");
  std::memcpy(out, r->d->bytes() + r->pos, n);
  r->pos += n;
}

std::vector<Pixels> directPng(const fd::Data& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngReader reader{&d};
  png_set_read_fn(png, &reader, pngRead);
  // The header must be read before the transforms are set, and png_read_update_info must follow
  // them so that the width and row layout it reports reflect them.
  png_read_info(png, info);
  // Together these transforms turn every colour type into 8-bit R, G, B, A rows: palettes and
  // low-bit grey are expanded, 16-bit samples are stripped, grey becomes RGB, and an opaque alpha
  // byte is added where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // A single row buffer is reused for every row, while the output vector holds the whole picture.
  std::vector<uint8_t> row(size_t(w) * 4);
  Pixels px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + 4 * x;
      // Each RGBA byte quad becomes a premultiplied ARGB word, matching the image source's output
      // layout.
      px[size_t(y) * w + x] = premul(p[0], p[1], p[2], p[3]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return {std::move(px)};
}

// The header supplies the size, and the decoder then writes straight into the returned vector as
// external memory.
std::vector<Pixels> directWebP(const fd::Data& d) {
  int w = 0, h = 0;
  WebPGetInfo(d.bytes(), d.length(), &w, &h);
  Pixels px(size_t(w) * h);
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  // MODE_bgrA writes premultiplied bytes in B, G, R, A order, which read as 0xAARRGGBB words on a
  // little-endian host.
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(px.data());
  // Row stride is w * 4, so rows land packed, as the comparison with the image source expects.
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
  // Gives libgif no more than what remains: a short count near the end and 0 once the data is
  // exhausted.
  size_t take = std::min(size_t(n), r->d->length() - r->pos);
  std::memcpy(out, r->d->bytes() + r->pos, take);
  r->pos += take;
  return int(take);
}

std::vector<Pixels> directGif(const fd::Data& d) {
  GifReader reader{&d};
  int err = 0;
  // DGifSlurp reads every frame into SavedImages together with its extension blocks, so the loop
  // below works only on memory.
  GifFileType* gif = DGifOpen(&reader, gifRead, &err);
  DGifSlurp(gif);
  const uint32_t W = uint32_t(gif->SWidth), H = uint32_t(gif->SHeight);
  // The canvas covers the logical screen and starts fully transparent; saved keeps the canvas from
  // before a DISPOSE_PREVIOUS frame.
  Pixels canvas(size_t(W) * H, 0), saved;
  std::vector<Pixels> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    // Preset to no transparency and zeroed disposal before the frame's extension, if it has one,
    // is read into it.
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    // The snapshot is taken before drawing so the frame can be undone once it has been recorded.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
    // A frame's local colour map takes precedence over the global one.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    // Zero-filled, so any index at or beyond ColorCount maps to 0, which the drawing loop treats
    // as transparent.
    uint32_t palette[256] = {};
    for (int c = 0; c < map->ColorCount; ++c)
      palette[c] = 0xff000000u | uint32_t(map->Colors[c].Red) << 16 | uint32_t(map->Colors[c].Green) << 8 | map->Colors[c].Blue;
    // The transparent index becomes the word 0, so those pixels are skipped and the earlier canvas
    // shows through.
    if (gcb.TransparentColor >= 0) palette[gcb.TransparentColor] = 0;
    const GifImageDesc& r = im.ImageDesc;
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) {
        uint32_t c = palette[im.RasterBits[size_t(y) * r.Width + x]];
        // Skips transparent pixels and any that fall off the logical screen: a frame at Left = 300
        // and 40 wide on a 320-wide screen draws only its first 20 columns.
        if (c && uint32_t(r.Top + y) < H && uint32_t(r.Left + x) < W) canvas[size_t(r.Top + y) * W + r.Left + x] = c;
      }
    // The frame's output is the canvas after drawing and before disposal.
    frames.push_back(canvas);
    // Disposal is applied after recording, so it only affects what the next frame draws over:
    // background clears the frame's rectangle to transparent, and previous restores the snapshot.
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
  // Vector equality compares frame count, frame sizes and every pixel word.
  if (a != b) {
    std::fprintf(stderr, "%s: image source and direct decoding differ\n", what);
    std::abort();
  }
}

// The decoder runs once per iteration; pixels keeps the count from the last iteration, so items
// processed equals iterations times pixels per decode.
template <class F> void run(benchmark::State& state, const Ref<fd::Data>& data, F decode) {
  size_t pixels = 0;
  for (auto _ : state) {
    auto frames = decode(data);
    // Taking the frames' address through DoNotOptimize keeps the decode from being discarded as
    // unused.
    benchmark::DoNotOptimize(frames.data());
    pixels = pixelCount(frames);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * pixels));
}

// Each format gets two benchmarks. Only the ImageSource variant runs checkSame, before its timed
// loop, so a filter that selects only the Direct variant runs it unchecked.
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

// Four formats, each with two registrations, make eight benchmarks.
KD_IMAGE_BENCH(JPEG, jpeg, directJpeg)
KD_IMAGE_BENCH(PNG, png, directPng)
KD_IMAGE_BENCH(WebP, webp, directWebP)
KD_IMAGE_BENCH(GIF, gif, directGif)


// Files that claim more than they hold, and honest ones of the same declared size.

using PixelAt = std::function<uint32_t(uint32_t x, uint32_t y)>;  // 0xRRGGBB

// Written row by row: no picture of that size is ever held.
Ref<fd::Data> honestPng(uint32_t w, uint32_t h, const PixelAt& at) {
  // Written without alpha at compression level 1.
  return fd::Data::create(testsupport::writePngRows(w, h, at, {.alpha = false, .level = 1}));
}

// Encoded at quality 85.
Ref<fd::Data> honestJpeg(uint32_t w, uint32_t h, bool progressive, const PixelAt& at) {
  return fd::Data::create(testsupport::writeJpeg(w, h, progressive, 85, at));
}

Ref<fd::Data> lyingPng(uint32_t w, uint32_t h) { return fd::Data::create(testsupport::lyingPng(w, h)); }
Ref<fd::Data> lyingGif(uint16_t w, uint16_t h, int frames) { return fd::Data::create(testsupport::lyingGif(w, h, frames)); }

// `honest` with its frame header claiming `w` x `h`, cut `scanBytes` after its first scan's header.
Ref<fd::Data> lyingJpeg(const fd::Data& honest, uint16_t w, uint16_t h, size_t scanBytes = SIZE_MAX) {
  return fd::Data::create(testsupport::lyingJpeg(honest.vector(), w, h, scanBytes));
}

// libgif's write callback: appends every byte to the vector held in UserData and reports all n as
// written.
int gifAppend(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// `frames` frames of `w` x `h` over 16 colours, each frame's pattern shifted.
Ref<fd::Data> honestGif(uint16_t w, uint16_t h, int frames) {
  // out is passed as UserData, so the encoded file grows inside it through gifAppend.
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gifAppend, &err);
  GifColorType colors[16];
  // A 16-colour table, declared with 4-bit colour resolution and background index 0.
  for (int i = 0; i < 16; ++i) colors[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)};
  ColorMapObject* map = GifMakeMapObject(16, colors);
  // Requests the GIF89 version, which the per-frame graphics control extensions require.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 4, 0, map);
  std::vector<GifPixelType> line(w);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = 4;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    // Each frame gets a control block with delay 4 and no transparency, serialised to its 4-byte
    // extension form.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    // Every frame covers the whole screen from 0,0, is not interlaced and has no local map.
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      // The index steps every 64 pixels along each axis, shifts 8 pixels per frame and wraps at
      // 16: x = 100, y = 130, f = 2 gives 116 / 64 + 130 / 64 = 1 + 2 = 3.
      for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType(((x + f * 8) / 64 + y / 64) & 15);
      // The line buffer is reused, so no full frame is ever held.
      EGifPutLine(gif, line.data(), w);
    }
  }
  EGifCloseFile(gif, &err);
  // The colour map is freed only after the file has been closed.
  GifFreeMapObject(map);
  return fd::Data::create(std::move(out));
}

uint32_t photo(uint32_t x, uint32_t y) {
  // Red and green step every 8 pixels and wrap at 256; the top 3 bits of the hash n add 0..7 to
  // blue.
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
    // The two 8192x8192 honest JPEGs are built once and shared by several pairs.
    auto jpeg8k = honestJpeg(8192, 8192, false, photo), progressive8k = honestJpeg(8192, 8192, true, photo);
    // Whole small files (every table, a scan of 16x16) whose frame header claims the size.
    auto small = honestJpeg(16, 16, false, photo), smallProgressive = honestJpeg(16, 16, true, photo);
    // The order must match the names in kClaimsRegistered, because BM_Claim selects a pair by
    // index.
    pairs = {
        {"PNG_8192x8192", lyingPng(8192, 8192), honestPng(8192, 8192, photo)},
        {"GIF_8192x8192", lyingGif(8192, 8192, 1), honestGif(8192, 8192, 1)},
        {"JPEG_8192x8192", lyingJpeg(*small, 8192, 8192), jpeg8k},
        {"ProgressiveJPEG_8192x8192", lyingJpeg(*smallProgressive, 8192, 8192), progressive8k},
        // The first scans of a real file, its frame header claiming twice its size each way.
        {"TruncatedProgressiveJPEG_8192x8192", lyingJpeg(*honestJpeg(4096, 4096, true, photo), 8192, 8192, 60000),
         progressive8k},
        {"JPEG_12000x8000", lyingJpeg(*small, 12000, 8000), honestJpeg(12000, 8000, false, photo)},
        {"GIF_136x700x700", lyingGif(700, 700, 136), honestGif(700, 700, 136)},
        {"GIF_2x5792x5792", lyingGif(5792, 5792, 2), honestGif(5792, 5792, 2)},
    };
  }
};

// Built on first use, which happens inside BM_Claim's setup.
const ClaimSamples& claimSamples() {
  static ClaimSamples s;
  return s;
}

// The resident memory `f` adds at its peak, in MB: the process's peak is reset first.
double peakMegabytes(const std::function<void()>& f) {
  // malloc_trim(0) returns free heap to the system, and writing 5 to clear_refs resets VmHWM to
  // the current resident size. The result is the new peak minus the prior resident size: 200 MB
  // before and a 456 MB peak give 256.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = bench::statusKilobytes("VmRSS");
  f();
  return double(bench::statusKilobytes("VmHWM") - before) / 1024;
}

// A picture made as the app makes one from downloaded bytes.
void BM_Claim(benchmark::State& state, size_t pair, bool lying) {
  // The first call builds every sample here, before the peak measurement starts, so building them
  // never counts toward any peak.
  const auto& p = claimSamples().pairs[pair];
  const Ref<fd::Data>& data = lying ? p.lying : p.honest;
  size_t pixels = 0;
  const double peak = peakMegabytes([&] {
    auto image = gfx::Image::imageWithData(data);
    // Decoded pixels are the first image's size times the frame count (at least 1); a failed
    // decode counts as 0.
    pixels = image ? image->CGImage()->width() * image->CGImage()->height() *
                         std::max<size_t>(1, image->images().size())
                   : 0;
  });
  // Time is measured separately from memory; lying files run 20 iterations and honest ones 3.
  for (auto _ : state) {
    auto image = gfx::Image::imageWithData(data);
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["file_KB"] = double(data->length()) / 1024;
  state.counters["peak_MB"] = peak;
  state.counters["decoded_Mpx"] = double(pixels) / 1e6;
}

// Registered during static initialisation, before main calls benchmark::Initialize.
const int kClaimsRegistered = [] {
  const char* names[] = {"PNG_8192x8192", "GIF_8192x8192", "JPEG_8192x8192", "ProgressiveJPEG_8192x8192",
                         "TruncatedProgressiveJPEG_8192x8192", "JPEG_12000x8000", "GIF_136x700x700", "GIF_2x5792x5792"};
  // Each sample is registered twice, the lying file first and then the honest one.
  for (size_t i = 0; i < std::size(names); ++i)
    for (bool lying : {true, false})
      benchmark::RegisterBenchmark((std::string("BM_Claim/") + names[i] + (lying ? "/lying" : "/honest")).c_str(),
                                   [i, lying](benchmark::State& s) { BM_Claim(s, i, lying); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(lying ? 20 : 3);
  return 0;
}();


// Photos decoded for display as the first pipeline decodes them (within the display budget,
// the codec scaling by eighths) beside djpeg decoding the same file at the same scale, the
// two alternating in one run so that the machine's load falls on both alike.

struct DisplaySample {
  Ref<fd::Data> data;
  std::string path;  // the same bytes, for djpeg
  std::string scale;  // the scale our decoder chose, as djpeg takes it ("3/8")
  // Removes the temporary JPEG when the static map is destroyed at exit, ignoring any error.
  ~DisplaySample() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

// The first pipeline's decode of a still.
Ref<gfx::BitmapImage> displayDecode(const Ref<fd::Data>& data) {
  // A scale of 1 within the display pixel budget.
  auto image = gfx::Image::imageWithData(data, 1, gfx::kDisplayPixelBudget);
  return image ? image->CGImage() : nullptr;
}

// djpeg's output as native ARGB words; empty when it cannot run.
Pixels djpegPixels(const std::string& path, const std::string& scale, uint32_t& w, uint32_t& h) {
  const std::string out = path + ".ppm";
  const std::string command = "djpeg -scale " + scale + " -pnm -outfile " + out + " " + path;
  // A non-zero status, including a shell unable to find djpeg, yields an empty result, which the
  // caller treats as nothing to compare.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  std::filesystem::remove(out);
  // Only 8-bit P6 output is accepted, and a short read also yields an empty result.
  if (magic != "P6" || max != 255 || !in) return {};
  Pixels px(size_t(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xff000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return px;
}

const DisplaySample& displaySample(uint32_t w, uint32_t h) {
  static std::map<std::pair<uint32_t, uint32_t>, DisplaySample> samples;
  // operator[] default-constructs a missing entry, and an entry that already holds data is
  // returned as it is.
  auto& s = samples[{w, h}];
  if (s.data) return s;
  s.data = honestJpeg(w, h, false, photo);
  s.path = (std::filesystem::temp_directory_path() / ("kd-display-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                                                       std::to_string(getpid()) + ".jpg"))
               .string();
  std::ofstream(s.path, std::ios::binary).write(reinterpret_cast<const char*>(s.data->bytes()), std::streamsize(s.data->length()));
  auto ours = displayDecode(s.data);
  if (!ours) std::abort();
  // The scale is our width in eighths of the source width, rounded down: 2250 pixels wide from
  // 6000 gives 2250 * 8 / 6000 = 3, so "3/8".
  s.scale = std::to_string(ours->width() * 8 / w) + "/8";
  // Both sides must give the same picture before anything is timed.
  uint32_t dw = 0, dh = 0;
  const Pixels theirs = djpegPixels(s.path, s.scale, dw, dh);
  // When djpeg cannot run, the comparison is skipped; otherwise both size and every pixel must
  // match.
  if (!theirs.empty() && (dw != ours->width() || dh != ours->height() || pixelsOf({ours})[0] != theirs)) {
    std::fprintf(stderr, "display decode of %ux%u and djpeg -scale %s differ\n", w, h, s.scale.c_str());
    std::abort();
  }
  return s;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Wall time of djpeg decoding `path` at `scale` to nothing, the process started and ended.
double djpegSeconds(const std::string& path, const std::string& scale) {
  // djpeg writes its output to /dev/null, so only decoding and process start-up are timed;
  // posix_spawnp looks djpeg up in PATH.
  const char* argv[] = {"djpeg", "-scale", scale.c_str(), "-outfile", "/dev/null", path.c_str(), nullptr};
  const auto t = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A spawn failure, a non-zero exit or death by a signal returns -1, which the benchmark treats
  // as djpeg being unavailable.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secondsSince(t) : -1;
}

// Ratios printed after the run, by sample name.
std::map<std::string, std::pair<double, double>>& displayTimes() {
  // main reads this map after all benchmarks have run.
  static std::map<std::string, std::pair<double, double>> times;
  return times;
}

void BM_DisplayJPEG(benchmark::State& state, uint32_t w, uint32_t h) {
  const DisplaySample& s = displaySample(w, h);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    // Alternating which goes first, so neither always follows the other's cache traffic.
    const bool oursFirst = ours.size() % 2 == 0;
    double mine = 0, djpeg = 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == oursFirst) {
        const auto t = std::chrono::steady_clock::now();
        auto bitmap = displayDecode(s.data);
        benchmark::DoNotOptimize(bitmap.get());
        mine = secondsSince(t);
      } else {
        djpeg = djpegSeconds(s.path, s.scale);
      }
    }
    // Ends the benchmark with an error; the failing iteration is not recorded.
    if (djpeg < 0) {
      state.SkipWithError("djpeg cannot be run");
      break;
    }
    ours.push_back(mine);
    theirs.push_back(djpeg);
    // With manual time, only our decode counts toward the reported time.
    state.SetIterationTime(mine);
  }
  if (ours.empty()) return;
  // Sorts a copy and takes the upper middle element: with 21 iterations that is index 10.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double a = median(ours), b = median(theirs);
  state.counters["ours_ms"] = a * 1000;
  state.counters["djpeg_ms"] = b * 1000;
  // A ratio below 1 means our decode was faster than djpeg.
  state.counters["ratio"] = a / b;
  state.SetLabel("djpeg -scale " + s.scale);
  // The key reads like "6000x4000 at 3/8".
  displayTimes()[std::to_string(w) + "x" + std::to_string(h) + " at " + s.scale] = {a, b};
}

const int kDisplayRegistered = [] {
  // Two sizes, each run for 21 iterations with manual timing.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{6000, 4000}, {12000, 8000}})
    benchmark::RegisterBenchmark(("BM_DisplayJPEG/" + std::to_string(w) + "x" + std::to_string(h)).c_str(),
                                 [w, h](benchmark::State& s) { BM_DisplayJPEG(s, w, h); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(21);
  return 0;
}();

}  // namespace

// The GIF sample is quantised by a library that runs OpenMP threads; by default they spin for
// a while after each job and steal the processor from whatever benchmark runs next. The
// policy is read when that runtime loads, so the program restarts itself with it set.
int main(int argc, char** argv) {
  // The first start sets the policy and re-executes itself with the same arguments, so the
  // variable is already set when the runtime loads; the new process skips this branch.
  if (!std::getenv("OMP_WAIT_POLICY")) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Once all benchmarks have finished, the display ratios are printed, one line per sample.
  for (const auto& [name, t] : displayTimes())
    std::printf("display decode / djpeg = %.2f (%s: %.1f ms / %.1f ms, medians)\n", t.first / t.second, name.c_str(),
                t.first * 1000, t.second * 1000);
  benchmark::Shutdown();
  return 0;
}
