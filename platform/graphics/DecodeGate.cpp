#include "platform/graphics/DecodeGate.h"

#include <algorithm>

#include "platform/dispatch/Blocking.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Processors.h"

namespace gfx {

namespace {
// Turns the calling thread holds: a decode inside a decode (a container's embedded picture)
// must not wait for the turn its own thread holds.
thread_local int tTurnsHeld = 0;
}  // namespace

DecodeGate& DecodeGate::shared() {
  // Decodes beyond the cores this process may run on would only share them, holding their
  // pictures the longer.
  static DecodeGate& gate = *new DecodeGate(kBytesAtOnce, size_t(dispatch::activeProcessorCount()));
  return gate;
}

DecodeGate::DecodeGate(uint64_t bytes, size_t decodes) : bytesAtOnce_(bytes), decodesAtOnce_(std::max<size_t>(1, decodes)) {}

DecodeGate::Turn DecodeGate::enter(uint64_t bytes) {
  std::unique_lock lock(mutex_);
  if (tTurnsHeld == 0 && !dispatch::isMainThread()) {
    // In the order they came: a large decode is not kept waiting by small ones passing it.
    const uint64_t ticket = issued_++;
    auto mayEnter = [&] {
      return ticket == admitted_ &&
             (decodes_ == 0 || (decodes_ < decodesAtOnce_ && held_ + bytes <= bytesAtOnce_));
    };
    if (!mayEnter()) {
      dispatch::BlockingScope waiting;
      turn_.wait(lock, mayEnter);
    }
    ++admitted_;
    turn_.notify_all();  // the next in line may fit beside this one
  }
  held_ += bytes;
  ++decodes_;
  ++tTurnsHeld;
  return Turn(*this, bytes);
}

void DecodeGate::leave(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    --decodes_;
  }
  --tTurnsHeld;
  turn_.notify_all();
}

uint64_t DecodeGate::bytesInProgress() const {
  std::lock_guard lock(mutex_);
  return held_;
}

size_t DecodeGate::decodesInProgress() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

DecodeGate::Turn::~Turn() { gate_.leave(bytes_); }

}  // namespace gfx
