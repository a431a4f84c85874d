/*
 * Places four rounded cards in a mosaic whose measures all follow from the view's width, and
 * prepares an export with the view's own proportions. The layout never reads the view's height, so
 * the host has to size the canvas by the rule in canvasSize, which the registered setup shares,
 * for the mosaic to fit.
 */
#include "templates/collage-a/four_cards_view.h"

#include "canvas/lab_registry.h"
#include "canvas/rounded_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

void FourCardsView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 3 : 10;
    // Derived from the spacing, so it has to follow that assignment.
    s.paddingLeft = s.paddingTop = 2 * s.itemSpacing;
    s.canvasRatio = 0.75;
    s.itemCorner = 8;
    setWhiteCanvas();
    const double ratios[] = {4.0 / 3.0, 1, 1, kTallRatio};
    for (long i = 0; i < 4; ++i) addSlot(i, ratios[i], 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

LabSlotScreenshot::Traits FourCardsView::screenshotTraits() const { return RoundedSlotScreenshot::traits(); }

void FourCardsView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    // With W 375, padding 20 and spacing 10, cw is 335, the top card is 251.25 high and each
    // square is 162.5. The tall card is then 162.5 x 335, as high as both squares and their gap.
    const double cw = W - 2 * pl, t = 0.75 * cw, g = (cw - s) / 2;
    const gfx::Rect frames[] = {{pl, pt, cw, t},
                                {pl, pt + t + s, g, g},
                                {pl, pt + t + 2 * s + g, g, g},
                                {pl + g + s, pt + t + s, g, 2 * g + s}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 4; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->setItemCorner(thumb() ? 4 : itemCorner());
    }
}

size_rules::Result FourCardsView::canvasSize(double width, double maxHeight) const {
    return size_rules::fourCards(labSizeInput(*this, width, maxHeight, width));
}

// The base call comes first because the state it prepares is edited here. The ratio is written to
// a clone of the settings that replaces the state's pointer, so the settings object it pointed to
// before is left unchanged. A view with no height falls back to 0.75.
gfx::Size FourCardsView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const double ratio = viewSize.height > 0 ? viewSize.width / viewSize.height : 0.75;
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    return RoundedSlotScreenshot::prepare(state, ratio, minWidth);
}

void FourCardsView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourCardsView>(gfx::Rect{}, thumb));
    });

    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fourCardsView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourCardsView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        const size_rules::Result r = size_rules::fourCards(labSizeInput(view, context));
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
