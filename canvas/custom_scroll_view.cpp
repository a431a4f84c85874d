#include "canvas/custom_scroll_view.h"

namespace vl {

bool CustomScrollView::touchesShouldCancelInContentView(ui::View* view) {
    (void)view;
    return true;
}

gfx::Point CustomScrollView::locationOf(const ui::TouchSet& touches) const {
    for (const auto& touch : touches) {
        if (touch) return touch->locationInView(this);
    }
    return {};
}

void CustomScrollView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    ui::ScrollView::touchesBegan(touches, event);
    beganPoint = locationOf(touches);
    if (allowSwipe_ && beganBlock) beganBlock(beganPoint);
}

void CustomScrollView::touchesMoved(const ui::TouchSet& touches, const ui::Event* event) {
    ui::ScrollView::touchesMoved(touches, event);
    if (allowSwipe_ && movedBlock) movedBlock(locationOf(touches));
}

void CustomScrollView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    ui::ScrollView::touchesEnded(touches, event);
    if (allowSwipe_ && endedBlock) endedBlock(locationOf(touches));
}

void CustomScrollView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    ui::ScrollView::touchesCancelled(touches, event);
    if (allowSwipe_ && endedBlock) endedBlock(locationOf(touches));
}

}  // namespace vl
