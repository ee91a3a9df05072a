#pragma once
// The benchmark program run again as a child process, either with the allocator as any program
// has it or with glibc's trim and map thresholds raised through GLIBC_TUNABLES (the values the
// benchmarks give mallopt for their tuned rows), so that one shape can be timed both ways in
// turns; and what a child reports of its own work: the processor time of its thread (the
// kernel's time for faults included) and the faults it took.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr const char* kRaisedThresholds =
    "GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.top_pad=1073741824:"
    "glibc.malloc.mmap_threshold=33554432";

/// This program's standard output when run again with `args` (its own path first), tuned or
/// not; empty when it could not run or failed.
inline std::string runSelf(const std::vector<std::string>& args, bool tuned) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.emplace_back(*e);
  if (tuned) env.emplace_back(kRaisedThresholds);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> owned = args;
  owned.insert(owned.begin(), "/proc/self/exe");
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char chunk[512];
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, size_t(got));
  close(fds[0]);
  int status = 0;
  const bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ok ? output : std::string();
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

}  // namespace bench
