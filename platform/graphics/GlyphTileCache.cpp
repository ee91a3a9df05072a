#include "platform/graphics/GlyphTileCache.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace gfx {

namespace {

// What an entry costs beyond its rows: the entry, its index slot and the shared buffer.
constexpr size_t kEntryOverhead = 160;

cairo_format_t formatOf(GlyphTile::Kind kind) {
  return kind == GlyphTile::Kind::Coverage ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
}

// The key's transform with its phase as the translation; false when it cannot place a tile.
bool placement(const GlyphTileCache::Key& key, cairo_matrix_t* m) {
  *m = {key.xx, key.yx, key.xy, key.yy, key.phaseX, key.phaseY};
  for (double v : {m->xx, m->yx, m->xy, m->yy})
    if (!std::isfinite(v)) return false;
  if (!(key.phaseX >= 0 && key.phaseX < 1 && key.phaseY >= 0 && key.phaseY < 1)) return false;
  cairo_matrix_t inverse = *m;
  return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

// The device box `m` takes the rectangle to, and a surface over new zeroed bytes covering it
// from whole pixels `margin` wide; no surface when larger than `maxSide` or `maxBytes`.
struct Canvas {
  std::shared_ptr<std::vector<uint8_t>> bytes;
  cairo_surface_t* surface = nullptr;
  int left = 0, top = 0, width = 0, height = 0, stride = 0;
};

Canvas canvasFor(const Rect& box, const cairo_matrix_t& m, GlyphTile::Kind kind, int margin, double maxSide,
                 size_t maxBytes) {
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (double px : {RectGetMinX(box), RectGetMaxX(box)}) {
    for (double py : {RectGetMinY(box), RectGetMaxY(box)}) {
      double dx = px, dy = py;
      cairo_matrix_transform_point(&m, &dx, &dy);
      x1 = std::min(x1, dx), x2 = std::max(x2, dx), y1 = std::min(y1, dy), y2 = std::max(y2, dy);
    }
  }
  Canvas c;
  if (!(x2 - x1 < maxSide && y2 - y1 < maxSide)) return c;  // also false for NaN
  c.left = static_cast<int>(std::floor(x1)) - margin;
  c.top = static_cast<int>(std::floor(y1)) - margin;
  c.width = std::max(1, static_cast<int>(std::ceil(x2)) + margin - c.left);
  c.height = std::max(1, static_cast<int>(std::ceil(y2)) + margin - c.top);
  c.stride = cairo_format_stride_for_width(formatOf(kind), c.width);
  if (c.stride <= 0 || static_cast<size_t>(c.stride) * static_cast<size_t>(c.height) > maxBytes) return c;
  c.bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(c.stride) * static_cast<size_t>(c.height), 0);
  c.surface = cairo_image_surface_create_for_data(c.bytes->data(), formatOf(kind), c.width, c.height, c.stride);
  return c;
}

// Draws through `draw` (given the context placed on the canvas) and hands the bytes to a tile.
template <class Draw>
GlyphTile finish(Canvas& c, GlyphTile::Kind kind, cairo_matrix_t m, int antialias, Draw draw) {
  cairo_t* cr = cairo_create(c.surface);
  m.x0 -= c.left;
  m.y0 -= c.top;
  cairo_set_matrix(cr, &m);
  cairo_set_antialias(cr, static_cast<cairo_antialias_t>(antialias));
  draw(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(c.surface);
  cairo_surface_destroy(c.surface);
  if (!ok) return {};
  return GlyphTile(std::move(c.bytes), kind, c.left, c.top, c.width, c.height, c.stride);
}

// Rasterises the outline as the context's path fill would; a pixel of margin takes the
// antialiased edge, as control points only bound the curves.
GlyphTile rasterise(const Path& outline, const GlyphTileCache::Key& key, size_t maxBytes) {
  cairo_matrix_t m;
  if (!placement(key, &m)) return {};
  const Rect box = outline.boundingBox();
  if (RectIsNull(box)) return {};
  Canvas c = canvasFor(box, m, GlyphTile::Kind::Coverage, 1, 4096, maxBytes);
  if (!c.surface) return {};
  return finish(c, GlyphTile::Kind::Coverage, m, key.antialias, [&](cairo_t* cr) {
    cairo_set_tolerance(cr, key.tolerance);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    outline.appendToCairo(cr);
    cairo_fill(cr);
  });
}

// Resamples the picture as the context's direct drawing does (clipped to the picture's own
// rectangle, edges padded, the same filter), so that compositing the tile takes no second
// resampling.
GlyphTile resample(const BitmapImage& picture, const GlyphTileCache::Key& key, size_t maxBytes) {
  cairo_matrix_t m;
  if (!placement(key, &m)) return {};
  cairo_surface_t* source = picture.cairoSurface();
  if (!source) return {};
  const double w = static_cast<double>(picture.width()), h = static_cast<double>(picture.height());
  Canvas c = canvasFor(RectMake(0, 0, w, h), m, GlyphTile::Kind::Color, 0, 2048, maxBytes);
  if (!c.surface) return {};
  return finish(c, GlyphTile::Kind::Color, m, key.antialias, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_filter(p, static_cast<cairo_filter_t>(key.filter));
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  });
}

}  // namespace

