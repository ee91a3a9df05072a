#pragma once
// The interface every image codec implements. Decoders read a byte buffer that may be a prefix
// of the file still growing; they produce premultiplied ARGB32 rasters in native byte order,
// rows `width` pixels apart. Encoders take the same rasters.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ImageTypes.h"

namespace gfx::codecs {

/// The most pixels a decoder allocates for one image or canvas (8192 x 8192).
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

/// The most pixels a still picture may claim when its decoder reduces it as it decodes
/// (16384 x 16384: the largest camera photos). Nothing of that size is ever held: see below.
inline constexpr uint64_t kMaxDeclaredPixels = uint64_t(1) << 28;

/// The most pixels a still picture is decoded to: a phone screen shows about a million, so
/// a picture past 16 million (4096 x 4096) is never shown at its own size. Larger ones come
/// out reduced, scaled by the codec where it can and averaged row by row as the rows arrive
/// where it cannot, never held whole.
inline constexpr uint64_t kDecodedPixelBudget = uint64_t(1) << 24;

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

/// The size a `width` x `height` picture is decoded to within `budget` pixels: its own when
/// it fits, else the largest with about its proportions that does (each side at least 1).
PixelSize sizeWithinBudget(uint32_t width, uint32_t height, uint64_t budget);

/// Premultiplied ARGB32 pixels (or CMYK, see below), row stride = width. `rows` counts the rows holding decoded
/// data (from the top); below them, and wherever a partial pass left holes, pixels are zero.
struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rows = 0;
  std::vector<uint32_t> pixels;
  /// Set when the words hold plain C, M, Y, K bytes (in that memory order) instead.
  bool cmyk = false;

  void reset(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    rows = 0;
    pixels.assign(static_cast<size_t>(w) * h, 0u);
  }
  bool complete() const { return height != 0 && rows == height; }
  uint32_t* row(uint32_t y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

/// Rows [from, to) of a raster.
struct RowSpan {
  uint32_t from = 0;
  uint32_t to = 0;
};
using RowSpans = std::vector<RowSpan>;

enum class ColorModel : uint8_t { RGB, Gray, CMYK };

struct FrameInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  /// The size the frame decodes to, where that is smaller than its own (a GIF's screen past
  /// the pixel budget); 0 when it decodes at its own size.
  uint32_t decodedWidth = 0;
  uint32_t decodedHeight = 0;
  int orientation = 0;      // EXIF 1-8; 0 when the file has none
  double delay = -1;        // seconds as stored; negative when the format keeps none
  bool hasAlpha = false;
};

struct ImageInfo {
  std::vector<FrameInfo> frames;
  int loopCount = -1;       // negative when the file says nothing
  bool progressive = false;
  bool interlaced = false;
  ColorModel model = ColorModel::RGB;
  int depth = 8;
  double dpiX = 0, dpiY = 0;
};

/// The memory a whole decode holds at its height: the picture it makes, and the decoder's own
/// buffers beside it (let go when the decode ends).
struct DecodeMemory {
  uint64_t picture = 0;
  uint64_t buffers = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  /// The most pixels a still frame decodes to (kDecodedPixelBudget unless set before the
  /// first decode); a larger frame comes out reduced, its proportions kept. GIF and WebP
  /// animation frames are reduced too (their canvas is composed reduced); formats that do not
  /// reduce decode at their own size.
  void setPixelBudget(uint64_t pixels) { budget_ = pixels ? pixels : 1; }
  /// Facts known from the bytes so far; false when even the header is missing or invalid.
  /// A growing file may report fewer frames than it will hold.
  virtual bool readInfo(ImageInfo& info) = 0;
  /// Decodes frame `index` into `out` (sized to the frame); false when nothing at all could
  /// be decoded. Truncated data leaves `out.rows` short of the height.
  virtual bool decode(size_t index, Raster& out) = 0;
  /// What a decode of frame `index` of the file `info` describes (readInfo's) holds at its
  /// height within the budget. By default the picture at its own size within the budget, as
  /// the formats that make it row by row hold little more.
  virtual DecodeMemory memoryToDecode(size_t index, const ImageInfo& info);
  /// Why the last decode made nothing, when a bound refused the file (a sentence a person
  /// can act on); empty otherwise, and for damaged data.
  const std::string& failure() const { return failure_; }

