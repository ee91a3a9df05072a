// Peak resident memory of the headless tour (kdapp in a process of its own, against the sample
// service) with the service's own pictures, with every picture one honest 2048 x 2048 photo-like
// JPEG, with every picture a 16384 x 16384 claim of a few hundred bytes, and over longer
// browses (the tour, then its browsing once or three times again) with the honest pictures and
// with the service's: a figure that goes on rising with the browse shows something kept.
// A proxy in front of the service hands out the picture. When KD_BASELINE_KDAPP names another
// build of kdapp (the baseline's), each figure is measured with it too, the two taking turns.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/PictureProxy.h"
#include "platform/foundation/Log.h"
#include "tests/support/ImageFileBuilders.h"
#include "tools/sample-service/service/SampleServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum class Pictures { Service, Honest, Claiming };

struct Variant {
  const char* name;
  Pictures pictures;
  int browsesAgain;
};

const Variant kVariants[] = {
    {"the service's pictures", Pictures::Service, 0},
    {"2048x2048 JPEG", Pictures::Honest, 0},
    {"16384x16384 claim", Pictures::Claiming, 0},
    {"2048x2048 JPEG, tour + browse again", Pictures::Honest, 1},
    {"the service's pictures, tour + browse again", Pictures::Service, 1},
    {"2048x2048 JPEG, tour + browse 3 times again", Pictures::Honest, 3},
};

// Smooth colour fields under fine noise, as a photo has: about as large a file as a camera's.
std::string honestJpeg() {
  constexpr uint32_t kSide = 2048;
  uint32_t noise = 12345;
  const auto bytes = testsupport::writeJpegRows(kSide, kSide, false, 90, [&](uint32_t y, uint8_t* rgb) {
    for (uint32_t x = 0; x < kSide; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int((noise >> 16) & 15u) - 7;
      auto clamp = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
      rgb[3 * x] = clamp(int(x * 255 / kSide) + n);
      rgb[3 * x + 1] = clamp(int(y * 255 / kSide) + n);
      rgb[3 * x + 2] = clamp(int(((x / 7 + y / 5) * 3) % 256) + n);
    }
  });
  return std::string(bytes.begin(), bytes.end());
}

