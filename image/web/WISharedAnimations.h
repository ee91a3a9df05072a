#pragma once
// Animations decoded from the same bytes at the same scale are one image while any of them is
// shown: rows showing one picture (under as many addresses as they like) hold its frames, or
// its frame decoder, once. Thread-safe: decoding runs on download threads.
#include <functional>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Image.h"

namespace image {

/// The live animation decoded from bytes equal to `data`'s at `scale`, or the one `decode`
/// makes (remembered while it lives). Two callers with equal bytes at once may each decode;
/// the first to finish is the one kept.
Ref<gfx::Image> wi_sharedAnimation(const Ref<fd::Data>& data, double scale,
                                   const std::function<Ref<gfx::Image>()>& decode);

}  // namespace image
