#include "platform/foundation/serialization/WriterText.h"

#include <algorithm>

#include "platform/foundation/serialization/ScratchMemory.h"

namespace fd::detail {

WriterText::WriterText(std::pmr::vector<uint8_t>* kept, size_t estimate) : kept_(kept), estimate_(estimate) {
  if (kept_) {
    begin_ = at_ = reinterpret_cast<char*>(kept_->data());
    end_ = begin_ + kept_->size();
  } else if (estimate_ > 0) {
    reserveHandedOut(own_, estimate_);
  }
}

template <class Bytes> void WriterText::ready(Bytes& bytes, size_t size, size_t written) {
  bytes.resize(size);
  begin_ = reinterpret_cast<char*>(bytes.data());
  at_ = begin_ + written;
  end_ = begin_ + bytes.size();
}

void WriterText::roomOfItsOwn(size_t size) {
  if (size <= own_.capacity()) return;
  // Grown with no estimate past what a kept text holds, a text is given room the allocator always
  // maps apart: taken and let go on the way, the larger sizes would raise the size from which it
  // maps blocks apart, and it would then keep twice that of freed memory in this thread's arena.
  if (estimate_ == 0 && size > kKept)
    reserveHandedOut(own_, std::max(size, kHandedOutInArena + 1));
  else
    reserveHandedOut(own_, std::max(size, 2 * own_.capacity()));
}

void WriterText::grow(size_t n) {
  const size_t written = static_cast<size_t>(at_ - begin_), needed = written + n;
  // Twice as much while small, then a block more at a time (within the room reserved, for a text
  // of its own): a short text zeroes little, a long one never more than a block past its end.
  auto next = [needed](size_t size) { return std::max(needed, size + std::clamp<size_t>(size, 256, kBlock)); };
  if (!kept_) {
    const size_t size = next(own_.size());
    roomOfItsOwn(size);
    ready(own_, size, written);
  } else if (needed <= kKept) {
    const size_t size = std::min(next(kept_->size()), kKept);
    // Never more room than a kept text holds, which the vector's own growth could pass.
    if (size > kept_->capacity()) kept_->reserve(std::min(std::max(size, 2 * kept_->capacity()), kKept));
    ready(*kept_, size, written);
  } else {
    // Past what a kept text holds: what is written moves to bytes of its own, once.
    roomOfItsOwn(std::max(estimate_, next(written)));
    own_.resize(next(written));
    std::memcpy(own_.data(), begin_, written);
    kept_ = nullptr;
    ready(own_, own_.size(), written);
  }
}

std::vector<uint8_t> WriterText::finish() {
  const size_t written = static_cast<size_t>(at_ - begin_);
  if (kept_) return std::vector<uint8_t>(begin_, begin_ + written);
  own_.resize(written);
  return std::move(own_);
}

}  // namespace fd::detail
