#pragma once
// A bound on the memory that whole-picture decodes hold at once in the process: the pictures
// being made and the decoders' own buffers. Decodes run side by side, as many as there are
// cores, while they fit within the bound together; beyond it they take turns, so that however
// many threads decode (a pipeline decoding its downloads, carousels loading their pages) the
// half-made pictures stay within the bound. Thread-safe; the turns are held by the threads
// that decode.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace gfx {

class DecodeGate {
 public:
  /// The most bytes decoded at once by the process's threads that wait their turn: eight
  /// pictures at the display budget (2^22 pixels of 4 bytes) side by side, or more smaller
  /// ones.
  static constexpr uint64_t kBytesAtOnce = uint64_t(128) << 20;

  /// The process's gate: kBytesAtOnce, and as many decodes at once as the cores the process
  /// may run on.
  static DecodeGate& shared();

  /// A gate letting in decodes holding at most `bytes` together, at most `decodes` of them
  /// (at least one).
  DecodeGate(uint64_t bytes, size_t decodes);
  DecodeGate(const DecodeGate&) = delete;
  DecodeGate& operator=(const DecodeGate&) = delete;

  /// Holds `bytes` of the gate, and a place among its decodes, while it lives.
  class Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class DecodeGate;
    Turn(DecodeGate& gate, uint64_t bytes) : gate_(gate), bytes_(bytes) {}
    DecodeGate& gate_;
    uint64_t bytes_;
  };

  /// Waits while the decodes under way are as many as the gate lets in, or hold so many bytes
  /// that these would pass the bound (a decode larger than the bound waits to run alone);
  /// waiting decodes enter in the order they came. The main thread never waits (its decodes
  /// run at once and count against the others), nor does a thread that already holds a turn.
  Turn enter(uint64_t bytes);
  /// The bytes the decodes under way hold.
  uint64_t bytesInProgress() const;
  /// The decodes under way.
  size_t decodesInProgress() const;

  uint64_t bytesAtOnce() const { return bytesAtOnce_; }
  size_t decodesAtOnce() const { return decodesAtOnce_; }

 private:
  void leave(uint64_t bytes);

  const uint64_t bytesAtOnce_;
  const size_t decodesAtOnce_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t held_ = 0;
  size_t decodes_ = 0;
  uint64_t issued_ = 0;    // tickets handed to threads that may wait
  uint64_t admitted_ = 0;  // tickets let in so far
};

}  // namespace gfx
