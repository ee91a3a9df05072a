#include "tools/sample-service/service/Inbox.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sample {

void Inbox::append(const char* data, size_t length) {
  if (start_ == bytes_.size()) {
    bytes_.clear();
    start_ = scanned_ = 0;
  } else if (start_ > 4096 && start_ > bytes_.size() / 2) {
    // Dropping taken bytes only once they outweigh the rest keeps the copying linear.
    bytes_.erase(0, start_);
    scanned_ -= std::min(scanned_, start_);
    start_ = 0;
  }
  bytes_.append(data, length);
}

size_t Inbox::take(char* out, size_t length) {
  size_t n = std::min(length, size());
  std::memcpy(out, bytes_.data() + start_, n);
  start_ += n;
  return n;
}

size_t Inbox::headLength() {
  // The request reader ends a head only at an empty line ending in CR LF; the last three bytes
  // looked at may begin one.
  size_t from = std::max(start_, scanned_ >= 3 ? scanned_ - 3 : 0);
  size_t end = std::string_view(bytes_).find("\r\n\r\n", from);
  if (end != std::string_view::npos) return end + 4 - start_;
  scanned_ = bytes_.size();
  return 0;
}

void Inbox::erase(size_t offset, size_t length) {
  offset = std::min(offset, size());
  length = std::min(length, size() - offset);
  bytes_.erase(start_ + offset, length);
  if (scanned_ > start_ + offset) scanned_ = std::max(start_ + offset, scanned_ - length);
}

}  // namespace sample
