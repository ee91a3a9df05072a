/*
 * Turns termination signals into a call of `quit` on the main queue. The handler writes the
 * signal's number as one byte to a pipe, and a thread polls the pipe and posts the call. The
 * destructor restores the handlers and writes a zero byte to stop that thread. `alive_` is shared
 * with every posted call, so a call that runs after destruction does nothing.
 */
#include "platform/ui/host/QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/dispatch/Queue.h"

namespace ui {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler has nothing but globals: the pipe the watching thread reads.
std::atomic<int> signalPipe{-1};

void onSignal(int number) {
  // Saved and restored because `write` may change `errno` under the interrupted code.
  int saved = errno;
  int fd = signalPipe.load();
  if (fd >= 0) {
    char c = static_cast<char>(number);
    (void)!write(fd, &c, 1);
  }
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
  // On failure no thread or handlers exist, and the destructor returns early on `pipe_[0] < 0`.
  if (pipe2(pipe_, O_CLOEXEC) != 0) return;
  signalPipe = pipe_[1];
  thread_ = std::thread([this] { watch(); });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action after the first delivery, so a second signal ends the
  // process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals() {
  if (pipe_[0] < 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  // Cleared before the stop byte so that no handler writes to the pipe once it is closed.
  signalPipe = -1;
  char stop = 0;
  (void)!write(pipe_[1], &stop, 1);
  thread_.join();
  for (int f : pipe_) close(f);
  *alive_ = false;
}

void QuitSignals::watch() {
  for (;;) {
    pollfd in{pipe_[0], POLLIN, 0};
    if (poll(&in, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char c = 0;
    ssize_t n = read(pipe_[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A zero byte is the destructor's stop. Signal numbers are never zero.
    if (n != 1 || c == 0) return;
    // Copies `alive_` and `quit_`, since the object may be gone when the call runs.
    dispatch::mainQueue()->async([alive = alive_, quit = quit_] {
      if (*alive) quit();
    });
  }
}

}  // namespace ui
