#pragma once
// Dragging an overlay (a caption or a sticker) over a canvas: the view follows the finger, and a
// centre that lands near the middle of the canvas snaps onto it.

#include <cmath>

#include "platform/gfx/geometry.h"
#include "platform/ui/pan.h"
#include "platform/ui/view.h"

namespace vl {

// Moves `view` by the pan's translation since the last step; `center` is the running centre.
inline void followPan(ui::PanGestureRecognizer& pan, ui::View& view, gfx::Point& center) {
    const gfx::Point t = pan.translationInView(&view);
    center = {center.x + t.x, center.y + t.y};
    view.setCenter(center);
    pan.setTranslation({0, 0}, &view);
}

// `c` with each coordinate within 5 points of the middle of a W x H canvas put on the middle.
inline gfx::Point snappedToMiddle(gfx::Point c, double W, double H) {
    if (std::abs(c.x - W / 2) < 5) c.x = W / 2;
    if (std::abs(c.y - H / 2) < 5) c.y = H / 2;
    return c;
}

}  // namespace vl
