/*
 * Limits a spacing to a fence thickness, supplies the fence colours and export values, and drives
 * a fence drag. addPanGesture passes each pan step to the caller's function, which can hand it to
 * applyDragStep. That call keeps no state of its own: highlight and position live in the fence
 * view, and the distance in the gesture.
 */
#include "templates/collage-a/fence_collage.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/pan.h"
#include "platform/ui/view.h"

namespace vl::FenceCollage {

double thickness(std::int64_t itemSpacing) { return std::max(10.0, std::min(20.0, double(itemSpacing))); }

gfx::Color dragColor() { return gfx::Color::displayP3(0.016, 0.698, 0.416, 0.5); }
gfx::Color tutorialColor() { return gfx::Color::displayP3(0.016, 0.698, 0.416, 0.35); }

void addPanGesture(const std::shared_ptr<ui::View>& fence, DragStep step) {
    fence->setUserInteractionEnabled(true);
    fence->setMultipleTouchEnabled(true);
    // The fence holds the recognizer, so a strong capture here would make a cycle and keep both
    // alive.
    std::weak_ptr<ui::View> weak = fence;
    auto pan = std::make_shared<ui::PanGestureRecognizer>([weak, step](ui::GestureRecognizer& g) {
        if (auto view = weak.lock(); view && step) step(*view, g);
    });
    fence->addGestureRecognizer(pan);
}

DragPhase applyDragStep(ui::GestureRecognizer& gesture, ui::View& fence, const std::function<gfx::Point(gfx::Point)>& clamp) {
    using S = ui::GestureRecognizerState;
    const S s = gesture.state();
    if (s == S::Began) {
        fence.setBackgroundColor(dragColor());
        return DragPhase::Began;
    }
    if (s == S::Ended || s == S::Failed || s == S::Cancelled) {
        fence.setBackgroundColor(gfx::Color::clear());
        return DragPhase::Ended;
    }
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&gesture);
    if (!pan) return DragPhase::Moved;
    const gfx::Point d = pan->translationInView(&fence);
    const gfx::Rect f = fence.frame();
    gfx::Point c = fence.center();
    if (f.width() > f.height())
        c.y += d.y;
    else if (f.height() > f.width())
        c.x += d.x;
    fence.setCenter(clamp ? clamp(c) : c);
    // The centre has already taken this distance. Without the reset, running totals of 5 and then
    // 8 would move the fence 13.
    pan->setTranslation({0, 0}, &fence);
    return DragPhase::Moved;
}

gfx::Size exportSize(double canvasRatio, double minWidth) {
    return {std::trunc(canvasRatio * minWidth), std::trunc(minWidth)};
}

LabSlotScreenshot::Traits traits() {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paper();
    t.alphaForClearCanvas = true;
    return t;
}

}  // namespace vl::FenceCollage
