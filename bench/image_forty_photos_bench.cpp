// Forty large photos asked for at once, as a list screen asks for its pictures: forty addresses
// of one 4000 x 3000 photo (a JPEG of quality 90, about 1.5 MB, baseline or with --progressive
// progressive, or a PNG of about 10 MB) from a local HTTP server, each into an image view of
// 2000 x 1500, through the first web-image pipeline or the second (their shared managers and
// caches, empty at the start): the wall seconds until every view has its picture, the
// processor seconds and the peak resident size of the process.
//
// With --cancelling, a gallery scrolled past: ten progressive 8000 x 6000 JPEGs and thirty
// progressive 4000 x 3000 asked for at once and all cancelled 0.5 s later, then five baseline
// 4000 x 3000 asked for: the wall seconds from asking for the five until they are all in.
//
// Each run is a process of its own, so that its peak is its own and its caches start empty;
// the servers run in the driving process. With --baseline=NAME=PROGRAM (another build of this
// program, e.g. one compiled in a checkout of an older commit) or --libraries=NAME=DIR (this
// program over the folder of another build's platform libraries) every run is made again on
// that side, the sides taking turns, in reverse order every other round.
//
//   image_forty_photos_bench [--baseline=NAME=PROGRAM ...] [--libraries=NAME=DIR ...]
//                            [--rounds=N] [--png | --progressive | --cancelling]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHome.h"
#include "bench/ChildProgram.h"
#include "bench/LocalAnswerServer.h"
#include "bench/PumpUntil.h"
#include "image/web/ImageView+WebCache.h"
#include "image/web/WIImageCache.h"
#include "image/web/WIWebImageManager.h"
#include "image/web2/ImageView+DRWebImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/ui/controls/ImageView.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;
constexpr int kPictures = 40;

// Smooth colour fields under fine grain, as a photo has: a JPEG of about 1.5 MB at quality 90.
uint32_t grain(uint32_t x, uint32_t y) {
  uint32_t n = (x * 2654435761u) ^ (y * 2246822519u);
  n ^= n >> 15;
  n *= 0x2c1b3c6du;
  n ^= n >> 12;
  return n;
}

std::vector<uint8_t> photoJpeg(bool progressive, uint32_t width = kWidth, uint32_t height = kHeight) {
  return testsupport::writeJpegRows(width, height, progressive, 90, [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < width; ++x) {
      const int n = int(grain(x, y) % 7u) - 3;
      auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
      rgb[3 * x] = clamp(int(x * 255 / width) + n);
      rgb[3 * x + 1] = clamp(int(y * 255 / height) + n);
      rgb[3 * x + 2] = clamp(int(((x / 7 + y / 5) * 3) % 256) + n);
    }
  });
}

std::vector<uint8_t> photoPng() {
  return testsupport::writePngRows(kWidth, kHeight, [](uint32_t x, uint32_t y) {
    const uint32_t n = grain(x, y);
    auto channel = [&](uint32_t base, int shift) { return std::min<uint32_t>(255, base + ((n >> shift) & 0xff) * 2 / 256); };
    const uint32_t r = channel(x * 200 / kWidth, 0), g = channel(y * 200 / kHeight, 8),
                   b = channel(((x + 2 * y) / 24) % 200, 16);
    return 0xff000000u | r << 16 | g << 8 | b;
  });
}

double cpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Asks for the picture at `url` into `view` through `pipeline` ("first" or "second"); `arrived`
// runs once with whether a picture came.
void ask(const std::string& pipeline, const Ref<ui::ImageView>& view, const std::string& url,
         std::function<void(bool)> arrived) {
  auto address = fd::URL::URLWithString(url);
  if (pipeline == "first") {
    image::wi_setImageWithURL(*view, address, nullptr,
                              [arrived](Ref<gfx::Image> picture, Ref<fd::Error>, image::WICacheType, rt::Id) {
                                arrived(bool(picture));
                              });
  } else {
    image::dr_setImageWithURL(view, address, nullptr, 0,
                              [arrived](const Ref<gfx::Image>& picture, const Ref<fd::URL>&, image::DRWebImageFrom,
                                        image::DRWebImageStage stage, const Ref<fd::Error>&) {
                                if (stage == image::DRWebImageStage::Progress ||
                                    stage == image::DRWebImageStage::Cancelled)
                                  return;
                                arrived(bool(picture));
                              });
  }
}

