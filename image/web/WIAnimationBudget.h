#pragma once
// The pipeline's animations share the one budget every decoded animation of the process keeps
// to, within the memory cache's default budget.
#include "image/web/WIImageCache.h"
#include "platform/graphics/AnimationBudget.h"

namespace image {

using WIAnimationBudget = gfx::AnimationBudget;
static_assert(WIAnimationBudget::kDefaultLimit == WIImageCache::kDefaultMaxMemoryCost);

}  // namespace image
