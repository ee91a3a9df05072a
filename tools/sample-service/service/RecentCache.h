#pragma once
// Made answers kept by name, bounded in entries and in bytes: past either bound the one used
// least recently goes. Every name a client makes up would otherwise stay for good. Safe to use
// from several threads.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace sample {

template <typename Value>
class RecentCache {
 public:
  RecentCache(size_t maxEntries, size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  /// The value kept under `key`, now the most recently used; nullopt when none is kept.
  std::optional<Value> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->value;
  }

  /// Keeps `value` (of `bytes`) under `key` unless one is kept there already, and returns the one
  /// kept. A value larger than the whole bound is returned but not kept.
  Value keep(const std::string& key, Value value, size_t bytes) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found != index_.end()) {
      order_.splice(order_.begin(), order_, found->second);
      return found->second->value;
    }
    if (bytes > maxBytes_ || maxEntries_ == 0) return value;
    order_.push_front(Entry{key, value, bytes});
    index_.emplace(key, order_.begin());
    bytes_ += bytes;
    while (order_.size() > maxEntries_ || bytes_ > maxBytes_) {
      bytes_ -= order_.back().bytes;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
    return value;
  }

  /// Whether a value is kept under `key`, leaving the order as it is.
  bool holds(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return index_.count(key) != 0;
  }
  size_t entries() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }
  size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    std::string key;
    Value value;
    size_t bytes;
  };

  const size_t maxEntries_;
  const size_t maxBytes_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
  size_t bytes_ = 0;
};

}  // namespace sample
