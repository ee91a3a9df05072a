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
// The load whose decodes the calling thread asks for.
thread_local DecodeCancellation* tCancellation = nullptr;
}  // namespace

void DecodeCancellation::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (waitingAt_) waitingAt_->wake();
}

bool DecodeCancellation::cancelledHere() { return tCancellation && tCancellation->isCancelled(); }

DecodeCancellation::Scope::Scope(std::shared_ptr<DecodeCancellation> cancellation)
    : cancellation_(std::move(cancellation)), outer_(tCancellation) {
  tCancellation = cancellation_.get();
}

DecodeCancellation::Scope::~Scope() { tCancellation = outer_; }

DecodeGate& DecodeGate::shared() {
  // Decodes beyond the cores this process may run on would only share them, holding their
  // pictures the longer.
  static DecodeGate& gate = *new DecodeGate(kBytesAtOnce, size_t(dispatch::activeProcessorCount()));
  return gate;
}

DecodeGate::DecodeGate(uint64_t bytes, size_t decodes, uint64_t bufferBytes)
    : bytesAtOnce_(bytes), bufferBytesAtOnce_(bufferBytes), decodesAtOnce_(std::max<size_t>(1, decodes)) {}

DecodeGate::Turn DecodeGate::enter(uint64_t bytes, uint64_t bufferBytes) {
  DecodeCancellation* cancellation = tCancellation;
  if (cancellation && cancellation->isCancelled()) return Turn();
  const bool mayWait = tTurnsHeld == 0 && !dispatch::isMainThread();
  // Where the decode may wait, a cancel wakes it: it is told where (before this gate's lock,
  // which a cancel takes inside the cancellation's).
  if (mayWait && cancellation) {
    std::lock_guard lock(cancellation->mutex_);
    cancellation->waitingAt_ = this;
  }
  bool cancelled = false;
  {
    std::unique_lock lock(mutex_);
    if (mayWait) {
      // In the order they came: a large decode is not kept waiting by small ones passing it.
      const uint64_t ticket = issued_++;
      auto mayEnter = [&] {
        return ticket == admitted_ && (decodes_ == 0 || (decodes_ < decodesAtOnce_ && held_ + bytes <= bytesAtOnce_ &&
                                                         buffersHeld_ + bufferBytes <= bufferBytesAtOnce_));
      };
      auto givenUp = [&] { return cancellation && cancellation->isCancelled(); };
      if (!mayEnter() && !givenUp()) {
        dispatch::BlockingScope waiting;
        ++waiting_;
        turn_.wait(lock, [&] { return mayEnter() || givenUp(); });
        --waiting_;
      }
      cancelled = givenUp();
      // Gone from the line either way: the next in line may fit beside this one, or take its place.
      if (ticket == admitted_) admitNext();
      else gone_.insert(ticket);
      turn_.notify_all();
    }
    if (!cancelled) {
      held_ += bytes;
      buffersHeld_ += bufferBytes;
      ++decodes_;
      ++given_;
    }
  }
  if (mayWait && cancellation) {
    std::lock_guard lock(cancellation->mutex_);
    cancellation->waitingAt_ = nullptr;
  }
  if (cancelled) return Turn();
  ++tTurnsHeld;
  return Turn(*this, bytes, bufferBytes);
}

void DecodeGate::admitNext() {
  ++admitted_;
  for (auto next = gone_.begin(); next != gone_.end() && *next == admitted_; next = gone_.erase(next)) ++admitted_;
}

void DecodeGate::wake() {
  { std::lock_guard lock(mutex_); }
  turn_.notify_all();
}

void DecodeGate::leave(uint64_t bytes, uint64_t bufferBytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    buffersHeld_ -= bufferBytes;
    --decodes_;
  }
  --tTurnsHeld;
  turn_.notify_all();
}

uint64_t DecodeGate::bytesInProgress() const {
  std::lock_guard lock(mutex_);
  return held_;
}

uint64_t DecodeGate::bufferBytesInProgress() const {
  std::lock_guard lock(mutex_);
  return buffersHeld_;
}

size_t DecodeGate::decodesInProgress() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

size_t DecodeGate::decodesWaiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

uint64_t DecodeGate::turnsGiven() const {
  std::lock_guard lock(mutex_);
  return given_;
}

DecodeGate::Turn::~Turn() {
  if (gate_) gate_->leave(bytes_, bufferBytes_);
}

}  // namespace gfx
