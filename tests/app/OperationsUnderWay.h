#pragma once
// The client operations that started while a test watched and have not finished, known by
// identity. Counting start and finish notifications is not enough on a busy machine: an
// operation a test before left behind can start before this test watches and finish after,
// and a count that never balances makes a wait for quiet run on for ever.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "net/http/NKURLConnectionOperation.h"
#include "platform/foundation/NotificationCenter.h"

namespace apptest {

class OperationsUnderWay {
 public:
  OperationsUnderWay() {
    auto center = fd::NotificationCenter::defaultCenter();
    // Operations post these on their own threads.
    tokens_.push_back(center->addObserverForName(
        fd::String(net::NKNetworkingOperationDidStartNotification), nullptr, nullptr,
        [state = state_](const Ref<fd::Notification>& n) {
          std::lock_guard lock(state->mutex);
          state->running[n->object().get()] = n->object();
          state->started.push_back(n->object());
        }));
    tokens_.push_back(center->addObserverForName(
        fd::String(net::NKNetworkingOperationDidFinishNotification), nullptr, nullptr,
        [state = state_](const Ref<fd::Notification>& n) {
          std::lock_guard lock(state->mutex);
          state->running.erase(n->object().get());
        }));
  }
  ~OperationsUnderWay() {
    for (const auto& token : tokens_) fd::NotificationCenter::defaultCenter()->removeObserver(token);
  }
  OperationsUnderWay(const OperationsUnderWay&) = delete;
  OperationsUnderWay& operator=(const OperationsUnderWay&) = delete;

  /// Whether every operation that started while watched has finished.
  bool allFinished() const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [operation, held] : state_->running)
      if (!held.expired()) return false;
    return true;
  }
  /// Whether every operation that started while watched has also been released, which it is
  /// once its completion has run on the main queue.
  bool allReleased() const {
    std::lock_guard lock(state_->mutex);
    for (const auto& held : state_->started)
      if (!held.expired()) return false;
    return true;
  }

 private:
  struct State {
    std::mutex mutex;
    std::unordered_map<const rt::Object*, std::weak_ptr<rt::Object>> running;
    std::vector<std::weak_ptr<rt::Object>> started;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<rt::Id> tokens_;
};

}  // namespace apptest
