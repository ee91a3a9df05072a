// Animated PNGs through the second web-image pipeline, from a local answer and again from its
// disk level: a crafted file whose header claims 16384 x 16384 (a blank default image of 1 MB
// that is no frame, and 60 frames of 16 x 16) and two honest animations (60 frames on 3000 x
// 3000, 4 on 2400 x 1800). For each load: the seconds until the picture is given, the rise of
// the process's peak memory over what it held before, and the bitmap given with its size in
// points. Beside them, checksums of honest pictures within the budgets, which a bound must leave
// as they were. bench/image_apng_baseline.sh runs this program over the libraries of the
// baseline commit and over this tree's, alternating, and prints both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHome.h"
#include "bench/LocalAnswerServer.h"
#include "bench/PumpUntil.h"
#include "image/codec/DRImage.h"
#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "tests/image/ImageSamples.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace {

using namespace image;
using namespace image_samples;

const std::string& tempRoot() { return bench::benchHome("kd-apng-bench"); }

double statusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t length = std::string(key).size();
  while (std::getline(in, line))
    if (line.compare(0, length, key) == 0 && line[length] == ':') return std::stod(line.substr(length + 1)) / 1024.0;
  return -1;
}

ApngFrame square(uint32_t side, uint32_t colour, uint32_t x, uint32_t y) {
  ApngFrame f;
  f.image = codec_samples::solidBitmap(side, side, colour);
  f.x = x, f.y = y;
  return f;
}

// 60 squares of their own colours spread over the canvas, laid and kept.
std::vector<ApngFrame> squares(size_t count, uint32_t w, uint32_t h, uint32_t side) {
  std::vector<ApngFrame> frames;
  for (size_t i = 0; i < count; ++i)
    frames.push_back(square(side, 0xff000000u | uint32_t(i * 4111 % 0xffffff), uint32_t(i * 7919 % (w / side)) * side,
                            uint32_t(i * 104729 % (h / side)) * side));
  return frames;
}

std::string crafted() {
  testsupport::PngRowsOptions options;
  options.level = 9;
  const auto blank = testsupport::writePngRows(16384, 16384, [](uint32_t, uint32_t) { return 0u; }, options);
  const auto bytes = bytesOf(apngOverDefault(blank, squares(60, 16384, 16384, 16), 0));
  return std::string(bytes.begin(), bytes.end());
}

// A photo-like cover frame under squares that move over it.
std::string honest(uint32_t w, uint32_t h, size_t frames) {
  auto list = squares(frames, w, h, 150);
  list[0].image = codec_samples::patternBitmap(w, h, false);
  list[0].x = list[0].y = 0;
  const auto bytes = bytesOf(apngChunks(w, h, list, 0));
  return std::string(bytes.begin(), bytes.end());
}

struct Picture {
  const char* name;
  std::unique_ptr<bench::LocalAnswerServer> server;
};

Picture& picture(int which) {
  static Picture* pictures = [] {
    auto serve = [](const std::string& body) {
      return std::make_unique<bench::LocalAnswerServer>(bench::LocalAnswerServer::answerWith(body, "image/png"));
    };
    auto* list = new Picture[3];
    list[0] = {"crafted 16384x16384", serve(crafted())};
    list[1] = {"honest 3000x3000 x60", serve(honest(3000, 3000, 60))};
    list[2] = {"honest 2400x1800 x4", serve(honest(2400, 1800, 4))};
    return list;
  }();
  return pictures[which];
}

struct Load {
  double seconds = -1;  // negative: no picture
  double peakMB = 0;    // the rise of the peak over what the process held before
  size_t width = 0, height = 0;
  gfx::Size points;
};

Load load(const Ref<DRWebImageManager>& manager, const Ref<fd::URL>& url) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const double before = statusMB("VmRSS");
  Ref<gfx::Image> image;
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  manager->requestImageWithURL(url, 0, nullptr, nullptr,
                               [&](const Ref<gfx::Image>& i, const Ref<fd::URL>&, DRWebImageFrom, DRWebImageStage stage,
                                   const Ref<fd::Error>&) {
                                 if (stage == DRWebImageStage::Progress) return;
                                 image = i;
                                 done = true;
                               });
  // Finer turns than the shared helper's: the load may take a fraction of a second.
  auto loop = fd::RunLoop::currentRunLoop();
  while (!done) loop->runInMode(fd::NSDefaultRunLoopMode, 0.002, true);
  Load figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakMB = statusMB("VmHWM") - before;
  if (!image || !image->CGImage()) {
    figures.seconds = -1;
    return figures;
  }
  figures.width = image->CGImage()->width();
  figures.height = image->CGImage()->height();
  figures.points = image->size();
  return figures;
}

