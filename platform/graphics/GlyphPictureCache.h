#pragma once
// Colour glyph pictures resampled once into device pixels, so that showing the same glyph
// again at the same size, angle and pixel phase is one plain composite instead of scaling the
// large strike picture again. One shared instance for the process, bounded by bytes (least
// recently used tiles go first); safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Bitmap.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

/// A resampled picture: premultiplied ARGB32 rows placed at (x, y) device pixels from the
/// whole pixel the picture's transform puts its origin in. The bytes never change once made,
/// so a tile can be drawn on one thread while the cache evicts it on another.
class GlyphPictureTile {
 public:
  GlyphPictureTile() = default;
  GlyphPictureTile(std::shared_ptr<const std::vector<uint8_t>> bytes, int x, int y, int width, int height, int stride)
      : bytes_(std::move(bytes)), x_(x), y_(y), width_(width), height_(height), stride_(stride) {}
  explicit operator bool() const { return bytes_ != nullptr; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  /// Row `y`, `width()` pixels of 4 bytes.
  const uint8_t* row(int y) const { return bytes_->data() + static_cast<size_t>(y) * static_cast<size_t>(stride_); }
  /// A new ARGB32 surface over the tile's bytes, for one drawing; the caller destroys it while
  /// still holding this tile.
  cairo_surface_t* createSurface() const;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, stride_ = 0;
};

class GlyphPictureCache {
 public:
  /// What a tile depends on besides the picture: the picture-pixels to device-pixels
  /// transform's linear part, the fractional part of its translation (rounded by the caller to
  /// a grid far finer than the sampler's), the sampling filter and the antialiasing of the
  /// picture's edges. A tile composited elsewhere matches drawing the picture there directly
  /// but for the sampler's own rounding, which depends on where in the target it works: at
  /// most 2 levels in a few edge and detail pixels.
  struct Key {
    const BitmapImage* picture = nullptr;
    double xx = 1, yx = 0, xy = 0, yy = 1;
    double phaseX = 0, phaseY = 0;
    int filter = 0;
    int antialias = 0;
    bool operator==(const Key& o) const = default;
  };
  struct Stats {
    size_t hits = 0;
    size_t misses = 0;
    size_t evictions = 0;
  };
  static constexpr size_t kDefaultByteLimit = 8 * 1024 * 1024;

  static GlyphPictureCache& shared();
  explicit GlyphPictureCache(size_t byteLimit = kDefaultByteLimit);
  GlyphPictureCache(const GlyphPictureCache&) = delete;
  GlyphPictureCache& operator=(const GlyphPictureCache&) = delete;

  /// The tile of `picture` for `key` (whose picture must be `picture`), resampled on a miss.
  /// Empty when no tile fits: one too large to be worth keeping, a transform that is not
  /// invertible or finite, a phase outside [0, 1). The picture is held while its tile is kept,
  /// so its identity stays a sound key.
  GlyphPictureTile tile(const Ref<BitmapImage>& picture, const Key& key);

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
    Ref<BitmapImage> picture;  // keeps the key's picture alive
    GlyphPictureTile tile;
    size_t bytes = 0;
  };
  void trimLocked();

  mutable std::mutex mutex_;
  size_t byteLimit_;
  size_t bytes_ = 0;
  Stats stats_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace gfx