cairo_surface_t* GlyphTile::createSurface() const {
  // Cairo never writes to a surface it only reads from as a mask or a source.
  auto* data = const_cast<uint8_t*>(bytes_->data());
  return cairo_image_surface_create_for_data(data, formatOf(kind_), width_, height_, stride_);
}

size_t GlyphTileCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<const void*>()(k.source);
  auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  for (double v : {k.xx, k.yx, k.xy, k.yy, k.phaseX, k.phaseY, k.tolerance}) mix(std::bit_cast<uint64_t>(v));
  mix(uint64_t(static_cast<uint32_t>(k.filter)) | uint64_t(static_cast<uint32_t>(k.antialias)) << 32);
  return h;
}

GlyphTileCache& GlyphTileCache::shared() {
  // Never destroyed: a drawing thread may still be drawing text while the process exits.
  static auto* cache = new GlyphTileCache();
  return *cache;
}

GlyphTileCache::GlyphTileCache(size_t byteLimit) : byteLimit_(byteLimit) {}

GlyphTile GlyphTileCache::coverage(const Ref<Path>& outline, const Key& key) {
  if (!outline || key.source != outline.get()) return {};
  return tile(outline, key, [&](size_t maxBytes) { return rasterise(*outline, key, maxBytes); });
}

GlyphTile GlyphTileCache::color(const Ref<BitmapImage>& picture, const Key& key) {
  if (!picture || key.source != picture.get()) return {};
  return tile(picture, key, [&](size_t maxBytes) { return resample(*picture, key, maxBytes); });
}

template <class Make>
GlyphTile GlyphTileCache::tile(Ref<const rt::Object> source, const Key& key, Make make) {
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
    // glyph directly.
    maxBytes = byteLimit_ / 16;
  }
  // Made unlocked: other threads' glyphs need not wait for this one.
  GlyphTile made = make(maxBytes);
  if (!made) return {};
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) return it->second->tile;  // another thread won
  Entry e{key, std::move(source), made, made.byteCount() + kEntryOverhead};
  bytes_ += e.bytes;
  entries_.push_front(std::move(e));
  index_.emplace(key, entries_.begin());
  trimLocked();
  return made;
}

void GlyphTileCache::trimLocked() {
  while (bytes_ > byteLimit_ && !entries_.empty()) {
    const Entry& last = entries_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    entries_.pop_back();
    ++stats_.evictions;
  }
}

size_t GlyphTileCache::byteLimit() const {
  std::lock_guard lock(mutex_);
  return byteLimit_;
}

void GlyphTileCache::setByteLimit(size_t bytes) {
  std::lock_guard lock(mutex_);
  byteLimit_ = bytes;
  trimLocked();
}

size_t GlyphTileCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

size_t GlyphTileCache::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

GlyphTileCache::Stats GlyphTileCache::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void GlyphTileCache::removeAll() {
  std::lock_guard lock(mutex_);
  index_.clear();
  entries_.clear();
  bytes_ = 0;
}

}  // namespace gfx
