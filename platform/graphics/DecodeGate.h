#pragma once
// A bound on the pixels being decoded at once in the process: decodes of large pictures take
// turns, so that the memory of pictures half decoded stays about one large picture however
// many threads decode together (a pipeline decoding six downloads at once, carousels loading
// their pages). Thread-safe; the turns are held by the threads that decode.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gfx {

class DecodeGate {
 public:
  /// The most pixels decoded at once by threads that wait their turn: one picture decoded at
  /// the display budget, or several smaller ones together.
  static constexpr uint64_t kPixelsAtOnce = uint64_t(1) << 22;

  static DecodeGate& shared();

  /// Holds `pixels` of the gate while it lives.
  class Turn {
   public:
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class DecodeGate;
    Turn(DecodeGate& gate, uint64_t pixels) : gate_(gate), pixels_(pixels) {}
    DecodeGate& gate_;
    uint64_t pixels_;
  };

  /// Waits while the decodes under way hold so many pixels that these would pass the bound (a
  /// decode larger than the bound waits to run alone); waiting decodes enter in the order they
  /// came. The main thread never waits (its decodes run at once and count against the others),
  /// nor does a thread that already holds a turn.
  Turn enter(uint64_t pixels);
  /// The pixels of the decodes under way.
  uint64_t pixelsInProgress() const;

 private:
  void leave(uint64_t pixels);

  mutable std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t held_ = 0;
  uint64_t issued_ = 0;    // tickets handed to threads that may wait
  uint64_t admitted_ = 0;  // tickets let in so far
};

}  // namespace gfx
