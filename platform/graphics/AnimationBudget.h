#pragma once
// The pixels animations keep decoded, all of them together, wherever they are decoded (the
// web-image pipeline, the carousels, images made from data): an animation whose frames fit what
// is left keeps them all; one that does not is shown some other way (its frames decoded as they
// are shown, or its first frame, still). Thread-safe: decoding runs on download threads.
#include <cstdint>
#include <mutex>

#include "platform/graphics/Bitmap.h"

namespace gfx {

class AnimationBudget {
 public:
  /// 2^25 pixels to begin with (128 MB decoded), the web-image memory cache's default limit.
  static constexpr uint64_t kDefaultLimit = uint64_t(1) << 25;

  static AnimationBudget& shared();

  /// Pixels.
  uint64_t limit() const;
  void setLimit(uint64_t pixels);
  /// Pixels held by decoded frames now.
  uint64_t held() const;
  /// Takes `pixels` from what is left; false, taking nothing, when they do not fit.
  bool reserve(uint64_t pixels);
  void release(uint64_t pixels);
  /// The same pixels as `bitmap`, giving their share back (width x height, taken by the caller
  /// with reserve) once this bitmap and every image over it are gone.
  static Ref<BitmapImage> holding(const Ref<BitmapImage>& bitmap);

 private:
  AnimationBudget() = default;
  mutable std::mutex mutex_;
  uint64_t limit_ = kDefaultLimit;
  uint64_t held_ = 0;
};

}  // namespace gfx
