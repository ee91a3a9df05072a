#pragma once
// A bound on the memory that whole-picture decodes hold at once in the process: the pictures
// being made, and apart from them the decoders' own buffers (a progressive JPEG's
// coefficients). Decodes run side by side, as many as there are cores, while they fit within
// both bounds together; beyond them they take turns, so that however many threads decode (a
// pipeline decoding its downloads, carousels loading their pages) the half-made pictures stay
// within the bounds. A load that is cancelled takes its decodes out of the line. Thread-safe;
// the turns are held by the threads that decode.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace gfx {

class DecodeGate;

/// A load's say over the decodes it asks for: once cancelled, a decode asked for on a thread
/// that carries it (Scope) and not yet begun never begins, whether it waits its turn or comes
/// later. A decode under way runs to its end, giving its turn back there. Thread-safe.
class DecodeCancellation {
 public:
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  /// Whether the load the calling thread's decodes are for (its innermost Scope) is cancelled.
  static bool cancelledHere();

  /// While it lives, the decodes this thread asks for are the load's: given up once it is
  /// cancelled. Scopes nest; the innermost speaks.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<DecodeCancellation> cancellation);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    std::shared_ptr<DecodeCancellation> cancellation_;
    DecodeCancellation* outer_;
  };

 private:
  friend class DecodeGate;
  std::mutex mutex_;  // before the gate's, where both are held
  std::atomic<bool> cancelled_{false};
  DecodeGate* waitingAt_ = nullptr;
};

class DecodeGate {
 public:
  /// The most bytes of pictures decoded at once by the process's threads that wait their
  /// turn: eight pictures at the display budget (2^22 pixels of 4 bytes) side by side, or more
  /// smaller ones.
  static constexpr uint64_t kBytesAtOnce = uint64_t(128) << 20;
  /// The most bytes of the decoders' own buffers beside them: as much as the coefficients of
  /// the largest progressive JPEG the codec decodes (so that it fits alone), or those of eight
  /// 12-megapixel camera photos (36 MB each) side by side.
  static constexpr uint64_t kBufferBytesAtOnce = uint64_t(3) << 27;

  /// The process's gate: those bounds, and as many decodes at once as the cores the process
  /// may run on.
  static DecodeGate& shared();

  /// A gate letting in decodes holding at most `bytes` of pictures and `bufferBytes` of
  /// buffers together, at most `decodes` of them (at least one).
  DecodeGate(uint64_t bytes, size_t decodes, uint64_t bufferBytes = kBufferBytesAtOnce);
  DecodeGate(const DecodeGate&) = delete;
  DecodeGate& operator=(const DecodeGate&) = delete;

  /// Holds its bytes of the gate, and a place among its decodes, while it lives; holds
  /// nothing where the decode's load was cancelled before it began.
  class Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    /// Whether the decode may run: false when its load was cancelled first.
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    friend class DecodeGate;
    Turn() = default;
    Turn(DecodeGate& gate, uint64_t bytes, uint64_t bufferBytes) : gate_(&gate), bytes_(bytes), bufferBytes_(bufferBytes) {}
    DecodeGate* gate_ = nullptr;
    uint64_t bytes_ = 0;
    uint64_t bufferBytes_ = 0;
  };

  /// Waits while the decodes under way are as many as the gate lets in, or hold so many bytes
  /// that these would pass a bound (a decode larger than a bound waits to run alone); waiting
  /// decodes enter in the order they came. The main thread never waits (its decodes run at
  /// once and count against the others), nor does a thread that already holds a turn. A turn
  /// that holds nothing comes back at once when the thread's load (DecodeCancellation::Scope)
  /// is cancelled, or as soon as it is while the decode waits.
  Turn enter(uint64_t bytes, uint64_t bufferBytes = 0);
  /// The bytes of pictures the decodes under way hold.
  uint64_t bytesInProgress() const;
  /// The bytes of buffers the decodes under way hold.
  uint64_t bufferBytesInProgress() const;
  /// The decodes under way.
  size_t decodesInProgress() const;
  /// The decodes waiting their turn.
  size_t decodesWaiting() const;
  /// The turns given so far (decodes begun).
  uint64_t turnsGiven() const;

  uint64_t bytesAtOnce() const { return bytesAtOnce_; }
  uint64_t bufferBytesAtOnce() const { return bufferBytesAtOnce_; }
  size_t decodesAtOnce() const { return decodesAtOnce_; }

 private:
  friend class DecodeCancellation;
  void leave(uint64_t bytes, uint64_t bufferBytes);
  // The next ticket past those whose decodes left the line.
  void admitNext();
  void wake();

  const uint64_t bytesAtOnce_;
  const uint64_t bufferBytesAtOnce_;
  const size_t decodesAtOnce_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t held_ = 0;
  uint64_t buffersHeld_ = 0;
  size_t decodes_ = 0;
  size_t waiting_ = 0;
  uint64_t given_ = 0;
  uint64_t issued_ = 0;         // tickets handed to threads that may wait
  uint64_t admitted_ = 0;       // tickets let in (or gone) so far
  std::set<uint64_t> gone_;     // tickets past admitted_ whose decodes left the line
};

}  // namespace gfx
