/*
 * Sets up and lays out a row of three device cards. initView() fills the settings, with smaller
 * spacing and corners for a thumbnail, and layoutCards() later derives each card's size and centre
 * from them and the current bounds.
 */
#include "templates/collage-a/three_cards_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"
#include "toolkit/device_manager.h"

namespace vl {

void ThreeCardsView::initView() {
    LabDeviceCardTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = true;
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = double(0.5625f);
    s.itemRatioString = "9:16";
    s.allowItemRatio = true;
    s.itemSpacing = thumb() ? 6 : 16;
    s.itemCorner = thumb() ? (DeviceManager::iPad() ? 4 : 6) : 10;
    s.spacingY = s.itemSpacing;
    s.paddingLeft = s.paddingTop = 2 * s.itemSpacing;
    setWhiteCanvas();
    addCards(3, {0.5, 0.5});
    if (thumb()) reloadDataAtIndex(-1);
}

gfx::Size ThreeCardsView::layoutCards() {
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing),
                 sy = double(st.spacingY);
    const double r = cardRatio();
    double w = (W - 2 * pl - 2 * s) / 3, h = w / r, left = pl;
    // On a 400 by 240 canvas with paddings 32, spacings 16 and ratio 0.5625, the width alone would
    // give cards about 180 high. That exceeds the height, so they become 90 by 160 and the row
    // starts at 49.
    if (2 * pt + h + sy > H) {
        h = H - 2 * pt - sy;
        w = r * h;
        left = (W - (3 * w + 2 * s)) / 2;
    }
    placeCard(0, {w, h}, {left + w / 2, H / 2 + sy});
    placeCard(1, {w, h}, {W / 2, H / 2 - sy});
    placeCard(2, {w, h}, {W - left - w / 2, H / 2 + sy});
    return {W, H};
}

gfx::Size ThreeCardsView::canvasSizeForWidth(double width, double maxHeight) const {
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    double W = width, H = width / ratio;
    // Capping the height narrows the width to keep the ratio: 400 by 300 capped at 240 becomes 320
    // by 240.
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

void ThreeCardsView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeCardsView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<ThreeCardsView>(kLabType, "threeCardsView");
}

}  // namespace vl
