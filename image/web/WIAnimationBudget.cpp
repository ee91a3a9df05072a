/*
 * Counts decoded animation pixels against one process-wide limit under a mutex; reserve and
 * release keep the total, and holding ties a release to a bitmap's lifetime.
 */
#include "image/web/WIAnimationBudget.h"

#include <algorithm>

#include "image/web/WIImageCache.h"

namespace image {

WIAnimationBudget::WIAnimationBudget() : limit_(WIImageCache::kDefaultMaxMemoryCost) {}

WIAnimationBudget& WIAnimationBudget::shared() {
  static WIAnimationBudget* budget = new WIAnimationBudget();  // frames may outlive static destruction
  return *budget;
}

uint64_t WIAnimationBudget::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

void WIAnimationBudget::setLimit(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  limit_ = pixels;
}

uint64_t WIAnimationBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool WIAnimationBudget::reserve(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  // Compared as held_ > limit_ − pixels so the sum cannot wrap: limit 100, held 60, pixels 50
  // gives 60 > 50, refused.
  if (pixels > limit_ || held_ > limit_ - pixels) return false;
  held_ += pixels;
  return true;
}

void WIAnimationBudget::release(uint64_t pixels) {
  std::lock_guard lock(mutex_);
  // Clamped: releasing more than is held leaves zero.
  held_ -= std::min(held_, pixels);
}

// Reserves nothing itself; the wrapper's deallocator drops the source bitmap and returns width ×
// height pixels.
Ref<gfx::BitmapImage> WIAnimationBudget::holding(const Ref<gfx::BitmapImage>& bitmap) {
  if (!bitmap) return nullptr;
  const uint64_t pixels = uint64_t(bitmap->width()) * bitmap->height();
  // Over the decoded bytes, not a copy: the decoded bitmap lives as long as this one.
  return gfx::BitmapImage::createWithBytesNoCopy(
      bitmap->format(), bitmap->bytes(),
      [keep = bitmap, pixels](const void*) mutable {
        keep.reset();
        shared().release(pixels);
      },
      bitmap->shouldInterpolate());
}

}  // namespace image
