#pragma once
// Which of a key table's places hold a key, one bit a place, kept while the table has holes, so
// that a walk finds the next stretch of keys past the holes a word of places at a time. The
// writer keeps it in step at a constant cost for each key appended or removed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fd::detail {

class LiveBits {
 public:
  static constexpr size_t kWord = 64;

  bool kept() const { return kept_; }
  /// One bit a place, none set past the table's extent.
  const uint64_t* words() const { return words_.data(); }
  /// Starts marking a table of `extent` places, every one holding a key.
  void start(size_t extent) {
    kept_ = true;
    words_.assign((extent + kWord - 1) / kWord, ~uint64_t{0});
    if (size_t tail = extent % kWord) words_.back() = (uint64_t{1} << tail) - 1;
  }
  void removed(size_t place) { words_[place / kWord] &= ~(uint64_t{1} << (place % kWord)); }
  /// A key appended at `place`, the table's extent before it.
  void appended(size_t place) {
    if (place % kWord == 0) words_.push_back(0);
    words_[place / kWord] |= uint64_t{1} << (place % kWord);
  }
  /// The table cut back to `extent` places, those past it holes.
  void truncate(size_t extent) {
    words_.resize((extent + kWord - 1) / kWord);
    if (size_t tail = extent % kWord) words_.back() &= (uint64_t{1} << tail) - 1;
  }
  size_t bytesHeld() const { return words_.capacity() * sizeof(uint64_t); }
  void stop() {
    if (!kept_) return;
    kept_ = false;
    std::vector<uint64_t>().swap(words_);
  }

 private:
  std::vector<uint64_t> words_;
  bool kept_ = false;
};

}  // namespace fd::detail
