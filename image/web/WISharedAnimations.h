#pragma once
// Animations decoded from the same bytes at the same scale are one image while any of them is
// shown: rows showing one picture (under as many addresses as they like) hold its frames, or
// its frame decoder, once. Thread-safe: decoding runs on download threads.
#include <functional>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Image.h"

namespace image {

/// The live animation decoded from bytes equal to `data`'s at `scale`, or the one `decode`
/// makes (remembered while it lives). A caller with bytes equal to those another is decoding
/// waits for that decoding and shares its image (decoding anew only when it made none).
Ref<gfx::Image> wi_sharedAnimation(const Ref<fd::Data>& data, double scale,
                                   const std::function<Ref<gfx::Image>()>& decode);

}  // namespace image
