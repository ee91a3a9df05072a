/*
 * Runs a busy thread from construction: each pass of sums stores the ratio of elapsed to thread
 * processor time in sofar_, and stop() raises done_, joins, then reads factor_, which the thread
 * writes last, so the join orders that read.
 */
#include "tests/support/Slowdown.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace testsupport {
namespace {

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

Slowdown::Slowdown() : thread_([this] { measure(); }) {}

Slowdown::~Slowdown() { stop(); }

double Slowdown::stop() {
  if (thread_.joinable()) {
    done_ = true;
    thread_.join();
  }
  return factor_;
}

void Slowdown::measure() {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = threadSeconds();
  auto factor = [&] {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = threadSeconds() - cpuStart;
    // Example: 0.4 s passed for 0.1 s of processor gives 4; 20 is held to kMost.
    return cpu > 0 ? std::clamp(wall / cpu, 1.0, kMost) : kMost;
  };
  // Volatile, so the sums are not dropped and the thread really computes.
  volatile uint64_t sum = 0;
  while (!done_) {
    for (uint64_t i = 0; i < 100000; ++i) sum = sum + i;
    sofar_.store(factor(), std::memory_order_relaxed);
  }
  factor_ = factor();
}

}  // namespace testsupport
