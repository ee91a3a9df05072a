/*
 * Runs jobs on a pool that grows on demand. run queues a job and starts a thread only when waiting
 * jobs outnumber idle threads and the bound allows another. Each thread loops in work, taking jobs
 * under the mutex and running them unlocked. shutdown swaps out the threads, wakes them all and
 * joins them.
 */
#include "tools/sample-service/service/WorkerPool.h"

#include <algorithm>

namespace sample {

WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(std::max<size_t>(1, maxThreads)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    jobs_.push_back(std::move(job));
    // Waiting jobs beyond the idle threads would queue behind busy ones.
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // idle_ counts the threads parked here; run reads it to decide whether to start a thread.
    wake_.wait(lock, [this] { return !jobs_.empty() || closing_; });
    --idle_;
    // After closing_ is set, threads keep taking jobs until the queue is empty and only then
    // return.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace sample
