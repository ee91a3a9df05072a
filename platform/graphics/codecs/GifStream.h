#pragma once
// A GIF's first image decoded as its bytes arrive, for the partial pictures of a growing file:
// the same picture the whole-file decoder gives for the same bytes, at the cost of the new
// bytes only. A file it would read otherwise than giflib is left to the whole-file decoder.
#include <memory>

#include "platform/graphics/codecs/Codec.h"

namespace gfx::codecs {

std::unique_ptr<IncrementalDecoder> makeIncrementalGifDecoder();

}  // namespace gfx::codecs
