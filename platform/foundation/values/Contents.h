#pragma once
// An array's elements read as a vector: the array's own for a plain array, a copy taken under
// the lock for a thread-safe one. Hold it no longer than the array, and do not change the array
// while walking it (take a std::vector copy for that). Sets and dictionaries give a Listing.
#include <vector>

#include "platform/foundation/Types.h"

namespace fd {

class Contents {
 public:
  using const_iterator = std::vector<Id>::const_iterator;
  using const_reverse_iterator = std::vector<Id>::const_reverse_iterator;

  explicit Contents(const std::vector<Id>& live) : live_(&live) {}
  explicit Contents(std::vector<Id>&& copy) : copy_(std::move(copy)) {}
  Contents(Contents&& other) noexcept : copy_(std::move(other.copy_)), live_(other.live_) {}
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  const std::vector<Id>& vector() const { return live_ ? *live_ : copy_; }
  /// Whether these are a copy (a thread-safe array's), which alone may hold the objects.
  bool isCopy() const { return live_ == nullptr; }
  /// The copy, taken out (of a copy only).
  std::vector<Id> take() && { return std::move(copy_); }
  // Converting a temporary is fine for the length of the full expression; do not bind the
  // result to a reference (a thread-safe array's copy dies with the temporary).
  operator const std::vector<Id>&() const { return vector(); }

  size_t size() const { return vector().size(); }
  bool empty() const { return vector().empty(); }
  const Id& operator[](size_t i) const { return vector()[i]; }
  const Id& front() const { return vector().front(); }
  const Id& back() const { return vector().back(); }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  const_reverse_iterator rbegin() const { return vector().rbegin(); }
  const_reverse_iterator rend() const { return vector().rend(); }

 private:
  std::vector<Id> copy_;
  const std::vector<Id>* live_ = nullptr;
};

}  // namespace fd
