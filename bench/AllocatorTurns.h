#pragma once
// The benchmark program run again as a child process, either with the allocator as any program
// has it or with glibc's trim and map thresholds raised through GLIBC_TUNABLES (the values the
// benchmarks give mallopt for their tuned rows), so that one shape can be timed both ways in
// turns; and what a child reports of its own work: the processor time of its thread (the
// kernel's time for faults included) and the faults it took.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <string>
#include <vector>

#include "ChildProgram.h"

namespace bench {

inline constexpr const char* kRaisedThresholds =
    "GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.top_pad=1073741824:"
    "glibc.malloc.mmap_threshold=33554432";

/// This program's standard output when run again with `args` (its own path first), tuned or
/// not; empty when it could not run or failed.
inline std::string runSelf(const std::vector<std::string>& args, bool tuned) {
  std::vector<std::string> env = environmentWithout("GLIBC_TUNABLES");
  if (tuned) env.emplace_back(kRaisedThresholds);
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), "/proc/self/exe");
  RunOutcome outcome = runWithEnvironment(std::move(argv), std::move(env));
  return outcome.exitedWithZero ? std::move(outcome.output) : std::string();
}

/// Seconds of processor time this thread has used.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// Page faults this thread has taken.
inline long threadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

/// Bytes the allocator has handed out and not had back, blocks mapped apart included.
inline double heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

}  // namespace bench
