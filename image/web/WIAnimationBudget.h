#pragma once
// The pixels the pipeline's animations keep decoded, all of them together, within the memory
// cache's budget: an animation whose frames fit what is left keeps them all, one that does not
// decodes its frames as they are shown. Thread-safe: decoding runs on download threads.
#include <cstdint>
#include <mutex>

#include "platform/graphics/Bitmap.h"

namespace image {

class WIAnimationBudget {
 public:
  static WIAnimationBudget& shared();

  /// Pixels; the memory cache's default limit to begin with.
  uint64_t limit() const;
  void setLimit(uint64_t pixels);
  /// Pixels held by decoded frames now.
  uint64_t held() const;
  /// Takes `pixels` from what is left; false, taking nothing, when they do not fit.
  bool reserve(uint64_t pixels);
  void release(uint64_t pixels);
  /// The same pixels as `bitmap`, giving their share back (width x height, taken by the caller
  /// with reserve) once this bitmap and every image over it are gone.
  static Ref<gfx::BitmapImage> holding(const Ref<gfx::BitmapImage>& bitmap);

 private:
  WIAnimationBudget();
  mutable std::mutex mutex_;
  uint64_t limit_;
  uint64_t held_ = 0;
};

}  // namespace image
