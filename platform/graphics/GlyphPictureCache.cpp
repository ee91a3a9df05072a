#include "platform/graphics/GlyphPictureCache.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace gfx {

namespace {

// What an entry costs beyond its pixels: the entry, its index slot and the shared buffer.
constexpr size_t kTileEntryOverhead = 160;

// Resamples the picture as the context's direct drawing does (clipped to the picture's own
// rectangle, edges padded, the same filter), into a tile whose origin is a whole device pixel,
// so that compositing it takes no second resampling.
GlyphPictureTile resampleTile(const BitmapImage& picture, const GlyphPictureCache::Key& key, size_t maxBytes) {
  cairo_matrix_t m = {key.xx, key.yx, key.xy, key.yy, key.phaseX, key.phaseY};
  for (double v : {m.xx, m.yx, m.xy, m.yy})
    if (!std::isfinite(v)) return {};
  if (!(key.phaseX >= 0 && key.phaseX < 1 && key.phaseY >= 0 && key.phaseY < 1)) return {};
  if (cairo_matrix_t inverse = m; cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return {};
  cairo_surface_t* source = picture.cairoSurface();
  if (!source) return {};
  const double w = static_cast<double>(picture.width()), h = static_cast<double>(picture.height());
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (double px : {0.0, w}) {
    for (double py : {0.0, h}) {
      double dx = px, dy = py;
      cairo_matrix_transform_point(&m, &dx, &dy);
      x1 = std::min(x1, dx), x2 = std::max(x2, dx), y1 = std::min(y1, dy), y2 = std::max(y2, dy);
    }
  }
  if (!(x2 - x1 < 2048 && y2 - y1 < 2048)) return {};  // also false for NaN
  const int left = static_cast<int>(std::floor(x1)), top = static_cast<int>(std::floor(y1));
  const int width = std::max(1, static_cast<int>(std::ceil(x2)) - left);
  const int height = std::max(1, static_cast<int>(std::ceil(y2)) - top);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0 || static_cast<size_t>(stride) * static_cast<size_t>(height) > maxBytes) return {};
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(bytes->data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  m.x0 -= left;
  m.y0 -= top;
  cairo_set_matrix(cr, &m);
  cairo_set_antialias(cr, static_cast<cairo_antialias_t>(key.antialias));
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_filter(p, static_cast<cairo_filter_t>(key.filter));
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  if (!ok) return {};
  return GlyphPictureTile(std::move(bytes), left, top, width, height, stride);
}

}  // namespace

cairo_surface_t* GlyphPictureTile::createSurface() const {
  // Cairo never writes to a surface it only reads from as a source.
  auto* data = const_cast<uint8_t*>(bytes_->data());
  return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width_, height_, stride_);
}

size_t GlyphPictureCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<const void*>()(k.picture);
  auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  for (double v : {k.xx, k.yx, k.xy, k.yy, k.phaseX, k.phaseY}) mix(std::bit_cast<uint64_t>(v));
  mix(uint64_t(static_cast<uint32_t>(k.filter)) | uint64_t(static_cast<uint32_t>(k.antialias)) << 32);
  return h;
}

GlyphPictureCache& GlyphPictureCache::shared() {
  // Never destroyed: a drawing thread may still be drawing text while the process exits.
  static auto* cache = new GlyphPictureCache();
  return *cache;
}

GlyphPictureCache::GlyphPictureCache(size_t byteLimit) : byteLimit_(byteLimit) {}

GlyphPictureTile GlyphPictureCache::tile(const Ref<BitmapImage>& picture, const Key& key) {
  if (!picture || key.picture != picture.get()) return {};
  size_t maxBytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      ++stats_.hits;
      return it->second->tile;
    }
    ++stats_.misses;
    // A tile that would crowd out many others is not worth keeping: the caller draws the
    // picture directly.
    maxBytes = byteLimit_ / 16;
  }
  // Resampled unlocked: other threads' glyphs need not wait for this one.
  GlyphPictureTile made = resampleTile(*picture, key, maxBytes);
  if (!made) return {};
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) return it->second->tile;  // another thread won
  Entry e{key, picture, made,
          static_cast<size_t>(made.height()) *
                  static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, made.width())) +
              kTileEntryOverhead};
  bytes_ += e.bytes;
  entries_.push_front(std::move(e));
  index_.emplace(key, entries_.begin());
  trimLocked();
  return made;
}

void GlyphPictureCache::trimLocked() {
  while (bytes_ > byteLimit_ && !entries_.empty()) {
    const Entry& last = entries_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    entries_.pop_back();
    ++stats_.evictions;
  }
}

size_t GlyphPictureCache::byteLimit() const {
  std::lock_guard lock(mutex_);
  return byteLimit_;
}

void GlyphPictureCache::setByteLimit(size_t bytes) {
  std::lock_guard lock(mutex_);
  byteLimit_ = bytes;
  trimLocked();
}

size_t GlyphPictureCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

size_t GlyphPictureCache::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

GlyphPictureCache::Stats GlyphPictureCache::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void GlyphPictureCache::removeAll() {
  std::lock_guard lock(mutex_);
  index_.clear();
  entries_.clear();
  bytes_ = 0;
}

}  // namespace gfx
