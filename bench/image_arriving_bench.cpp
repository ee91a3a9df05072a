// A 40.4 MB interlaced 4800x3600 photo arriving at an incremental image source in pieces of
// 64 KB and of 1 MB, a partial picture made after every piece and kept until the next replaces
// it (as a view showing it keeps it), at the still budget (2^24 pixels) and the display budget
// (2^22): the time inside the update calls and inside the partial pictures, and the peak
// memory. Large GIFs arrive the same way, in 64 KB pieces at 2^22 and 1 MB pieces at 2^24: a
// 2000x2000 one in smooth fields, one of noise (which LZW hardly shrinks), and 60 frames of
// 800x600; and a dithered photo of 3000x2000 (1.3 MB) in 64 KB pieces at 2^22, which reduces
// it, and one of 2000x2000, which 2^22 leaves at its own size, each in order and interlaced. The caller fills a buffer and hands over a copy of everything so far at each piece,
// let go right after the update (as the web-image pipelines did), or the buffer itself (as they
// do now); making the copy or filling the buffer is the caller's work, not timed. The file is
// read in one block of its size: reading it in growing blocks left the allocator keeping freed
// memory on its heap, which the runs' peaks then counted unevenly.
//
// Each run is a process of its own, so that its peak is its own. With --baseline=NAME=DIR (the
// folder of another build's platform libraries, e.g. build/release/platform of an older
// commit; as many as wanted) every run is made again loading those libraries, the builds
// taking turns, and the partial pictures of each are compared through a digest of their pixels.
//
//   image_arriving_bench [--baseline=NAME=DIR ...] [--rounds=N] [--only=png|gif|dithered]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <gif_lib.h>
#include <map>
#include <string>
#include <vector>

#include "bench/ChildProgram.h"
#include "bench/ProcessStatus.h"
#include "bench/RatioReporter.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageSource.h"
#include "tests/support/PngRows.h"

namespace {

constexpr uint32_t kWidth = 4800, kHeight = 3600;

// Smooth fields with grain of up to 50 levels, which deflate keeps as it keeps a photo's: the
// file is 40.4 MB.
uint32_t photo(uint32_t x, uint32_t y) {
  uint32_t n = (x * 2654435761u) ^ (y * 2246822519u);
  n ^= n >> 15;
  n *= 0x2c1b3c6du;
  n ^= n >> 12;
  auto channel = [&](uint32_t base, int shift) { return std::min<uint32_t>(255, base + ((n >> shift) & 0xff) * 50 / 256); };
  const uint32_t r = channel(x * 190 / kWidth, 0), g = channel(y * 190 / kHeight, 8),
                 b = channel(((x + 2 * y) / 24) % 190, 16);
  return 0xff000000u | r << 16 | g << 8 | b;
}

// A GIF's pixels: an index of its 256 colours.
using GifPixels = uint8_t (*)(uint32_t x, uint32_t y, uint32_t frame);

// Smooth fields: runs LZW codes grow long on.
uint8_t smoothGif(uint32_t x, uint32_t y, uint32_t frame) { return uint8_t((x / 8 + y / 8 + frame * 3) % 256); }

// Every pixel its own: LZW's codes stay short and the file near a byte a pixel.
uint8_t noisyGif(uint32_t x, uint32_t y, uint32_t frame) {
  uint32_t n = (x * 2654435761u) ^ (y * 2246822519u) ^ (frame * 3266489917u);
  n ^= n >> 15;
  n *= 0x2c1b3c6du;
  n ^= n >> 12;
  return uint8_t(n);
}

// A frame of an animation: fields moving from frame to frame with grain of 4 levels.
uint8_t movingGif(uint32_t x, uint32_t y, uint32_t frame) {
  return uint8_t(((x + frame * 7) / 16 + (y / 16)) * 4 % 256 + (noisyGif(x, y, frame) & 3));
}

// A photo in 256 colours (8 levels of red and green, 4 of blue), as a photo saved as a GIF is:
// smooth light and a bright patch, Floyd-Steinberg dithered at half strength (as the encoders
// of photos to GIF dither), which leaves the file near a fifth of a byte a pixel.
std::vector<uint8_t> ditheredPhoto(uint32_t width, uint32_t height) {
  auto light = [&](uint32_t x, uint32_t y, int rgb[3]) {
    const double u = double(x) / width, v = double(y) / height, dx = u - 0.6, dy = v - 0.45;
    const double patch = std::max(0.0, 0.2 - std::sqrt(dx * dx + dy * dy)) / 0.2;
    rgb[0] = int(40 + 170 * u + 30 * std::sin(v * 7.0) + 60 * patch);
    rgb[1] = int(60 + 120 * v + 40 * std::sin(u * 5.0 + v * 3.0) + 30 * patch);
    rgb[2] = int(200 - 150 * v + 25 * std::cos(u * 11.0));
  };
  static const int kLevels[3] = {8, 8, 4};
  std::vector<uint8_t> indexes(size_t(width) * height);
  // The error carried to this row and the next, three channels a column with one spare each side.
  std::vector<int> here(3 * (size_t(width) + 2)), below(here.size());
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(below.begin(), below.end(), 0);
    for (uint32_t x = 0; x < width; ++x) {
      int rgb[3], level[3];
      light(x, y, rgb);
      for (int k = 0; k < 3; ++k) {
        const int n = kLevels[k], wanted = std::clamp(rgb[k] + here[3 * (x + 1) + k] / 32, 0, 255);
        level[k] = std::clamp((wanted * (n - 1) + 127) / 255, 0, n - 1);
        const int error = wanted - level[k] * 255 / (n - 1);
        here[3 * (x + 2) + k] += error * 7;
        below[3 * x + k] += error * 3;
        below[3 * (x + 1) + k] += error * 5;
        below[3 * (x + 2) + k] += error;
      }
      indexes[size_t(y) * width + x] = uint8_t(level[0] << 5 | level[1] << 2 | level[2]);
    }
    std::swap(here, below);
  }
  return indexes;
}

