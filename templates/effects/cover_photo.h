#pragma once
// The photo of a one-photo effect template panned and pinched inside its frame: a pinch never
// leaves it smaller than the frame, a pan that uncovers the frame snaps back over 0.3 s (ease-out)
// and the crop is written into the node when it has settled. Main thread only.

#include <functional>
#include <memory>

#include "platform/gfx/geometry.h"
#include "toolkit/lab_node.h"

namespace ui {
class PinchGestureRecognizer;
class View;
}  // namespace ui

namespace vl::effects {

// One pinch step (began or changed): the photo grows or shrinks about its centre, kept covering
// `frame`; the recogniser's scale is reset.
void coverPinchStep(ui::View& photo, ui::PinchGestureRecognizer& gesture, gfx::Size frame);
// Settles the photo: when it covers `frame` `done` runs at once, else the photo slides back to the
// nearer edges first (`moved` runs inside the animation with the photo's final frame).
void settleCover(const std::shared_ptr<ui::View>& photo, gfx::Size frame, std::function<void(const gfx::Rect&)> moved,
                 std::function<void()> done);
// The node's crop from the photo's frame in a frame of `frame`.
void writeCoverCrop(LabNode& node, const gfx::Rect& photo, gfx::Size frame);

}  // namespace vl::effects
