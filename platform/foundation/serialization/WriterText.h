#pragma once
// The text a JSON or XML writer writes, made ready a block at a time as the text reaches it
// (fresh memory costs most where it is first touched): in the kept set's text while it stays
// within what a set keeps, copied out exactly at the end; past that, or for a writer whose tables
// are not kept, in bytes of its own that the data takes over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace fd::detail {

class WriterText {
 public:
  /// The most a kept text holds: past it, a text is written in bytes of its own, which spares
  /// copying it out.
  static constexpr size_t kKept = 256 * 1024;

  /// `kept`: the kept set's text (the bytes it made ready before are used again, neither faulted
  /// in nor zeroed anew), or null. `estimate`: what the text may come to, reserved for a text of
  /// its own.
  WriterText(std::pmr::vector<uint8_t>* kept, size_t estimate);
  WriterText(const WriterText&) = delete;
  WriterText& operator=(const WriterText&) = delete;

  /// At least `n` bytes to write at; commit() says how far they were written.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) grow(n);
    return at_;
  }
  void commit(char* end) { at_ = end; }
  void put(char c) { *room(1) = c, ++at_; }
  void append(const char* text, size_t n) {
    std::memcpy(room(n), text, n);
    at_ += n;
  }
  void append(const char* begin, const char* end) { append(begin, static_cast<size_t>(end - begin)); }
  void append(size_t n, char c) {
    std::memset(room(n), c, n);
    at_ += n;
  }
  WriterText& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }

  /// What was written.
  std::vector<uint8_t> finish();

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void grow(size_t n);
  // Room for `size` bytes in the text of its own.
  void roomOfItsOwn(size_t size);
  // Makes `size` bytes of `bytes` ready to write in, `written` of them written.
  template <class Bytes> void ready(Bytes& bytes, size_t size, size_t written);

  std::pmr::vector<uint8_t>* kept_;  // null once written in bytes of its own
  std::vector<uint8_t> own_;
  size_t estimate_;
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace fd::detail
