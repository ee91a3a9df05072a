#pragma once
// The bytes a kept connection has read and the request reader has not yet taken, and whether they
// hold a whole request head. One thread at a time owns a connection and so its inbox.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample {

class Inbox {
 public:
  size_t size() const { return bytes_.size() - start_; }
  bool empty() const { return size() == 0; }
  void append(const char* data, size_t length);
  /// Moves up to `length` bytes to `out`; returns how many it moved.
  size_t take(char* out, size_t length);
  /// Whether the bytes hold a request line and headers up to the empty line that ends them.
  /// Each byte is looked at once however the head arrives, so waiting for a trickled head
  /// costs time linear in its length.
  bool holdsHead() { return headLength() != 0; }
  /// The length of the head the unread bytes begin with, through the empty line that ends it;
  /// 0 while it has not ended. Costs as holdsHead() does.
  size_t headLength();
  std::string_view unread() const { return std::string_view(bytes_).substr(start_); }
  /// Takes spans of unread bytes out, as if never read: (offset, length) pairs in order, not
  /// overlapping. Each byte that stays moves once, however many spans go.
  void erase(const std::vector<std::pair<size_t, size_t>>& spans);
  /// Drops up to `length` unread bytes.
  void skip(size_t length) { start_ += std::min(length, size()); }

 private:
  std::string bytes_;
  size_t start_ = 0;    // bytes before this were taken
  size_t scanned_ = 0;  // no head ends before this, bar a line break it may still complete
};

}  // namespace sample
