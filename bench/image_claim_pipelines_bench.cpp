// Twelve pictures of one list screen, each a flat 16384 x 16384 arithmetic-coded JPEG of a few
// hundred bytes under its own address, into twelve image views through the first web-image
// pipeline and through the second, in turn, each with an empty cache of its own every run: the
// seconds until every view has its picture and the bitmap bytes the twelve pictures hold.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchHome.h"
#include "bench/LocalAnswerServer.h"
#include "bench/PumpUntil.h"
#include "image/web/ImageView+WebCache.h"
#include "image/web/WIImageCache.h"
#include "image/web/WIWebImageDownloader.h"
#include "image/web/WIWebImageManager.h"
#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "image/web2/ImageView+DRWebImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/ui/controls/ImageView.h"
#include "tests/support/ImageFileBuilders.h"

namespace {

using bench::pumpUntil;

using namespace image;

// The number of views, addresses and callbacks in each run; both pumps wait until exactly this
// many images have been collected.
constexpr int kPictures = 12;

// Both pipelines' cache folders go under this root, each run in a subfolder named after the value
// of runs at its start.
const std::string& tempRoot() { return bench::benchHome("kd-claim-bench"); }

bench::LocalAnswerServer& server() {
  // Built once on first use and kept for the whole process; every address gets the same answer, a
  // flat 64x64 arithmetic-coded JPEG passed through lyingJpeg with 16384x16384, so the path in the
  // address never changes the bytes served.
  static auto* s = [] {
    const auto flat = testsupport::writeJpeg(
        64, 64, false, 90, [](uint32_t, uint32_t) { return 0x8090a0u; }, testsupport::arithmeticCoding);
    const auto claim = testsupport::lyingJpeg(flat, 16384, 16384);
    return new bench::LocalAnswerServer(
        bench::LocalAnswerServer::answerWith(std::string(claim.begin(), claim.end()), "image/jpeg"));
  }();
  return *s;
}

// Shared by both pipelines and bumped once per run after its addresses are made, so no two runs in
// the process ask for the same address or use the same folder.
int runs = 0;

// Distinct addresses every run, so that nothing comes from a cache.
std::vector<Ref<fd::URL>> urls() {
  std::vector<Ref<fd::URL>> list;
  for (int i = 0; i < kPictures; ++i)
    list.push_back(fd::URL::URLWithString(server().url("/claim-" + std::to_string(runs) + "-" + std::to_string(i) + ".jpg")));
  return list;
}

std::vector<Ref<ui::ImageView>> makeViews() {
  std::vector<Ref<ui::ImageView>> views;
  for (int i = 0; i < kPictures; ++i) views.push_back(rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {200, 150}}));
  return views;
}

struct Outcome {
  double seconds = -1;  // negative: a load failed
  double megabytes = 0;  // of the twelve pictures' bitmaps
};

// Counts bytesPerRow times height of each picture's bitmap, skipping null images and images
// without one; for example, 4096 bytes a row by 1024 rows adds 4 MB.
double megabytesOf(const std::vector<Ref<gfx::Image>>& images) {
  double bytes = 0;
  for (const auto& image : images)
    if (image && image->CGImage()) bytes += double(image->CGImage()->bytesPerRow()) * double(image->CGImage()->height());
  return bytes / (1024.0 * 1024.0);
}

Outcome firstRun() {
  // The shared manager gets a fresh cache in a fresh folder each run, so earlier runs leave
  // nothing it could answer from.
  auto manager = WIWebImageManager::sharedManager();
  auto cache = WIImageCache::create("claim-first", fd::String(tempRoot() + "/first" + std::to_string(runs)));
  manager->setImageCache(cache);
  manager->setImageDownloader(WIWebImageDownloader::sharedDownloader());
  const auto list = urls();
  ++runs;
  auto views = makeViews();
  std::vector<Ref<gfx::Image>> images;
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPictures; ++i)
    wi_setImageWithURL(*views[size_t(i)], list[size_t(i)], nullptr,
                       [&](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, rt::Id) {
                         images.push_back(image);
                         failed = failed || !image;
                       });
  // A failed load still pushes a null image, so the wait ends on failures too; the failed flag
  // then turns the time negative.
  pumpUntil([&] { return images.size() == size_t(kPictures); });
  Outcome outcome{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), megabytesOf(images)};
  if (failed) outcome.seconds = -1;
  // The empty sync waits until the cache's io queue has drained, so its pending disk writes are
  // done before the folder is removed.
  cache->ioQueue()->sync([] {});
  cache->clearMemory();
  std::error_code ec;
  std::filesystem::remove_all(cache->diskCachePath().utf8(), ec);
  return outcome;
}

Outcome secondRun() {
  const std::string folder = tempRoot() + "/second" + std::to_string(runs);
  const auto list = urls();
  ++runs;
  auto queue = fd::OperationQueue::create();
  // A queue and manager of this run's own, running at most six operations at once.
  queue->setMaxConcurrentOperationCount(6);
  auto manager = DRWebImageManager::create(DRImageCache::create(fd::String(folder)), queue);
  auto views = makeViews();
  std::vector<Ref<gfx::Image>> images;
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPictures; ++i)
    dr_setImageWithURL(views[size_t(i)], list[size_t(i)], nullptr, 0, manager, nullptr, nullptr,
                       [&](const Ref<gfx::Image>& image, const Ref<fd::URL>&, DRWebImageFrom, DRWebImageStage stage,
                           const Ref<fd::Error>&) {
                         // Progress-stage callbacks are ignored, so only the other stages count
                         // towards the twelve.
                         if (stage == DRWebImageStage::Progress) return;
                         images.push_back(image);
                         failed = failed || !image;
                       });
  pumpUntil([&] { return images.size() == size_t(kPictures); });
  Outcome outcome{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), megabytesOf(images)};
  if (failed) outcome.seconds = -1;
  // Waits for every queued operation to finish before the folder is removed beneath it.
  queue->waitUntilAllOperationsAreFinished();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return outcome;
}

// One iteration runs both pipelines, alternating which goes first.
void BM_TwelveClaimsIntoViews(benchmark::State& state) {
  std::vector<double> first, second;
  double firstMB = 0, secondMB = 0;
  bool firstFirst = true;
  for (auto _ : state) {
    Outcome a, b;
    if (firstFirst) a = firstRun();
    b = secondRun();
    if (!firstFirst) a = firstRun();
    firstFirst = !firstFirst;
    // One failed load ends the whole benchmark, since a negative time would corrupt the medians.
    if (a.seconds < 0 || b.seconds < 0) {
      state.SkipWithError("a load failed");
      break;
    }
    first.push_back(a.seconds);
    second.push_back(b.seconds);
    firstMB = a.megabytes;
    secondMB = b.megabytes;
  }
  // Takes the upper middle element: with four iterations, the third smallest time.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["first_s"] = median(first);
  state.counters["second_s"] = median(second);
  // Only the last iteration's bitmap sizes are kept; the input is identical in every run.
  state.counters["first_MB"] = firstMB;
  state.counters["second_MB"] = secondMB;
}

}  // namespace

// Four iterations, each running both pipelines once, timed by the wall clock and reported in
// seconds.
BENCHMARK(BM_TwelveClaimsIntoViews)->Iterations(4)->Unit(benchmark::kSecond)->UseRealTime();
