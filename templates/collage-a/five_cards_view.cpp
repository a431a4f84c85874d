/*
 * Sizes and places five cards in a strip that starts lowered and alternates, and sizes the canvas
 * that shows it. canvasSizeForWidth picks the canvas height from a card width; layoutCards then
 * works back from that height to the same card width, so the factor 1.2 and the paddings must
 * match in both. The layout returns the content's width, which in the editor may exceed the
 * view's.
 */
#include "templates/collage-a/five_cards_view.h"

#include <algorithm>

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"
#include "toolkit/device_manager.h"

namespace vl {

void FiveCardsView::initView() {
    LabDeviceCardTemplate::initView();
    LabSettings& s = mutableSettings();
    const bool pad = DeviceManager::iPad();
    s.maxNodeCount = 5;
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = double(0.5625f);
    s.itemRatioString = "9:16";
    s.allowItemRatio = true;
    s.itemSpacing = thumb() ? (pad ? 6 : 10) : 20;
    s.itemCorner = thumb() ? (pad ? 4 : 8) : 10;
    s.paddingLeft = s.paddingTop = 2 * s.itemSpacing;
    setWhiteCanvas();
    addCards(5, {0.5, 0.5});
    if (thumb()) reloadDataAtIndex(-1);
}

gfx::Size FiveCardsView::layoutCards() {
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    const double r = cardRatio();
    double w = 0, h = 0, C = W;
    if (thumb()) {
        w = (W - 2 * pl - 4 * s) / 5;
        h = w / r;
    } else {
        // A lowered card drops by 0.2 of its height, so the strip needs 1.2 card heights between
        // the paddings. With H 373.33, padding 40, spacing 20 and ratio 0.5625, h is 244.44, w is
        // 137.5 and the content is 847.5 wide.
        h = (H - 2 * pt) / double(1.2f);
        w = r * h;
        C = 5 * w + 4 * s + 2 * pl;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        const double x = pl + (w + s) * double(i);
        const double y = pt + (i % 2 == 0 ? double(0.2f) * h : 0);
        placeCard(i, {w, h}, {x + w / 2, y + h / 2});
    }
    return {C, H};
}

double FiveCardsView::exportRatio() const {
    // The whole strip: the content's own shape.
    return viewSize.width > 0 && viewSize.height > 0 ? viewSize.width / viewSize.height : 1;
}

gfx::Size FiveCardsView::canvasSizeForWidth(double width, double maxHeight) const {
    const LabSettings& st = settings();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    const double r = cardRatio();
    double c = DeviceManager::iPad() ? (width - 2 * pl - 4 * s) / 5 : (width - 2 * pl - s) / 2;
    double H = double(1.2f) * c / r + 2 * pt;
    // Past the cap the card width is solved back from the height, and the canvas narrows if five
    // such cards no longer fill the width.
    if (H > maxHeight) {
        H = maxHeight;
        c = r * (H - 2 * pt) / double(1.2f);
    }
    const double W = std::min(width, 2 * pl + 5 * c + 4 * s);
    return {W, H};
}

void FiveCardsView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveCardsView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<FiveCardsView>(kLabType, "fiveCardsView");
}

}  // namespace vl