void cancel(const std::string& pipeline, const Ref<ui::ImageView>& view) {
  if (pipeline == "first") image::wi_cancelCurrentImageLoad(*view);
  else image::dr_cancelCurrentImageRequest(view);
}

std::vector<Ref<ui::ImageView>> makeViews(int count) {
  std::vector<Ref<ui::ImageView>> views;
  for (int i = 0; i < count; ++i) views.push_back(rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {2000, 1500}}));
  return views;
}

void pumpFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto loop = fd::RunLoop::currentRunLoop();
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
    loop->runInMode(fd::NSDefaultRunLoopMode, std::chrono::duration<double>(end - now).count(), true);
}

// One run, in this process, of `shape` through `pipeline` from the servers at `bases` (one, or
// for the cancelling run the large, the smaller and the baseline photos'). Prints the wall
// seconds and the folder of its caches, or fails when a picture did not come.
int runOnce(const std::string& pipeline, const std::string& shape, const std::vector<std::string>& bases) {
  const std::string home = bench::benchHome("kd-forty-photos");
  int done = 0;
  bool failed = false;
  auto arrived = [&](bool picture) {
    ++done;
    failed = failed || !picture;
  };
  double seconds = 0;
  if (shape == "cancelling") {
    if (bases.size() != 3) return 2;
    auto scrolledPast = makeViews(kPictures);
    for (int i = 0; i < kPictures; ++i)
      ask(pipeline, scrolledPast[size_t(i)], bases[i < 10 ? 0 : 1] + "/photo-" + std::to_string(i) + ".jpg",
          [](bool) {});
    pumpFor(0.5);
    for (auto& view : scrolledPast) cancel(pipeline, view);
    auto five = makeViews(5);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ask(pipeline, five[size_t(i)], bases[2] + "/next-" + std::to_string(i) + ".jpg", arrived);
    bench::pumpUntil([&] { return done == 5; });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& v : five) failed = failed || !v->image();
  } else {
    auto views = makeViews(kPictures);
    const std::string extension = shape == "png" ? ".png" : ".jpg";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i)
      ask(pipeline, views[size_t(i)], bases[0] + "/photo-" + std::to_string(i) + extension, arrived);
    bench::pumpUntil([&] { return done == kPictures; });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& v : views) failed = failed || !v->image();
  }
  std::printf("%.4f %s\n", seconds, home.c_str());
  std::fflush(stdout);
  // The caches' disk writes (and cancelled loads) may still be under way: the figures are
  // taken, so they are not waited for, and the driver removes the folder.
  std::_Exit(failed ? 1 : 0);
}

struct Side {
  std::string name, program, libraries;
};

struct Result {
  double wall = 0, cpu = 0, peak = 0;
};