std::string claimingJpeg() {
  const auto flat = testsupport::writeJpeg(
      64, 64, false, 90, [](uint32_t, uint32_t) { return 0x8090a0u; }, testsupport::arithmeticCoding);
  const auto claim = testsupport::lyingJpeg(flat, 16384, 16384);
  return std::string(claim.begin(), claim.end());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tour, then `times` times everything it does after the home screen first shows (the tour
// ends on the home screen), without taking pictures.
std::string tourBrowsingAgain(const std::string& tour, int times) {
  std::string again;
  bool browsing = false;
  std::istringstream lines(tour);
  for (std::string line; std::getline(lines, line);) {
    if (browsing && line.rfind("shoot ", 0) != 0) again += line + "\n";
    if (line == "shoot 02-home") browsing = true;
  }
  std::string script = tour + (tour.empty() || tour.back() == '\n' ? "" : "\n");
  for (int i = 0; i < times; ++i) script += again;
  return script;
}

// Where the script for a browse repeated `browsesAgain` times lies.
fs::path scriptPath(const fs::path& root, int browsesAgain) {
  return root / ("tour-" + std::to_string(browsesAgain) + ".txt");
}

struct Run {
  double peakMB = -1;
  int status = -1;
};

// Plays `script` with `program` in a fresh data folder; its peak resident size.
Run play(const std::string& program, const std::string& host, const fs::path& script, const fs::path& root) {
  const fs::path data = root / "data", shots = root / "shots", log = root / "kdapp.log";
  fs::create_directories(root);
  std::vector<std::string> args = {program,     "--headless",     "--content-host", host,
                                   "--video-host", host,         "--data-dir",     data.string(),
                                   "--out",     shots.string(), "--script",       script.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  Run run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
  }
  if (run.status != 0)
    std::fprintf(stderr, "%s ended with %d; its output:\n%s\n", program.c_str(), run.status, readFile(log).c_str());
  std::error_code ec;
  fs::remove_all(root, ec);
  return run;
}

// The sample service, the proxies and the scripts, made once for every figure.
struct Stage {
  Stage() {
    if (!std::getenv("KD_BUNDLE_PATH")) ::setenv("KD_BUNDLE_PATH", KD_SOURCE_DIR "/resources", 1);
    fd::setLogSink([](const fd::String&) {});
    root = fs::temp_directory_path() / ("kd-tour-memory-" + std::to_string(::getpid()));
    fs::create_directories(root);
    sample::ServiceOptions options;
    options.port = 0;
    service = std::make_unique<sample::SampleServer>(options);
    std::string error;
    if (!service->start(&error)) std::fprintf(stderr, "the sample service did not start: %s\n", error.c_str());
    const std::string url = service->baseURL();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    honest = std::make_unique<bench::PictureProxy>(port, honestJpeg());
    claiming = std::make_unique<bench::PictureProxy>(port, claimingJpeg());
    const std::string tour = readFile(KD_SOURCE_DIR "/resources/tour.txt");
    for (const Variant& variant : kVariants) {
      const fs::path path = scriptPath(root, variant.browsesAgain);
      if (!fs::exists(path)) std::ofstream(path) << tourBrowsingAgain(tour, variant.browsesAgain);
    }
  }
  ~Stage() {
    honest.reset();
    claiming.reset();
    service.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string hostFor(Pictures pictures) const {
    if (pictures == Pictures::Honest) return honest->baseURL();
    if (pictures == Pictures::Claiming) return claiming->baseURL();
    return service->baseURL();
  }

  fs::path root;
  std::unique_ptr<sample::SampleServer> service;
  std::unique_ptr<bench::PictureProxy> honest, claiming;
};

Stage& stage() {
  static Stage& made = *new Stage();
  return made;
}

struct Figures {
  double mine = -1, baseline = -1;
};
std::map<int, Figures>& results() {
  static std::map<int, Figures>& figures = *new std::map<int, Figures>();
  return figures;
}

void BM_TourPeakMemory(benchmark::State& state) {
  const Variant& variant = kVariants[state.range(0)];
  Stage& s = stage();
  const char* baseline = std::getenv("KD_BASELINE_KDAPP");
  const std::string host = s.hostFor(variant.pictures);
  const fs::path script = scriptPath(s.root, variant.browsesAgain);
  Run mine, base;
  int round = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    mine = play(KD_KDAPP_PATH, host, script, s.root / ("run-" + std::to_string(round)));
    if (baseline) base = play(baseline, host, script, s.root / ("base-" + std::to_string(round)));
    ++round;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (mine.status != 0 || (baseline && base.status != 0)) state.SkipWithError("a tour did not end well");
  state.SetLabel(variant.name);
  state.counters["peak_MB"] = mine.peakMB;
  if (baseline) state.counters["baseline_peak_MB"] = base.peakMB;
  results()[int(state.range(0))] = {mine.peakMB, baseline ? base.peakMB : -1};
}
BENCHMARK(BM_TourPeakMemory)->DenseRange(0, int(std::size(kVariants)) - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The table of every figure, once the benchmarks have run.
struct Summary {
  ~Summary() {
    if (results().empty()) return;
    std::printf("\ntour peak resident memory (MB)                   this build   baseline\n");
    for (const auto& [index, f] : results()) {
      char base[32] = "-";
      if (f.baseline >= 0) std::snprintf(base, sizeof base, "%.0f", f.baseline);
      std::printf("  %-46s %10.0f %10s\n", kVariants[index].name, f.mine, base);
    }
  }
} summary;

}  // namespace
