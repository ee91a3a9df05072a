#pragma once
// Threads that run jobs: one more starts whenever a job would otherwise wait, up to a bound, and
// the threads stay until shutdown. Beyond the bound jobs wait their turn. Thread-safe.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sample {

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxThreads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void run(std::function<void()> job);
  /// Runs the jobs still waiting, then joins every thread. Later jobs are dropped.
  void shutdown();
  size_t threadCount() const;

 private:
  void work();

  const size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool closing_ = false;
};

}  // namespace sample
