#pragma once
// Glyphs drawn once into device pixels, so that showing the same glyph again at the same size,
// angle and pixel phase is one composite: outlines rasterised into 8-bit coverage (instead of
// a path fill each time), colour pictures resampled into premultiplied colour (instead of
// scaling the large strike picture each time). One shared instance for the process, bounded
// by bytes (least recently used tiles go first); safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Path.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

/// A glyph in device pixels: coverage rows (A8) of an outline or premultiplied ARGB32 rows of a
/// picture, placed at (x, y) device pixels from the whole pixel the glyph's origin falls in.
/// The bytes never change once made, so a tile can be drawn on one thread while the cache
/// evicts it on another.
class GlyphTile {
 public:
  enum class Kind : uint8_t { Coverage, Color };
  GlyphTile() = default;
  GlyphTile(std::shared_ptr<const std::vector<uint8_t>> bytes, Kind kind, int x, int y, int width, int height,
            int stride)
      : bytes_(std::move(bytes)), kind_(kind), x_(x), y_(y), width_(width), height_(height), stride_(stride) {}
  explicit operator bool() const { return bytes_ != nullptr; }
  Kind kind() const { return kind_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  /// Row `y`: `width()` bytes of coverage, or `width()` pixels of 4 bytes.
  const uint8_t* row(int y) const { return bytes_->data() + static_cast<size_t>(y) * static_cast<size_t>(stride_); }
  /// Bytes of the rows.
  size_t byteCount() const { return static_cast<size_t>(height_) * static_cast<size_t>(stride_); }
  /// A new surface over the tile's bytes (A8 or ARGB32), for one drawing; the caller destroys
  /// it while still holding this tile.
  cairo_surface_t* createSurface() const;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  Kind kind_ = Kind::Coverage;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, stride_ = 0;
};

class GlyphTileCache {
 public:
  /// What a tile depends on: what it draws (an outline or a picture; the entry holds it, so its
  /// identity stays a sound key), the linear part of the transform from the outline's units or
  /// the picture's pixels to device pixels, the origin's phase within its device pixel in
  /// [0, 1) (the caller snaps it to a grid: quarters for outlines, a grid far finer than the
  /// sampler's for pictures), and how it is rendered: the antialiasing, the curve tolerance of
  /// an outline, the sampling filter of a picture. A picture's tile composited elsewhere
  /// matches drawing the picture there directly but for the sampler's own rounding, which
  /// depends on where in the target it works: at most 2 levels in a few edge and detail pixels.
  struct Key {
    const rt::Object* source = nullptr;
    double xx = 1, yx = 0, xy = 0, yy = 1;
    double phaseX = 0, phaseY = 0;
    int antialias = 0;
    double tolerance = 0.1;
    int filter = 0;
    bool operator==(const Key& o) const = default;
  };
  struct Stats {
    size_t hits = 0;
    size_t misses = 0;
    size_t evictions = 0;
  };
  static constexpr size_t kDefaultByteLimit = 12 * 1024 * 1024;

  static GlyphTileCache& shared();
  explicit GlyphTileCache(size_t byteLimit = kDefaultByteLimit);
  GlyphTileCache(const GlyphTileCache&) = delete;
  GlyphTileCache& operator=(const GlyphTileCache&) = delete;

  /// The coverage of `outline` filled through `key` (whose source must be `outline`), as the
  /// context fills a path, rasterised on a miss.
  GlyphTile coverage(const Ref<Path>& outline, const Key& key);
  /// `picture` resampled through `key` (whose source must be `picture`) as the context draws
  /// it (clipped to its own rectangle, edges padded), on a miss.
  GlyphTile color(const Ref<BitmapImage>& picture, const Key& key);
  // Both are empty when no tile fits: one too large to be worth keeping (over a sixteenth of
  // the limit), a transform that is not invertible or finite, a phase outside [0, 1).

  size_t byteLimit() const;
  /// Evicts down to the new limit at once.
  void setByteLimit(size_t bytes);
  /// Bytes held by the kept tiles, their bookkeeping included.
  size_t bytes() const;
  size_t count() const;
  Stats stats() const;
  void removeAll();

 private:
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    Key key;
    Ref<const rt::Object> source;  // keeps the key's source alive
    GlyphTile tile;
    size_t bytes = 0;
  };
  /// The tile for `key`, made by `make(maxBytes)` on a miss.
  template <class Make>
  GlyphTile tile(Ref<const rt::Object> source, const Key& key, Make make);
  void trimLocked();

  mutable std::mutex mutex_;
  size_t byteLimit_;
  size_t bytes_ = 0;
  Stats stats_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace gfx
