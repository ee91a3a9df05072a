#pragma once
// The partial images of a canvas a decoder goes on writing: each a copy of the rows decoded
// so far over clear memory. The memory of a partial image let go serves a later one, which
// takes again only the rows changed since that memory was written: a new bitmap of a large
// frame would cost the system's fresh pages for every decoded row at every update, and a copy
// of every row the whole picture at every update. Images may be let go on any thread; the
// rest runs under its owner's lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/codecs/Codec.h"

namespace gfx {

class PartialImages {
 public:
  PartialImages();
  ~PartialImages();
  PartialImages(const PartialImages&) = delete;
  PartialImages& operator=(const PartialImages&) = delete;

  /// The picture `decoder` shows so far at its full size (`canvas`, what its canvas() gave);
  /// `changed` are the rows that may show otherwise than when the last image was made (every
  /// row for the first). Null when the memory cannot be had.
  /// The decoder is told where the picture so far is kept whole (codecs::IncrementalDecoder::keptIn),
  /// which stays so until the next image is made or reset().
  Ref<BitmapImage> make(codecs::IncrementalDecoder& decoder, const codecs::Raster& canvas,
                        const codecs::RowSpans& changed, bool opaque);
  /// Whether memory a partial image of `canvas`'s size let go is kept for the next.
  bool lends(const codecs::Raster& canvas) const;
  /// Lets go of the memory kept: the canvas is another one now, or finished.
  void reset();
  /// The rows written into partial images so far, made by a decoder or cleared (for tests and
  /// diagnostics).
  size_t rowsWritten() const { return rowsWritten_; }

 private:
  struct Buffer;
  struct Pool;
  std::shared_ptr<Pool> pool_;
  // The memory of the last image made: whether held by its image or waiting in the pool, it is
  // kept until another is made, for the decoder that reads the picture so far from it.
  std::shared_ptr<Buffer> latest_;
  uint64_t made_ = 0;  // images made; each one's memory is marked with its number
  // The rows each of the last images made changed, the latest last.
  std::deque<codecs::RowSpans> changes_;
  size_t rowsWritten_ = 0;
};

}  // namespace gfx