int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// The colours of the made-up GIFs.
std::vector<GifColorType> gradientColours() {
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t((i * 5) & 0xff)};
  return colours;
}

// The levels the dithered photo's indexes stand for: red in the top three bits, green in the
// next three, blue in the last two.
std::vector<GifColorType> photoColours() {
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = {uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3)};
  return colours;
}

// `frames` images of `width` x `height` filling the screen, each shown for 0.1 s; `row` writes
// row y of a frame's indexes. An interlaced image's rows go in the order of its passes.
using GifRows = std::function<void(uint32_t y, uint32_t frame, GifPixelType* line)>;
std::vector<uint8_t> gifFile(uint16_t width, uint16_t height, uint32_t frames, const std::vector<GifColorType>& colours,
                             bool interlaced, const GifRows& row) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  if (!gif) return {};
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
  std::vector<uint32_t> order;
  static const uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (uint32_t y = interlaced ? kStart[pass] : 0; y < height; y += interlaced ? kStep[pass] : 1) order.push_back(y);
  std::vector<GifPixelType> line(width);
  for (uint32_t f = 0; ok && f < frames; ++f) {
    if (frames > 1) {
      GraphicsControlBlock control{};
      control.DelayTime = 10;
      control.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType extension[4];
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension) !=
           GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) != GIF_ERROR;
    for (size_t i = 0; ok && i < order.size(); ++i) {
      row(order[i], f, line.data());
      ok = EGifPutLine(gif, line.data(), width) != GIF_ERROR;
    }
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  return ok ? out : std::vector<uint8_t>();
}

std::vector<uint8_t> gifFile(uint16_t width, uint16_t height, uint32_t frames, GifPixels pixels) {
  return gifFile(width, height, frames, gradientColours(), false, [&](uint32_t y, uint32_t f, GifPixelType* line) {
    for (uint32_t x = 0; x < width; ++x) line[x] = pixels(x, y, f);
  });
}

