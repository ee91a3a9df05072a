/*
 * Holds one process-wide total of decoded animation pixels against a limit, behind a single mutex.
 * Callers reserve a frame set's width × height before keeping it and release it afterwards.
 * holding ties that release to the lifetime of a bitmap wrapped over the same bytes.
 */
#include "platform/graphics/AnimationBudget.h"

#include <algorithm>

namespace gfx {

AnimationBudget& AnimationBudget::shared() {
  static auto* budget = new AnimationBudget();  // frames may outlive static destruction
  return *budget;
}

uint64_t AnimationBudget::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

void AnimationBudget::setLimit(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  limit_ = pixels;
}

uint64_t AnimationBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool AnimationBudget::reserve(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  // Testing pixels > limit_ first keeps limit_ - pixels from wrapping. With limit 100, held 70 and
  // a request of 40, 70 > 60, so the request fails and nothing is taken.
  if (pixels > limit_ || held_ > limit_ - pixels) return false;
  held_ += pixels;
  return true;
}

void AnimationBudget::release(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  // Clamped so that releasing more than is held leaves zero rather than wrapping below it.
  held_ -= std::min(held_, pixels);
}

Ref<BitmapImage> AnimationBudget::holding(const Ref<BitmapImage>& bitmap) {
  if (!bitmap) return nullptr;
  const uint64_t pixels = uint64_t(bitmap->width()) * bitmap->height();
  // Over the decoded bytes, not a copy: the decoded bitmap lives as long as this one.
  return BitmapImage::createWithBytesNoCopy(
      bitmap->format(), bitmap->bytes(),
      [keep = bitmap, pixels](const void*) mutable {
        // The wrapper's release drops its reference to the source bitmap and then returns that
        // bitmap's width × height to the shared budget.
        keep.reset();
        shared().release(pixels);
      },
      bitmap->shouldInterpolate());
}

}  // namespace gfx
