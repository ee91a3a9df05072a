#include "platform/graphics/DecodeGate.h"

#include "platform/dispatch/Blocking.h"
#include "platform/dispatch/MainQueue.h"

namespace gfx {

namespace {
// Turns the calling thread holds: a decode inside a decode (a container's embedded picture)
// must not wait for the turn its own thread holds.
thread_local int tTurnsHeld = 0;
}  // namespace

DecodeGate& DecodeGate::shared() {
  static DecodeGate& gate = *new DecodeGate();
  return gate;
}

DecodeGate::Turn DecodeGate::enter(uint64_t pixels) {
  std::unique_lock lock(mutex_);
  if (tTurnsHeld == 0 && !dispatch::isMainThread()) {
    // In the order they came: a large decode is not kept waiting by small ones passing it.
    const uint64_t ticket = issued_++;
    auto mayEnter = [&] { return ticket == admitted_ && (held_ == 0 || held_ + pixels <= kPixelsAtOnce); };
    if (!mayEnter()) {
      dispatch::BlockingScope waiting;
      turn_.wait(lock, mayEnter);
    }
    ++admitted_;
    turn_.notify_all();  // the next in line may fit beside this one
  }
  held_ += pixels;
  ++tTurnsHeld;
  return Turn(*this, pixels);
}

void DecodeGate::leave(uint64_t pixels) {
  {
    std::lock_guard lock(mutex_);
    held_ -= pixels;
  }
  --tTurnsHeld;
  turn_.notify_all();
}

uint64_t DecodeGate::pixelsInProgress() const {
  std::lock_guard lock(mutex_);
  return held_;
}

DecodeGate::Turn::~Turn() { gate_.leave(pixels_); }

}  // namespace gfx
