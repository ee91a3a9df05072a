#pragma once
// The hash an immutable container keeps once it is known, when nothing it reaches can change
// (immutable containers and values all the way down), so that looking it up again in a table
// does not walk what it holds again. Read and written from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace fd::detail {

class KeptHash {
 public:
  KeptHash() = default;
  // A copy, or what a copy is assigned from, works its own out.
  KeptHash(const KeptHash&) {}
  KeptHash& operator=(const KeptHash&) { return *this; }

  std::optional<size_t> get() const {
    if (!known_.load(std::memory_order_acquire)) return std::nullopt;
    return static_cast<size_t>(value_.load(std::memory_order_relaxed));
  }
  void set(size_t hash) {
    value_.store(hash, std::memory_order_relaxed);
    known_.store(true, std::memory_order_release);
  }
  void reset() { known_.store(false, std::memory_order_release); }

 private:
  std::atomic<uint64_t> value_{0};
  std::atomic<bool> known_{false};
};

/// Reaches the hash a container keeps (for the container hash).
struct KeptHashOf;
/// Reads what sets and dictionaries hold (for the comparison of containers).
struct ContainerEquality;

}  // namespace fd::detail
