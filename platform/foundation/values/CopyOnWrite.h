#pragma once
// One value held by several owners until one of them changes it: copying an owner costs a count,
// and the owner that changes the value while others hold it copies it first. Readers change
// nothing, so any number of threads may read one value at once; an owner is changed on one
// thread at a time, as the container holding it is.
#include <atomic>
#include <cstddef>
#include <utility>

namespace fd::detail {

template <class T> void destroyOnly(T&) noexcept {}

/// `LetGo` runs on the value as its last owner lets go, before it is destroyed.
template <class T, void (*LetGo)(T&) noexcept = destroyOnly<T>> class CopyOnWrite {
 public:
  CopyOnWrite() = default;
  CopyOnWrite(const CopyOnWrite& other) noexcept : block_(other.block_) {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  CopyOnWrite(CopyOnWrite&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CopyOnWrite& operator=(const CopyOnWrite& other) noexcept {
    if (other.block_) other.block_->holders.fetch_add(1, std::memory_order_relaxed);
    release();
    block_ = other.block_;
    return *this;
  }
  CopyOnWrite& operator=(CopyOnWrite&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~CopyOnWrite() { release(); }

  explicit operator bool() const { return block_ != nullptr; }
  /// The value, when there is one.
  const T* operator->() const { return &block_->value; }
  const T& operator*() const { return block_->value; }
  /// The value, or a default one when there is none.
  const T& read() const {
    static const T none{};
    return block_ ? block_->value : none;
  }
  /// Whether the two hold the very same value: neither changed since one was copied from the
  /// other.
  bool sameAs(const CopyOnWrite& other) const { return block_ == other.block_; }
  /// Whether another owner holds the value too (so that changing it would copy it).
  bool shared() const { return block_ && block_->holders.load(std::memory_order_acquire) > 1; }

  /// The value for changing: made when absent, copied when another owner holds it too.
  T& own() {
    return own([](const T& value) -> const T& { return value; });
  }
  /// The same, the copy made by `copy(value)` when another owner holds the value.
  template <class Copy> T& own(Copy copy) {
    if (!block_) {
      block_ = new Block();
    } else if (block_->holders.load(std::memory_order_acquire) > 1) {
      auto* copied = new Block(copy(block_->value));
      release();
      block_ = copied;
    }
    return block_->value;
  }
  /// Holds `value` alone.
  void adopt(T value) {
    release();
    block_ = new Block(std::move(value));
  }
  void reset() noexcept { release(); }

 private:
  struct Block {
    Block() = default;
    explicit Block(const T& v) : value(v) {}
    explicit Block(T&& v) : value(std::move(v)) {}
    T value;
    // Counted here rather than by a shared_ptr, whose use_count is a relaxed read: an owner that
    // finds itself the last must load the count with acquire, so that the other owners' reads
    // (on other threads) happen before its writes, in a way the thread sanitizer also sees.
    std::atomic<size_t> holders{1};
  };
  void release() noexcept {
    Block* b = std::exchange(block_, nullptr);
    // Release: this owner's reads happen before the last owner changes or deletes the value.
    if (b && b->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      LetGo(b->value);
      delete b;
    }
  }
  Block* block_ = nullptr;
};

}  // namespace fd::detail