std::vector<uint8_t> photoGif(uint16_t width, uint16_t height, bool interlaced) {
  const std::vector<uint8_t> indexes = ditheredPhoto(width, height);
  return gifFile(width, height, 1, photoColours(), interlaced, [&](uint32_t y, uint32_t, GifPixelType* line) {
    std::copy_n(indexes.data() + size_t(y) * width, width, line);
  });
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds every fourth row of a partial picture to `digest`: enough to tell two builds' pictures
// apart, at a fraction of the cost of the pictures themselves.
void addToDigest(uint64_t& digest, const gfx::BitmapImage& image) {
  digest = (digest ^ image.width()) * 0x100000001b3ull;
  digest = (digest ^ image.height()) * 0x100000001b3ull;
  for (size_t y = 0; y < image.height(); y += 4) {
    const auto* words = reinterpret_cast<const uint64_t*>(image.bytes() + y * image.bytesPerRow());
    for (size_t i = 0; i < image.width() / 2; ++i) digest = (digest ^ words[i]) * 0x100000001b3ull;
  }
}

enum class Handover { Copy, Buffer };

// One run, in this process: the file at `path` fed in pieces of `piece` bytes at `budget`
// pixels. Prints the wall and thread CPU seconds inside the updates and inside the partial
// pictures, the peak memory in MB, the updates and the digest.
int runOnce(const char* path, size_t piece, uint64_t budget, Handover handover) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> file(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  if (file.empty() || !in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()))) return 1;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  const long before = bench::statusKilobytes("VmRSS");
  double inUpdates = 0, inPartials = 0, cpuUpdates = 0, cpuPartials = 0;
  uint64_t digest = 0xcbf29ce484222325ull;
  size_t updates = 0;
  {
    auto source = gfx::ImageSource::createIncremental();
    source->setPixelBudget(budget);
    auto buffer = fd::MutableData::create();
    Ref<gfx::BitmapImage> shown;
    for (size_t n = std::min(piece, file.size());; n = std::min(n + piece, file.size())) {
      const bool last = n == file.size();
      buffer->appendBytes(file.data() + buffer->length(), n - buffer->length());
      Ref<fd::Data> received = buffer;
      if (handover == Handover::Copy) received = fd::Data::create(buffer->bytes(), buffer->length());
      const double c0 = threadSeconds(), t0 = wallSeconds();
      source->updateData(received, last);
      const double c1 = threadSeconds(), t1 = wallSeconds();
      received.reset();  // a copy goes at once
      const double c2 = threadSeconds(), t2 = wallSeconds();
      Ref<gfx::BitmapImage> image = source->createImageAtIndex(0);
      const double c3 = threadSeconds(), t3 = wallSeconds();
      inUpdates += t1 - t0;
      inPartials += t3 - t2;
      cpuUpdates += c1 - c0;
      cpuPartials += c3 - c2;
      ++updates;
      if (image) addToDigest(digest, *image);
      shown = std::move(image);  // the previous one goes only now, as a view replaces its picture
      if (last) break;
    }
  }
  const double peak = double(bench::statusKilobytes("VmHWM") - before) / 1024;
  std::printf("%.4f %.4f %.4f %.4f %.1f %zu %016llx\n", inUpdates, inPartials, cpuUpdates, cpuPartials, peak, updates,
              static_cast<unsigned long long>(digest));
  return 0;
}

struct Result {
  double updates = 0, partials = 0, cpuUpdates = 0, cpuPartials = 0, peak = 0;
  size_t count = 0;
  std::string digest;
};

// Runs this program as a child with `--run`, loading the libraries in `libraries` when given.
bool runChild(const std::string& libraries, const std::string& path, size_t piece, uint64_t budget,
              Handover handover, Result& out) {
  const bench::RunOutcome run = bench::runToTheEnd({"/proc/self/exe", "--run", path, std::to_string(piece), std::to_string(budget),
                                      handover == Handover::Copy ? "copy" : "buffer"},
                                     libraries);
  if (!run.exitedWithZero) return false;
  char digest[32] = {};
  if (std::sscanf(run.output.c_str(), "%lf %lf %lf %lf %lf %zu %31s", &out.updates, &out.partials, &out.cpuUpdates,
                  &out.cpuPartials, &out.peak, &out.count, digest) != 7)
    return false;
  out.digest = digest;
  return true;
}

// The files fed: the photo, then the GIFs.
enum File : size_t {
  kPng, kSmoothGif, kNoisyGif, kAnimatedGif, kPhotoGif, kInterlacedPhotoGif, kSquarePhotoGif, kInterlacedSquarePhotoGif, kFiles
};
const char* const kFileNames[] = {"interlaced PNG 4800x3600", "GIF 2000x2000, smooth", "GIF 2000x2000, noise",
                                  "GIF 60 frames of 800x600", "GIF 3000x2000, dithered photo",
                                  "GIF 3000x2000, dithered photo, interlaced", "GIF 2000x2000, dithered photo",
                                  "GIF 2000x2000, dithered photo, interlaced"};

