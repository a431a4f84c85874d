/*
 * Keeps a photo covering its frame while it is pinched and settled: the sizes and resting places
 * come from pinchedCoverSize and coverSettledOrigin, and the functions here apply them to the view
 * or turn the resulting frame into node ratios.
 */
#include "templates/effects/cover_photo.h"

#include "canvas/lab_item_view.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

namespace vl::effects {

void coverPinchStep(ui::View& photo, ui::PinchGestureRecognizer& gesture, gfx::Size frame) {
    const gfx::Rect b = photo.bounds();
    const gfx::Point center = photo.center();
    photo.setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), frame)});
    photo.setCenter(center);
    // With the scale back at 1, the next step multiplies the bounds already changed here instead
    // of applying the whole gesture again.
    gesture.setScale(1);
}

void settleCover(const std::shared_ptr<ui::View>& photo, gfx::Size frame, std::function<void(const gfx::Rect&)> moved,
                 std::function<void()> done) {
    if (!photo) return;
    const gfx::Rect f = photo->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, frame);
    if (!settled) {
        if (done) done();
        return;
    }
    const gfx::Rect target{settled->x, settled->y, f.width(), f.height()};
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveEaseOut,
        [photo, target, moved] {
            photo->setCenter(target.center());
            if (moved) moved(target);
        },
        [done](bool) {
            if (done) done();
        });
}

void writeCoverCrop(LabNode& node, const gfx::Rect& photo, gfx::Size frame) {
    if (photo.width() <= 0 || photo.height() <= 0) return;
    // A 200 by 100 photo at x -50 in a 100 by 100 frame gives xRatio -0.25 and widthRatio 0.5.
    node.xRatio = photo.x() / photo.width();
    node.yRatio = photo.y() / photo.height();
    node.widthRatio = frame.width / photo.width();
    node.heightRatio = frame.height / photo.height();
}

}  // namespace vl::effects
