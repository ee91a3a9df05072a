#pragma once
// How many times longer than on an idle machine a step that needs the processor takes now: a
// thread that only computes, from its start until stop(), compares the processor time it got
// with the time that passed. Tests that bound how long processor-bound work may take grow the
// bound with it, while a wait for something that does not come (which no share of the processor
// shortens) still shows.
#include <atomic>
#include <thread>

namespace testsupport {

class Slowdown {
 public:
  /// A machine busier than this is not measured further: a bound grows no more.
  static constexpr double kMost = 8;

  Slowdown();
  ~Slowdown();
  Slowdown(const Slowdown&) = delete;
  Slowdown& operator=(const Slowdown&) = delete;

  /// The measure so far, while it goes on (1 until it has run a little): between 1 and kMost.
  double sofar() const { return sofar_.load(std::memory_order_relaxed); }
  /// Ends the measure (once; later calls answer the same): between 1 and kMost.
  double stop();

 private:
  void measure();

  std::atomic<bool> done_{false};
  std::atomic<double> sofar_{1};
  double factor_ = 1;
  std::thread thread_;
};

}  // namespace testsupport