struct Config {
  File file;
  size_t piece;
  uint64_t budget;
  Handover handover;
  const char* name;
};

const Config kConfigs[] = {
    {kPng, 64 << 10, uint64_t(1) << 24, Handover::Copy, "copies, 64 KB, 2^24"},
    {kPng, 1 << 20, uint64_t(1) << 24, Handover::Copy, "copies, 1 MB, 2^24"},
    {kPng, 64 << 10, uint64_t(1) << 22, Handover::Copy, "copies, 64 KB, 2^22"},
    {kPng, 1 << 20, uint64_t(1) << 22, Handover::Copy, "copies, 1 MB, 2^22"},
    {kPng, 64 << 10, uint64_t(1) << 24, Handover::Buffer, "buffer, 64 KB, 2^24"},
    {kPng, 1 << 20, uint64_t(1) << 24, Handover::Buffer, "buffer, 1 MB, 2^24"},
    {kPng, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "buffer, 64 KB, 2^22"},
    {kPng, 1 << 20, uint64_t(1) << 22, Handover::Buffer, "buffer, 1 MB, 2^22"},
    {kSmoothGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "smooth copies 64K 2^22"},
    {kSmoothGif, 1 << 20, uint64_t(1) << 24, Handover::Copy, "smooth copies 1M 2^24"},
    {kSmoothGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "smooth buffer 64K 2^22"},
    {kSmoothGif, 1 << 20, uint64_t(1) << 24, Handover::Buffer, "smooth buffer 1M 2^24"},
    {kNoisyGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "noise copies 64K 2^22"},
    {kNoisyGif, 1 << 20, uint64_t(1) << 24, Handover::Copy, "noise copies 1M 2^24"},
    {kNoisyGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "noise buffer 64K 2^22"},
    {kNoisyGif, 1 << 20, uint64_t(1) << 24, Handover::Buffer, "noise buffer 1M 2^24"},
    {kAnimatedGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "60 fr copies 64K 2^22"},
    {kAnimatedGif, 1 << 20, uint64_t(1) << 24, Handover::Copy, "60 fr copies 1M 2^24"},
    {kAnimatedGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "60 fr buffer 64K 2^22"},
    {kAnimatedGif, 1 << 20, uint64_t(1) << 24, Handover::Buffer, "60 fr buffer 1M 2^24"},
    // Reduced to 2^22 as they arrive, and at its own size.
    {kPhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "photo copies 64K 2^22"},
    {kPhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "photo buffer 64K 2^22"},
    {kInterlacedPhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "interl. copies 64K 2^22"},
    {kInterlacedPhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "interl. buffer 64K 2^22"},
    {kSquarePhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "photo 2000 copies 64K"},
    {kSquarePhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "photo 2000 buffer 64K"},
    {kInterlacedSquarePhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Copy, "int. 2000 copies 64K"},
    {kInterlacedSquarePhotoGif, 64 << 10, uint64_t(1) << 22, Handover::Buffer, "int. 2000 buffer 64K"},
};