// Runs `side`'s program as a child with `--run`; its peak and processor time from the kernel.
bool runChild(const Side& side, const std::string& pipeline, const std::string& shape, const std::string& bases,
              Result& out) {
  const bench::RunOutcome run = bench::runToTheEnd({side.program, "--run", pipeline, shape, bases}, side.libraries);
  char home[256] = {};
  const bool read = std::sscanf(run.output.c_str(), "%lf %255s", &out.wall, home) == 2;
  if (read && std::strncmp(home, "/tmp/kd-forty-photos-", 21) == 0) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  if (!run.exitedWithZero) return false;
  out.cpu = cpuSeconds(run.usage);
  out.peak = double(run.usage.ru_maxrss) / 1024.0;
  return read;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
    std::vector<std::string> bases;
    for (std::string all = argv[4]; !all.empty();) {
      const size_t comma = all.find(',');
      bases.push_back(all.substr(0, comma));
      all = comma == std::string::npos ? "" : all.substr(comma + 1);
    }
    return runOnce(argv[2], argv[3], bases);
  }
  std::vector<Side> sides = {{"this", "/proc/self/exe", ""}};
  int rounds = 5;
  std::string shape = "jpeg";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool program = arg.rfind("--baseline=", 0) == 0, libraries = arg.rfind("--libraries=", 0) == 0;
    if (program || libraries) {
      const std::string given = arg.substr(arg.find('=') + 1);
      const size_t at = given.find('=');
      if (at == 0 || at == std::string::npos || at + 1 == given.size()) {
        std::fprintf(stderr, "%s: NAME=PATH expected\n", arg.c_str());
        return 2;
      }
      const std::string name = given.substr(0, at), path = given.substr(at + 1);
      sides.push_back(program ? Side{name, path, ""} : Side{name, "/proc/self/exe", path});
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg == "--png" || arg == "--progressive" || arg == "--cancelling") {
      shape = arg.substr(2);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--baseline=NAME=PROGRAM ...] [--libraries=NAME=DIR ...] [--rounds=N] "
                   "[--png | --progressive | --cancelling]\n",
                   argv[0]);
      return 2;
    }
  }
  // The servers, each answering every address with its picture.
  std::vector<std::unique_ptr<bench::LocalAnswerServer>> servers;
  auto serve = [&](const std::vector<uint8_t>& picture, const char* type) {
    servers.push_back(std::make_unique<bench::LocalAnswerServer>(
        bench::LocalAnswerServer::answerWith(std::string(picture.begin(), picture.end()), type)));
  };
  if (shape == "cancelling") {
    const auto large = photoJpeg(true, 8000, 6000), smaller = photoJpeg(true), next = photoJpeg(false);
    std::printf("ten progressive 8000 x 6000 JPEGs of %.2f MB and thirty progressive 4000 x 3000 of %.2f MB asked for "
                "at once, all cancelled at 0.5 s, then five baseline 4000 x 3000 of %.2f MB: the seconds until the "
                "five are in\n",
                double(large.size()) / 1e6, double(smaller.size()) / 1e6, double(next.size()) / 1e6);
    serve(large, "image/jpeg");
    serve(smaller, "image/jpeg");
    serve(next, "image/jpeg");
  } else {
    const auto picture = shape == "png" ? photoPng() : photoJpeg(shape == "progressive");
    std::printf("%u x %u %s of %.2f MB, %d addresses at once, each into a view of 2000 x 1500\n", kWidth, kHeight,
                shape == "png" ? "PNG" : shape == "progressive" ? "progressive JPEG" : "JPEG",
                double(picture.size()) / 1e6, kPictures);
    serve(picture, shape == "png" ? "image/png" : "image/jpeg");
  }
  std::fflush(stdout);
  std::string bases;
  for (const auto& server : servers) {
    if (!bases.empty()) bases += ',';
    bases += server->url("");
  }
  const char* pipelines[] = {"first", "second"};
  std::map<std::pair<int, size_t>, std::vector<Result>> results;
  for (int round = 0; round < rounds; ++round)
    for (int p = 0; p < 2; ++p)
      for (size_t s = 0; s < sides.size(); ++s) {
        const size_t side = round % 2 ? sides.size() - 1 - s : s;
        Result r;
        if (!runChild(sides[side], pipelines[p], shape, bases, r)) {
          std::fprintf(stderr, "run failed: %s pipeline, %s\n", pipelines[p], sides[side].name.c_str());
          return 1;
        }
        std::fprintf(stderr, "round %d, %s pipeline, %s: %.2f s, cpu %.2f s, peak %.0f MB\n", round + 1, pipelines[p],
                     sides[side].name.c_str(), r.wall, r.cpu, r.peak);
        results[{p, side}].push_back(r);
      }
  std::printf("medians of %d rounds (each run a process of its own), and the range of the wall seconds\n", rounds);
  std::printf("%-8s %-12s %8s %15s %8s %9s\n", "pipeline", "build", "wall_s", "range", "cpu_s", "peak_MB");
  for (int p = 0; p < 2; ++p)
    for (size_t side = 0; side < sides.size(); ++side) {
      std::vector<double> wall, cpu, peak;
      for (const Result& r : results[{p, side}]) wall.push_back(r.wall), cpu.push_back(r.cpu), peak.push_back(r.peak);
      char range[48];
      std::snprintf(range, sizeof range, "%.2f-%.2f", *std::min_element(wall.begin(), wall.end()),
                    *std::max_element(wall.begin(), wall.end()));
      std::printf("%-8s %-12s %8.2f %15s %8.2f %9.0f\n", pipelines[p], sides[side].name.c_str(), median(wall), range,
                  median(cpu), median(peak));
    }
  for (size_t side = 1; side < sides.size(); ++side)
    for (int p = 0; p < 2; ++p) {
      std::vector<double> mine, theirs;
      for (const Result& r : results[{p, 0}]) mine.push_back(r.wall);
      for (const Result& r : results[{p, side}]) theirs.push_back(r.wall);
      std::printf("%s pipeline: this / %s = %.2f (wall)\n", pipelines[p], sides[side].name.c_str(),
                  median(mine) / median(theirs));
    }
  return 0;
}
