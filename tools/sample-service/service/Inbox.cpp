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

void Inbox::erase(const std::vector<std::pair<size_t, size_t>>& spans) {
  if (spans.empty()) return;
  const size_t first = start_ + std::min(spans[0].first, size());
  size_t to = first;
  for (size_t i = 0; i < spans.size(); ++i) {
    const size_t from = start_ + std::min(spans[i].first, size());
    const size_t end = from + std::min(spans[i].second, bytes_.size() - from);
    const size_t next = i + 1 < spans.size() ? start_ + std::min(spans[i + 1].first, size()) : bytes_.size();
    const size_t kept = next > end ? next - end : 0;
    std::memmove(bytes_.data() + to, bytes_.data() + end, kept);
    to += kept;
  }
  bytes_.resize(to);
  // Bytes brought together may end a head: the scan goes back to where the first span was.
  scanned_ = std::min(scanned_, first);
}

}  // namespace sample
