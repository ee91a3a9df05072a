#pragma once
// A program run beside a benchmark through the shell, with its output readable by lines when
// asked for, killed if the benchmark ends first; and a program run to its end with another
// build's libraries, its output and what it used kept.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

class ChildProgram {
 public:
  explicit ChildProgram(const std::string& line, bool readOutput = false) {
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (readOutput && pipe2(out, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (out[1] >= 0) close(out[1]);
    out_ = out[0];
  }
  ~ChildProgram() {
    if (pid_ && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool finished() {
    if (!pid_ || done_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return done_;
  }
  bool succeeded() const { return done_ && ok_; }
  /// Waits at most `seconds` for the end; whether it ended.
  bool wait(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!finished()) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) return false;
      usleep(1000);
    }
    return true;
  }
  /// The next line of output, waiting at most `seconds`; empty at the end or on time-out.
  std::string readLine(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return line;
      }
      const double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      pollfd p{out_, POLLIN, 0};
      if (out_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) return {};
      char chunk[256];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  std::string buffer_;
  bool done_ = false, ok_ = false;
};

/// What a program run to its end gave: its whole standard output, whether it exited with 0,
/// and what it used (its peak memory and processor time).
struct RunOutcome {
  bool exitedWithZero = false;
  std::string output;
  rusage usage{};
};

/// Runs `args` (the program first, no shell) to its end with `environment` ("NAME=value" each).
inline RunOutcome runWithEnvironment(std::vector<std::string> args, std::vector<std::string> environment) {
  RunOutcome outcome;
  std::vector<char*> envp, argv;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (args.empty() || pipe(fds) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char chunk[256];
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) outcome.output.append(chunk, size_t(got));
  close(fds[0]);
  int status = 0;
  outcome.exitedWithZero = spawned == 0 && wait4(pid, &status, 0, &outcome.usage) == pid && WIFEXITED(status) &&
                           WEXITSTATUS(status) == 0;
  return outcome;
}

/// This process's environment but for the variable `name`.
inline std::vector<std::string> environmentWithout(const char* name) {
  std::vector<std::string> env;
  const size_t n = std::strlen(name);
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, name, n) != 0 || (*e)[n] != '=') env.emplace_back(*e);
  return env;
}

/// Runs `args` (the program first, no shell) to its end with this process's environment, but
/// with the libraries found in `libraries` (none named: the build's own).
inline RunOutcome runToTheEnd(std::vector<std::string> args, const std::string& libraries) {
  std::vector<std::string> env = environmentWithout("LD_LIBRARY_PATH");
  if (!libraries.empty()) env.push_back("LD_LIBRARY_PATH=" + libraries);
  return runWithEnvironment(std::move(args), std::move(env));
}

}  // namespace bench
