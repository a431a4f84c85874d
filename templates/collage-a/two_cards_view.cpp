/*
 * Fans two cards out over the canvas. initView creates them and sets their tilt once, while
 * layoutCards works out their size and standing points from the current bounds. The cards
 * therefore scale with the canvas but keep their angles. canvasSizeForWidth gives the canvas
 * itself from the ratio in the settings.
 */
#include "templates/collage-a/two_cards_view.h"

#include <numbers>

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

void TwoCardsView::initView() {
    LabDeviceCardTemplate::initView();
    LabSettings& s = mutableSettings();
    s.maxNodeCount = 2;
    s.allowCanvasRatio = true;
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = double(0.5625f);
    s.itemRatioString = "9:16";
    s.allowItemRatio = true;
    s.allowItemRotate = true;
    s.itemCorner = thumb() ? 5 : 10;
    s.shadowRadius = 5;
    s.shadowOffset = {0, 5};
    setWhiteCanvas();
    // The anchor {0.5, 1} is the bottom centre, about which the rotation below turns. The cards
    // must exist before the loop indexes them.
    addCards(2, {0.5, 1});
    const double angles[2] = {-15, 15};
    for (std::size_t i = 0; i < 2; ++i) {
        // The node keeps degrees, the view's transform takes radians; both must describe the same
        // angle.
        nodeArray[i]->transformAngle = angles[i];
        containerViewArray[i]->setTransform(gfx::AffineTransform::rotation(angles[i] * std::numbers::pi / 180));
    }
    bringSubviewToFront(containerViewArray[0]);
    if (thumb()) reloadDataAtIndex(-1);
    setupShadow();
}

gfx::Size TwoCardsView::layoutCards() {
    const double W = bounds().width(), H = bounds().height();
    const double h = double(0.7f) * H, w = h * cardRatio();
    // The standing points are 0.76 of a card width apart, or 0.64 in a device frame. On a 400 by
    // 300 canvas at ratio 0.5625 without a frame, cards of 118.1 by 210 stand at x = 155.1 and
    // 244.9.
    const double m = device() ? double(0.32f) : double(0.38f);
    placeCard(0, {w, h}, {W / 2 - w * m, double(0.8f) * H});
    placeCard(1, {w, h}, {W / 2 + w * m, double(0.85f) * H});
    return {W, H};
}

gfx::Size TwoCardsView::canvasSizeForWidth(double width, double maxHeight) const {
    // A ratio of zero or less counts as square, which also avoids dividing by zero.
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    double W = width, H = width / ratio;
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

void TwoCardsView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TwoCardsView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<TwoCardsView>(kLabType, "twoCardsView");
}

}  // namespace vl
