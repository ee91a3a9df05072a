// The default headless tour, played in turn against the sample service as it is and with every
// picture it asks for answered by a flat 16384 x 16384 arithmetic-coded JPEG of a few hundred
// bytes (a proxy in front of the service hands everything else through, the service's address
// in its answers turned into the proxy's). Each tour runs in a process of its own, so that its
// peak resident memory is its own. The main thread's worst stall: a thread asks the main queue
// to run a block every 5 ms, and the longest wait for one to run is the stall.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/launch/KDApplicationRun.h"
#include "bench/PictureProxy.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"
#include "tests/support/ImageFileBuilders.h"
#include "tools/sample-service/service/SampleServer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string claimingJpeg() {
  const auto flat = testsupport::writeJpeg(
      64, 64, false, 90, [](uint32_t, uint32_t) { return 0x8090a0u; }, testsupport::arithmeticCoding);
  const auto claim = testsupport::lyingJpeg(flat, 16384, 16384);
  return std::string(claim.begin(), claim.end());
}

// Pings the main queue every 5 ms while it lives; the longest wait for a ping to run.
class StallWatch {
 public:
  StallWatch() {
    thread_ = std::thread([this] {
      while (!stop_) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        const auto sent = Clock::now();
        dispatch::mainQueue()->async([done] { done->store(true); });
        while (!done->load() && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (done->load()) worst_ = std::max(worst_.load(), std::chrono::duration<double>(Clock::now() - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~StallWatch() { stopWatching(); }
  void stopWatching() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double worst() const { return worst_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> worst_{0};
  std::thread thread_;
};

struct TourFigures {
  double stallSeconds = -1;
  double peakMB = -1;
  double mainThreadCPU = -1;  // seconds the main thread ran
  int status = -1;
  uint64_t pictures = 0;  // answered with the claiming picture
};

// Plays the tour in a child process; its figures come back through a pipe.
TourFigures playTour(bool claimingPictures) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const auto root = std::filesystem::temp_directory_path() / ("kd-tour-stall-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    if (!std::getenv("KD_BUNDLE_PATH")) ::setenv("KD_BUNDLE_PATH", KD_SOURCE_DIR "/resources", 1);
    fd::setLogSink([](const fd::String&) {});
    sample::ServiceOptions serviceOptions;
    serviceOptions.port = 0;
    sample::SampleServer service(serviceOptions);
    std::string error;
    if (!service.start(&error)) ::_exit(3);
    std::unique_ptr<bench::PictureProxy> proxy;
    std::string host = service.baseURL();
    if (claimingPictures) {
      const std::string port = host.substr(host.rfind(':') + 1);
      proxy = std::make_unique<bench::PictureProxy>(std::stoi(port), claimingJpeg());
      host = proxy->baseURL();
    }
    app::KDLaunchOptions options;
    options.contentHost = host;
    options.videoHost = host;
    options.headless = true;
    options.dataDir = (root / "data").string();
    options.outDir = (root / "shots").string();
    TourFigures figures;
    {
      StallWatch watch;
      figures.status = app::runApplication(options, [](const std::string&) {});
      rusage thread{};
      ::getrusage(RUSAGE_THREAD, &thread);
      figures.mainThreadCPU = double(thread.ru_utime.tv_sec + thread.ru_stime.tv_sec) +
                              double(thread.ru_utime.tv_usec + thread.ru_stime.tv_usec) / 1e6;
      watch.stopWatching();
      figures.stallSeconds = watch.worst();
    }
    if (proxy) figures.pictures = proxy->picturesAnswered();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    figures.peakMB = double(usage.ru_maxrss) / 1024.0;
    (void)!::write(fds[1], &figures, sizeof figures);
    ::close(fds[1]);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    ::_exit(0);
  }
  ::close(fds[1]);
  TourFigures figures;
  if (pid > 0) {
    if (::read(fds[0], &figures, sizeof figures) != ssize_t(sizeof figures)) figures = {};
    ::waitpid(pid, nullptr, 0);
  }
  ::close(fds[0]);
  return figures;
}

// One iteration plays both tours, the plain one first.
void BM_TourStall(benchmark::State& state) {
  TourFigures plain, claiming;
  for (auto _ : state) {
    const auto start = Clock::now();
    plain = playTour(false);
    claiming = playTour(true);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (plain.status != 0 || claiming.status != 0) state.SkipWithError("a tour did not end well");
  state.counters["plain_stall_s"] = plain.stallSeconds;
  state.counters["claiming_stall_s"] = claiming.stallSeconds;
  state.counters["plain_main_cpu_s"] = plain.mainThreadCPU;
  state.counters["claiming_main_cpu_s"] = claiming.mainThreadCPU;
  state.counters["plain_peak_MB"] = plain.peakMB;
  state.counters["claiming_peak_MB"] = claiming.peakMB;
  std::printf("tour: worst main-thread stall %.3f s plain, %.3f s with %llu claiming pictures; peak %.0f MB plain, %.0f MB\n",
              plain.stallSeconds, claiming.stallSeconds, (unsigned long long)claiming.pictures, plain.peakMB,
              claiming.peakMB);
}
BENCHMARK(BM_TourStall)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