 protected:
  uint64_t budget_ = kDecodedPixelBudget;
  std::string failure_;
};

/// Decodes one still image from bytes fed in order as they arrive, keeping its state (and its
/// canvas) between pieces, so that an image fed in pieces costs about what it costs whole.
class IncrementalDecoder {
 public:
  enum class State : uint8_t {
    Reading,      // waiting for more bytes
    Done,         // every row decoded
    Failed,       // the stream is broken; the rows decoded before stay
    Unsupported,  // a kind of file this decoder leaves to the whole-file decoder (animation)
  };
  virtual ~IncrementalDecoder() = default;
  /// As Decoder::setPixelBudget: set before the first feed.
  void setPixelBudget(uint64_t pixels) { budget_ = pixels ? pixels : 1; }
  /// Takes the file so far: the bytes fed before (which may have moved since) and new ones
  /// after them. Only the new ones are decoded.
  virtual State feed(const uint8_t* data, size_t size) = 0;
  virtual State state() const = 0;
  /// The image so far: sized once the header is read, `rows` decoded from the top; for an
  /// interlaced or progressive file every row holds the passes seen so far. Null before the
  /// header. A decoder that makes the picture only as its rows are asked for (an interlaced
  /// PNG's while its passes arrive) gives its size and rows without pixels: show() makes them.
  virtual const Raster* canvas() = 0;
  /// Hands the canvas over once done (the decoder is finished with it).
  virtual Raster takeCanvas() = 0;
  /// The rows of `shown` (what canvas() gave last) that may show otherwise than the canvas
  /// showed at the last call, rows at or past `rows` counting as clear: a copy made of the
  /// canvas then shows it again once it takes these. Every row at the first call, and when
  /// canvas() gives another raster than then. A decoder going down the picture changes the
  /// rows it added; an interlaced or progressive one, the rows it made again.
  RowSpans changedRows(const Raster& shown);
  /// The rows from the top of `shown` that a picture of the file so far shows: its decoded
  /// rows, and any below them already holding part of the picture; the rest is clear.
  virtual uint32_t rowsShown(const Raster& shown) const { return shown.rows; }
  /// Writes rows [from, to) of the picture `shown` (what canvas() gave last) into `into`, rows
  /// `shown.width` apart: those it shows as they are, the rest clear.
  virtual void show(const Raster& shown, uint32_t from, uint32_t to, uint32_t* into) const;
  /// The picture as shown at the last changedRows (rows `shown.width` apart) is kept whole in
  /// `picture` for as long as it can be locked: the memory of the last partial image made, kept
  /// by its owner until the next is made. A decoder may let go of what it holds of rows it will
  /// not change again and show them from there.
  virtual void keptIn(std::weak_ptr<const uint32_t> picture) { (void)picture; }
  /// The bytes of the file the codec has read so far, for tests and diagnostics: a file fed in
  /// pieces is read once, so this never passes the bytes fed.
  virtual size_t bytesRead() const = 0;

 protected:
  /// Rows [from, to) of what canvas() gives were made again since the last changedRows.
  void remade(uint32_t from, uint32_t to);
  void remadeAll() { allRemade_ = true; }

  uint64_t budget_ = kDecodedPixelBudget;

 private:
  RowSpans remade_;
  bool allRemade_ = true;
  const Raster* lastShown_ = nullptr;
  uint32_t lastRows_ = 0;
};

using IncrementalDecoderFactory = std::unique_ptr<IncrementalDecoder> (*)();

struct EncodeFrame {
  const Raster* raster = nullptr;
  double delay = 0.1;       // seconds, for animated formats
  double quality = -1;      // 0..1 for lossy formats; negative: the codec's default
};

struct EncodeOptions {
  int loopCount = 0;        // animated formats: 0 = forever
};

using DecoderFactory = std::unique_ptr<Decoder> (*)(const uint8_t* data, size_t size, bool complete);
using EncodeFunction = bool (*)(const std::vector<EncodeFrame>& frames, const EncodeOptions& options,
                                std::vector<uint8_t>& out);

struct Codec {
  ImageFormat format = ImageFormat::Unknown;
  DecoderFactory decoder = nullptr;
  EncodeFunction encoder = nullptr;
  bool encodesAnimation = false;
  /// For formats whose still images decode as their bytes arrive.
  IncrementalDecoderFactory incremental = nullptr;
};

/// The codec for a format, or null.
const Codec* codecFor(ImageFormat format);

}  // namespace gfx::codecs
