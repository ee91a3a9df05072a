#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closing) as requests to end: while the object lives,
// each becomes a call of `quit` on the main queue, so that the run ends through its orderly
// path. A second signal of the same kind ends the process at once, as without it. One at a time.
#include <functional>
#include <memory>
#include <signal.h>
#include <thread>

namespace ui {

class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  void watch();

  std::function<void()> quit_;
  // Read on the main queue only: false once the object has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[3] = {};  // one for each signal taken
  std::thread thread_;
};

}  // namespace ui