void report(benchmark::State& state, const char* from, const Load& l) {
  state.counters[std::string(from) + "_s"] = l.seconds;
  state.counters[std::string(from) + "_peak_MB"] = l.peakMB;
  std::printf("  %-22s from %-7s %7.2f s  peak +%7.0f MB  bitmap %zux%zu  points %.0fx%.0f\n",
              picture(int(state.range(0))).name, from, l.seconds, l.peakMB, l.width, l.height, l.points.width,
              l.points.height);
}

// The picture from the network into an empty cache, then, its memory level emptied, from disk.
void BM_AnimatedPNGIntoTheSecondPipeline(benchmark::State& state) {
  Picture& p = picture(int(state.range(0)));
  static int runs = 0;
  for (auto _ : state) {
    const std::string folder = tempRoot() + "/run" + std::to_string(runs++);
    auto cache = DRImageCache::create(fd::String(folder));
    auto queue = fd::OperationQueue::create();
    queue->setMaxConcurrentOperationCount(6);
    auto manager = DRWebImageManager::create(cache, queue);
    auto url = fd::URL::URLWithString(p.server->url("/picture-" + std::to_string(runs) + ".png"));
    const Load network = load(manager, url);
    const fd::String key = *manager->cacheKeyForURL(url);
    bench::pumpUntil([&] { return cache->containsImageForKey(key, DRImageCacheTypeDisk); });
    cache->memoryCache()->removeAllObjects();
    const Load disk = load(manager, url);
    queue->waitUntilAllOperationsAreFinished();
    if (network.seconds < 0 || disk.seconds < 0) state.SkipWithError("no picture");
    report(state, "network", network);
    report(state, "disk", disk);
    state.counters["bitmap_pixels"] = double(network.width * network.height);
    state.counters["points_w"] = network.points.width;
    state.counters["points_h"] = network.points.height;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

// A checksum of pixels, to tell two builds' pictures apart.
uint64_t fnv(uint64_t h, const gfx::BitmapImage& bitmap) {
  for (size_t y = 0; y < bitmap.height(); ++y)
    for (size_t x = 0; x < bitmap.width(); ++x) {
      h ^= bitmap.pixel(x, y);
      h *= 1099511628211ull;
    }
  return h;
}

// Honest pictures within the budgets, which a bound must leave as they were: every frame of the
// two animated PNGs decoded within the codecs' budget (at their own size), and a progressive
// JPEG whole, as checksums of their pixels.
void BM_HonestPicturesWithinTheBudgets(benchmark::State& state) {
  for (auto _ : state) {
    auto animation = [](const char* name, const std::string& bytes, uint64_t budget) {
      auto image = DRImage::imageWithData(fd::Data::create(bytes.data(), bytes.size()), 1, budget);
      uint64_t h = 14695981039346656037ull;
      size_t frames = 0, width = 0;
      for (uint64_t i = 0; image && i < image->animatedImageFrameCount(); ++i)
        if (auto frame = image->animatedImageFrameAtIndex(i); frame && frame->CGImage()) {
          h = fnv(h, *frame->CGImage());
          width = frame->CGImage()->width();
          ++frames;
        }
      std::printf("  pixels %-28s %zu frames %zu wide  %016llx\n", name, frames, width, (unsigned long long)h);
    };
    animation("APNG 3000x3000 x60", honest(3000, 3000, 60), 0);
    animation("APNG 2400x1800 x4", honest(2400, 1800, 4), 0);
    const auto jpeg = testsupport::writeJpeg(1600, 1200, true, 85, [](uint32_t x, uint32_t y) {
      return (x * 255 / 1600) << 16 | (y * 255 / 1200) << 8 | (((x * 7) ^ (y * 13)) & 0xff);
    });
    auto source = gfx::ImageSource::createWithData(fd::Data::create(jpeg));
    source->setPixelBudget(gfx::kDisplayPixelBudget);
    auto bitmap = source->createImageAtIndex(0);
    std::printf("  pixels %-28s %zu wide  %016llx\n", "progressive JPEG 1600x1200", bitmap ? bitmap->width() : 0,
                (unsigned long long)(bitmap ? fnv(14695981039346656037ull, *bitmap) : 0));
  }
}

}  // namespace

BENCHMARK(BM_HonestPicturesWithinTheBudgets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AnimatedPNGIntoTheSecondPipeline)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