// The configuration feeding the same file in the same pieces at the same budget, handed over
// as `handover`.
size_t counterpart(size_t c, Handover handover) {
  for (size_t i = 0; i < std::size(kConfigs); ++i)
    if (kConfigs[i].file == kConfigs[c].file && kConfigs[i].piece == kConfigs[c].piece &&
        kConfigs[i].budget == kConfigs[c].budget && kConfigs[i].handover == handover)
      return i;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--run") == 0)
    return runOnce(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                   std::strcmp(argv[5], "copy") == 0 ? Handover::Copy : Handover::Buffer);
  // The builds: this one, then the baselines, each a name and the folder of its libraries.
  std::vector<std::pair<std::string, std::string>> sides = {{"this", ""}};
  int rounds = 3;
  char only = 0;  // 'p': the photo alone, 'g': the GIFs alone, 'd': the dithered photo GIFs alone
  auto wanted = [&](File f) {
    if (only == 'd') return f >= kPhotoGif;
    return only == 0 || (only == 'p') == (f == kPng);
  };
  for (int i = 1; i < argc; ++i) {
    const char* named = std::strncmp(argv[i], "--baseline=", 11) == 0 ? std::strchr(argv[i] + 11, '=') : nullptr;
    if (named && named > argv[i] + 11 && named[1]) {
      sides.emplace_back(std::string(argv[i] + 11, size_t(named - (argv[i] + 11))), named + 1);
    } else if (std::strcmp(argv[i], "--only=png") == 0 || std::strcmp(argv[i], "--only=gif") == 0 ||
               std::strcmp(argv[i], "--only=dithered") == 0) {
      only = argv[i][7];
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr, "usage: %s [--baseline=NAME=DIR ...] [--rounds=N] [--only=png|gif|dithered]\n", argv[0]);
      return 2;
    }
  }
  // The files, each in a file of its own.
  std::vector<std::string> paths;
  auto cleanUp = [&] {
    for (const std::string& p : paths) std::remove(p.c_str());
  };
  for (size_t f = 0; f < kFiles; ++f) {
    if (!wanted(File(f))) {
      paths.emplace_back();
      continue;
    }
    char path[] = "/tmp/image-arriving-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return cleanUp(), 1;
    close(fd);
    paths.emplace_back(path);
    const std::vector<uint8_t> bytes =
        f == kPng          ? testsupport::writePngRows(kWidth, kHeight, photo, {.alpha = false, .interlaced = true})
        : f == kSmoothGif  ? gifFile(2000, 2000, 1, smoothGif)
        : f == kNoisyGif   ? gifFile(2000, 2000, 1, noisyGif)
        : f == kAnimatedGif ? gifFile(800, 600, 60, movingGif)
        : f == kPhotoGif   ? photoGif(3000, 2000, false)
        : f == kInterlacedPhotoGif ? photoGif(3000, 2000, true)
        : f == kSquarePhotoGif     ? photoGif(2000, 2000, false)
                                   : photoGif(2000, 2000, true);
    if (bytes.empty()) return cleanUp(), 1;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%s: %.1f MB\n", kFileNames[f], double(bytes.size()) / 1e6);
  }
  // Samples by configuration and side; the sides take turns, in reverse order every other round.
  std::map<std::pair<size_t, size_t>, std::vector<Result>> results;
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round)
    for (size_t c = 0; c < std::size(kConfigs) && !failed; ++c)
      for (size_t s = 0; s < sides.size() && wanted(kConfigs[c].file); ++s) {
        const size_t side = round % 2 ? sides.size() - 1 - s : s;
        Result r;
        if (!runChild(sides[side].second, paths[kConfigs[c].file], kConfigs[c].piece, kConfigs[c].budget, kConfigs[c].handover, r)) {
          std::fprintf(stderr, "run failed: %s, %s\n", kConfigs[c].name, sides[side].first.c_str());
          failed = true;
          break;
        }
        std::fprintf(stderr, "round %d, %s, %s: %.2f s, peak %.0f MB\n", round + 1, kConfigs[c].name,
                     sides[side].first.c_str(), r.updates + r.partials, r.peak);
        results[{c, side}].push_back(r);
      }
  cleanUp();
  if (failed) return 1;
  auto medianOf = [](const std::vector<Result>& rs, auto field) {
    std::vector<double> v;
    for (const Result& r : rs) v.push_back(field(r));
    return bench::median(v);
  };
  auto wall = [](const Result& r) { return r.updates + r.partials; };
  auto cpu = [](const Result& r) { return r.cpuUpdates + r.cpuPartials; };
  std::printf("medians of %d rounds: seconds inside the update calls and the partial pictures (wall clock), both\n"
              "together in the thread's CPU time, and the resident memory the run added at its highest\n",
              rounds);
  std::printf("%-23s %-9s %7s %9s %10s %8s %8s %8s\n", "", "build", "updates", "update_s", "partial_s", "wall_s",
              "cpu_s", "peak_MB");
  for (size_t c = 0; c < std::size(kConfigs); ++c)
    for (size_t side = 0; side < sides.size() && wanted(kConfigs[c].file); ++side) {
      const auto& rs = results[{c, side}];
      if (c > 0 && side == 0 && kConfigs[c].file != kConfigs[c - 1].file) std::printf("%s\n", kFileNames[kConfigs[c].file]);
      std::printf("%-23s %-9s %7zu %9.2f %10.2f %8.2f %8.2f %8.0f\n", kConfigs[c].name, sides[side].first.c_str(),
                  rs[0].count, medianOf(rs, [](const Result& r) { return r.updates; }),
                  medianOf(rs, [](const Result& r) { return r.partials; }), medianOf(rs, wall), medianOf(rs, cpu),
                  medianOf(rs, [](const Result& r) { return r.peak; }));
    }
  auto budgetBits = [](const Config& c) { return c.budget == (uint64_t(1) << 24) ? 24 : 22; };
  auto handed = [](const Config& c) { return c.handover == Handover::Copy ? "copies" : "buffer"; };
  // The photo's configurations come in pairs: 64 KB pieces, then 1 MB pieces.
  for (size_t side = 0; side < sides.size() && wanted(kPng); ++side)
    for (size_t c = 0; c + 1 < std::size(kConfigs) && kConfigs[c].file == kPng; c += 2)
      std::printf("%-9s %s, 2^%d: 64 KB pieces / 1 MB pieces = %.2f (wall), %.2f (cpu)\n", sides[side].first.c_str(),
                  handed(kConfigs[c]), budgetBits(kConfigs[c]),
                  medianOf(results[{c, side}], wall) / medianOf(results[{c + 1, side}], wall),
                  medianOf(results[{c, side}], cpu) / medianOf(results[{c + 1, side}], cpu));
  // As the pipelines hand the bytes over: the builds before this one copied everything so far
  // at each piece, this one hands the buffer.
  for (size_t side = 1; side < sides.size(); ++side)
    for (size_t c = 0; c < std::size(kConfigs); ++c) {
      if (kConfigs[c].handover != Handover::Copy || !wanted(kConfigs[c].file)) continue;
      const size_t b = counterpart(c, Handover::Buffer);
      std::printf("%s, %s copies / this buffer, %s KB pieces, 2^%d: %.2f s / %.2f s (wall), %.2f s / %.2f s (cpu), "
                  "peak %.0f MB / %.0f MB\n",
                  kFileNames[kConfigs[c].file], sides[side].first.c_str(), kConfigs[c].piece == (64 << 10) ? "64" : "1024", budgetBits(kConfigs[c]),
                  medianOf(results[{c, side}], wall), medianOf(results[{b, 0}], wall),
                  medianOf(results[{c, side}], cpu), medianOf(results[{b, 0}], cpu),
                  medianOf(results[{c, side}], [](const Result& r) { return r.peak; }),
                  medianOf(results[{b, 0}], [](const Result& r) { return r.peak; }));
    }
  // Every run of one piece size and budget shows the same pictures, however the bytes are
  // handed over; the builds are compared with this one.
  for (size_t c = 0; c < std::size(kConfigs); ++c) {
    if (kConfigs[c].handover != Handover::Copy || !wanted(kConfigs[c].file)) continue;
    auto alike = [&](size_t side) {
      for (const auto& [key, rs] : results)
        if (key.second == side && kConfigs[key.first].file == kConfigs[c].file &&
            kConfigs[key.first].piece == kConfigs[c].piece &&
            kConfigs[key.first].budget == kConfigs[c].budget)
          for (const Result& r : rs)
            if (r.digest != results[{c, side}][0].digest) return false;
      return true;
    };
    std::printf("%s, %s KB pieces, 2^%d, partial pictures: this build's %s", kFileNames[kConfigs[c].file],
                kConfigs[c].piece == (64 << 10) ? "64" : "1024",
                budgetBits(kConfigs[c]), alike(0) ? "the same in every run" : "DIFFER FROM RUN TO RUN");
    for (size_t side = 1; side < sides.size(); ++side)
      std::printf("; %s's %s", sides[side].first.c_str(),
                  !alike(side)                                                  ? "DIFFER FROM RUN TO RUN"
                  : results[{c, side}][0].digest == results[{c, 0}][0].digest ? "the same as this build's"
                                                                                : "other than this build's");
    std::printf("\n");
  }
  return 0;
}
