// Frame, coordinate conversion between layers and hit testing.
#include <algorithm>
#include <cmath>

#include "platform/ui/layer/Layer.h"
#include "platform/ui/layer/LayerPlacement.h"

namespace ui {

// Conjugates `t` by a translation: (x, y, z) is moved to the origin, `t` is applied there, and the
// result is moved back. The point (x, y, z) therefore stays fixed under the result, where `t`
// alone would keep the origin fixed.
gfx::Transform3D transformAroundPoint(const gfx::Transform3D& t, double x, double y, double z) {
  auto m = gfx::Transform3DMakeTranslation(-x, -y, -z);
  m = gfx::Transform3DConcat(m, t);
  return gfx::Transform3DConcat(m, gfx::Transform3DMakeTranslation(x, y, z));
}

// Maps the layer's bounds coordinates into its superlayer's coordinates. First the anchor point,
// taken in bounds coordinates as the bounds origin plus the anchor fraction of the size (depth
// from anchorPointZ), is moved to the origin. Then the layer's transform is applied about it, and
// the result is moved to position and zPosition. Example: bounds {0,0,100,50}, anchor (0.5,0.5),
// position (200,100) and an identity transform send (50,25) to (200,100), so frame() is
// {150,75,100,50}.
gfx::Transform3D layerPlacement(const Layer& l) {
  gfx::Rect b = l.bounds();
  gfx::Point a = l.anchorPoint();
  auto m = gfx::Transform3DMakeTranslation(-b.origin.x - a.x * b.size.width, -b.origin.y - a.y * b.size.height,
                                           -l.anchorPointZ());
  m = gfx::Transform3DConcat(m, l.transform());
  return gfx::Transform3DConcat(m, gfx::Transform3DMakeTranslation(l.position().x, l.position().y, l.zPosition()));
}

namespace {

// Returns the axis-aligned box around the four transformed corners, so a rotated rect gives a
// larger box than itself. A null rect is returned unchanged instead of becoming a box of
// infinities.
gfx::Rect mapRect(const gfx::Rect& r, const gfx::Transform3D& t) {
  if (gfx::RectIsNull(r)) return r;
  gfx::Point c[4] = {r.origin,
                     {r.origin.x + r.size.width, r.origin.y},
                     {r.origin.x, r.origin.y + r.size.height},
                     {r.origin.x + r.size.width, r.origin.y + r.size.height}};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (auto& p : c) {
    gfx::Point q = gfx::PointApplyTransform3D(p, t);
    minX = std::min(minX, q.x);
    minY = std::min(minY, q.y);
    maxX = std::max(maxX, q.x);
    maxY = std::max(maxY, q.y);
  }
  return gfx::RectMake(minX, minY, maxX - minX, maxY - minY);
}

// Follows superlayer links to the top of the tree; the conversions use it to tell whether two
// layers share a root.
const Layer* rootOf(const Layer* l) {
  while (auto s = l->superlayer()) l = s.get();
  return l;
}

}  // namespace

gfx::Rect Layer::frame() const { return mapRect(bounds_, layerPlacement(*this)); }

// Without a transform, position is set so the anchor point lands at the same fraction of the new
// frame, and the bounds origin is kept. Example: anchor (0.5,0.5) and f {10,20,100,40} give
// position (60,40) and a bounds size of 100x40.
void Layer::setFrame(gfx::Rect f) {
  f = gfx::RectStandardize(f);
  if (gfx::Transform3DIsIdentity(transform_)) {
    setPosition({f.origin.x + anchorPoint_.x * f.size.width, f.origin.y + anchorPoint_.y * f.size.height});
    setBounds({bounds_.origin, f.size});
    return;
  }
  // With a transform the frame is the transformed box: keep the transform, fit the centre.
  gfx::Rect current = frame();
  // A zero-sized current frame keeps a scale of 1 instead of dividing by zero, so that axis cannot
  // be resized through this path.
  double sx = current.size.width > 0 ? f.size.width / current.size.width : 1;
  double sy = current.size.height > 0 ? f.size.height / current.size.height : 1;
  setBounds({bounds_.origin, {bounds_.size.width * sx, bounds_.size.height * sy}});
  // The frame is measured again after the resize, and the position is shifted by the gap so that
  // the frame's origin lands on f.origin.
  gfx::Rect now = frame();
  setPosition({position_.x + f.origin.x - now.origin.x, position_.y + f.origin.y - now.origin.y});
}

// Adds the superlayer's sublayerTransform, applied about the superlayer's anchor point in its
// bounds coordinates, on top of the layer's own placement.
gfx::Transform3D Layer::transformToSuperlayer() const {
  auto m = layerPlacement(*this);
  if (auto s = superlayer(); s && !gfx::Transform3DIsIdentity(s->sublayerTransform())) {
    gfx::Rect sb = s->bounds();
    double cx = sb.origin.x + s->anchorPoint().x * sb.size.width;
    double cy = sb.origin.y + s->anchorPoint().y * sb.size.height;
    m = gfx::Transform3DConcat(m, transformAroundPoint(s->sublayerTransform(), cx, cy, s->anchorPointZ()));
  }
  return m;
}

// Concatenates each layer's step up to its superlayer, from this layer to the top, so the result
// maps this layer's coordinates into the root's. The root's own placement is not part of it.
// `hold` keeps each superlayer referenced after the loop's `s` goes out of scope, while `l` still
// points at it.
gfx::Transform3D Layer::transformToRoot() const {
  gfx::Transform3D m;
  const Layer* l = this;
  Ref<Layer> hold;
  while (auto s = l->superlayer()) {
    m = gfx::Transform3DConcat(m, l->transformToSuperlayer());
    hold = s;
    l = hold.get();
  }
  return m;
}

// Routes through root coordinates: the point goes up from this layer, then down by the inverse of
// the target's root transform. A null target means root coordinates. A layer in a different tree
// gets `p` back unchanged.
gfx::Point Layer::convertPointToLayer(gfx::Point p, const Layer* layer) const {
  if (layer == this) return p;
  gfx::Point inRoot = gfx::PointApplyTransform3D(p, transformToRoot());
  if (!layer) return inRoot;
  if (rootOf(layer) != rootOf(this)) return p;
  return gfx::PointApplyTransform3D(inRoot, gfx::Transform3DInvert(layer->transformToRoot()));
}
// With a null layer, `p` is taken as a point in root coordinates; otherwise the other layer
// converts towards this one.
gfx::Point Layer::convertPointFromLayer(gfx::Point p, const Layer* layer) const {
  if (layer == this) return p;
  if (!layer) return gfx::PointApplyTransform3D(p, gfx::Transform3DInvert(transformToRoot()));
  return layer->convertPointToLayer(p, this);
}
// The same route as the point conversion, but each mapRect step takes a bounding box, so a rect
// that is rotated on the way can come back larger than it went in.
gfx::Rect Layer::convertRectToLayer(gfx::Rect r, const Layer* layer) const {
  if (layer == this) return r;
  gfx::Rect inRoot = mapRect(r, transformToRoot());
  if (!layer) return inRoot;
  if (rootOf(layer) != rootOf(this)) return r;
  return mapRect(inRoot, gfx::Transform3DInvert(layer->transformToRoot()));
}
gfx::Rect Layer::convertRectFromLayer(gfx::Rect r, const Layer* layer) const {
  if (layer == this) return r;
  if (!layer) return mapRect(r, gfx::Transform3DInvert(transformToRoot()));
  return layer->convertRectToLayer(r, this);
}

bool Layer::containsPoint(gfx::Point p) const { return gfx::RectContainsPoint(bounds_, p); }

// `p` is in the superlayer's coordinates. A hidden layer answers null for itself and for all of
// its sublayers.
Ref<Layer> Layer::hitTest(gfx::Point p) {
  if (hidden_) return nullptr;
  gfx::Point local = gfx::PointApplyTransform3D(p, gfx::Transform3DInvert(transformToSuperlayer()));
  return hitTestLocal(local);
}

Ref<Layer> Layer::hitTestLocal(gfx::Point local) {
  bool inside = containsPoint(local);
  if (masksToBounds_ && !inside) return nullptr;
  // Front-most first: higher z, then later in the list.
  std::vector<Layer*> order;
  order.reserve(sublayers_.size());
  for (auto& s : sublayers_) order.push_back(s.get());
  // The stable sort keeps list order among equal z, so walking it backwards visits higher z first
  // and, within the same z, the later sublayer first.
  std::stable_sort(order.begin(), order.end(), [](Layer* a, Layer* b) { return a->zPosition() < b->zPosition(); });
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (auto hit = (*it)->hitTest(local)) return hit;
  // A layer answers itself only for a point inside its own bounds. Without masksToBounds, a
  // sublayer that sticks out can still be hit outside them.
  return inside ? std::static_pointer_cast<Layer>(shared_from_this()) : nullptr;
}

}  // namespace ui
