#pragma once
// Image sources: read images and their properties out of encoded bytes, whole or arriving
// a little at a time. Frames come out as native premultiplied bitmaps; GIF and animated WebP
// frames come composed on their canvas.
#include <map>
#include <memory>
#include <mutex>

#include "platform/graphics/ArrivingBytes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/graphics/PartialImages.h"
#include "platform/runtime/Class.h"

namespace fd {
class Data;
class Dictionary;
class URL;
}  // namespace fd

namespace gfx {

namespace codecs {
class Decoder;
class IncrementalDecoder;
struct ImageInfo;
struct Raster;
}  // namespace codecs

/// The most pixels the decoded frames of one animated picture may hold together: as many as
/// one still picture may hold (8192 x 8192).
inline constexpr uint64_t kMaxAnimationPixels = uint64_t(1) << 26;

enum ImageSourceStatus : int32_t {
  kCGImageStatusUnexpectedEOF = -5,
  kCGImageStatusInvalidData = -4,
  kCGImageStatusUnknownType = -3,
  kCGImageStatusReadingHeader = -2,
  kCGImageStatusIncomplete = -1,
  kCGImageStatusComplete = 0,
};

class ImageSource : public rt::Object {
  RT_CLASS_NAMED(ImageSource, rt::Object, "CGImageSource")
 public:
  ImageSource();
  ~ImageSource() override;

  /// Null when `data` is null or empty. Options: kCGImageSourceShouldCache (default true),
  /// kCGImageSourceTypeIdentifierHint.
  static Ref<ImageSource> createWithData(const Ref<fd::Data>& data, const Ref<fd::Dictionary>& options = nullptr);
  /// Reads a file URL; null when it cannot be read.
  static Ref<ImageSource> createWithURL(const Ref<fd::URL>& url, const Ref<fd::Dictionary>& options = nullptr);
  static Ref<ImageSource> createWithFile(const rt::String& path, const Ref<fd::Dictionary>& options = nullptr);
  /// An empty source to be fed with updateData.
  static Ref<ImageSource> createIncremental(const Ref<fd::Dictionary>& options = nullptr);

  /// Replaces the bytes with `data` (everything received so far); `final` says no more come.
  /// An incremental source copies only the bytes it has not seen and keeps nothing of `data`,
  /// so a download may hand over the buffer it goes on filling.
  void updateData(const Ref<fd::Data>& data, bool final);

  /// The most pixels a still frame decodes to (codecs::kDecodedPixelBudget unless set): a
  /// larger one comes out reduced, its proportions kept. Set before the first read.
  void setPixelBudget(uint64_t pixels);

  /// The type identifier ("public.png"...), empty while unknown.
  rt::String type() const;
  ImageFormat format() const;
  /// Frames known so far.
  size_t count() const;
  /// The pixels of the frames known so far, decoded, together (each frame's width x height,
  /// summed); 0 while the header is unknown.
  uint64_t pixelCountOfFrames() const;
  ImageSourceStatus status() const;
  ImageSourceStatus statusAtIndex(size_t index) const;

  /// Container facts ("FileSize", "{GIF}" loop count...); null while the header is unknown.
  Ref<fd::Dictionary> copyProperties(const Ref<fd::Dictionary>& options = nullptr) const;
  /// The frame's facts (pixel size, orientation, delays...); null for a bad index.
  Ref<fd::Dictionary> copyPropertiesAtIndex(size_t index, const Ref<fd::Dictionary>& options = nullptr) const;
  /// The decoded frame; null when nothing of it can be decoded yet.
  Ref<BitmapImage> createImageAtIndex(size_t index, const Ref<fd::Dictionary>& options = nullptr);
  /// The pixels of frame `index`, as the file has them, that `decoded` (that frame as it came
  /// out, or a reduction of it) shows: the frame's size, or the top part of it that a file
  /// ending early holds. With Image::imageWithCGImage a frame decoded reduced past the pixel
  /// budget keeps exactly its size in points.
  Size pixelsShownBy(size_t index, const BitmapImage& decoded) const;
  /// A frame scaled to fit kCGImageSourceThumbnailMaxPixelSize (when given), rotated upright
  /// when kCGImageSourceCreateThumbnailWithTransform is true.
  Ref<BitmapImage> createThumbnailAtIndex(size_t index, const Ref<fd::Dictionary>& options = nullptr);

  /// The bytes an incremental source's decoders have read while the file grows, counted again
  /// whenever one starts over from the first byte (for tests and diagnostics): a file decoded
  /// as it arrives is read once, so about its length.
  size_t streamedBytesRead() const;
  /// The rows an incremental source has written into its partial images, copied from what it
  /// has decoded or cleared (for tests and diagnostics): each image takes again only the rows
  /// changed since the memory it is made in was written, so a file fed in pieces costs about
  /// the rows its decoding changes, however many pieces it comes in.
  size_t partialRowsWritten() const;

 private:
  void setData(Ref<fd::Data> data, bool final, bool incremental);
  /// An incremental source's bytes: `data` is everything so far.
  void takeArrived(const Ref<fd::Data>& data);
  /// The file's bytes so far, whole or arrived.
  const uint8_t* bytes() const;
  size_t length() const;
  bool hasData() const { return incremental_ ? hasArrived_ : data_ != nullptr; }
  bool ensureInfo() const;  // with mutex_ held
  bool decodeFrame(size_t index, codecs::Raster& out, bool keepFirst) const;  // with mutex_ held
  bool decodeFrameAsIs(size_t index, codecs::Raster& out, bool keepFirst) const;  // with mutex_ held
  void dropStream() const;  // with mutex_ held
  /// Whether the streamed still is done and kept by its decoder with no canvas of pixels, so
  /// that it is made at last in the partial images' memory; with mutex_ held.
  bool finishesInPartials() const;
  /// The streamed still so far, when there is one with rows; with mutex_ held.
  const codecs::Raster* streamed() const;
  bool shouldCache(const Ref<fd::Dictionary>& options) const;

  mutable std::mutex mutex_;
  Ref<fd::Data> data_;  // a whole file's
  // An incremental source's bytes so far, taken a piece at a time; whether it was given any.
  ArrivingBytes arrived_;
  bool hasArrived_ = false;
  bool final_ = true;
  bool incremental_ = false;
  bool cacheDefault_ = true;
  ImageFormat format_ = ImageFormat::Unknown;
  mutable std::unique_ptr<codecs::Decoder> decoder_;
  mutable std::unique_ptr<codecs::ImageInfo> info_;
  // The first frame, decoded to learn whether complete data holds an image at all; handed
  // to the first request for that frame.
  mutable std::unique_ptr<codecs::Raster> firstFrame_;
  // That frame when a still streamed to its end was made in the memory of its partial images.
  mutable Ref<BitmapImage> firstImage_;
  mutable bool infoRead_ = false;
  std::map<size_t, Ref<BitmapImage>> cache_;
  // An incremental source's still image, decoded as its bytes arrive: the decoder keeps its
  // state and canvas from one update to the next and is fed only the new bytes.
  mutable std::unique_ptr<codecs::IncrementalDecoder> stream_;
  mutable PartialImages partials_;  // of stream_'s canvas
  // Read by the decoders let go before stream_, and by whole-file decodes of a growing file.
  mutable size_t readBefore_ = 0;
  uint64_t budget_ = 0;  // 0: the codecs' own
};

}  // namespace gfx
