#pragma once
// Programs run beside a test: whether a tool is installed, a wait for a condition, a program
// started with its output in a file and killed if the test ends first, and one case of the test
// program run again in a process of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

inline bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

/// Polls `done` every 50 ms until it answers true or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

/// A shell command line that runs the cases `filter` names of this test program in a process of
/// its own, its results written to `report`; `prefix` goes between the environment and the
/// program (variables, or a program to run it under). The shard variables ctest gives the
/// program are left out (they would deal the lone case to another shard, and the child would
/// pass having run nothing), and so is a repeat count.
inline std::string thisProgramAgain(const std::string& filter, const std::filesystem::path& report,
                                    const std::string& prefix = "") {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE -u GTEST_REPEAT " + prefix + " '" + self +
         "' --gtest_filter='" + filter + "' --gtest_output=json:'" + report.string() + "'";
}

/// Whether the report a run of `thisProgramAgain` wrote says that `cases` cases ran to the end
/// (none skipped) and none failed.
inline bool ranAndPassed(const std::filesystem::path& report, int cases = 1) {
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  auto count = [&](const char* key) {
    std::smatch m;  // the first is the whole run's; each case lists its own failures after it
    return std::regex_search(json, m, std::regex(std::string("\"") + key + "\": ([0-9]+)")) ? std::stoi(m[1]) : -1;
  };
  int completed = 0;
  for (size_t at = 0; (at = json.find("\"result\": \"COMPLETED\"", at)) != std::string::npos; ++at) ++completed;
  return count("tests") == cases && count("failures") == 0 && count("errors") == 0 && completed == cases;
}

/// A program run beside the test, its output in a file; killed if the test ends first.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec in a threaded process.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    if (out >= 0) close(out);
    if (pid_ < 0) pid_ = 0;
  }
  ~ChildProcess() {
    if (pid_ && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (!pid_ || ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  /// The wait status once ended (waitpid's form).
  int status() const { return status_; }

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace testsupport
