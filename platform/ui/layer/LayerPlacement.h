#pragma once
// Where a layer sits in its superlayer, for the geometry a layer answers and for the compositor
// that draws it: one definition, so that what is hit and what is drawn never differ.
#include "platform/ui/layer/Layer.h"

namespace ui {

/// `t` applied about the point (x, y, z) rather than the origin.
gfx::Transform3D transformAroundPoint(const gfx::Transform3D& t, double x, double y, double z);
/// The layer's own placement in its superlayer, without the superlayer's sublayer transform.
gfx::Transform3D layerPlacement(const Layer& l);

}  // namespace ui
