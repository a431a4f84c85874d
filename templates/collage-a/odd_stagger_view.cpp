/*
 * Lays out two rows of photo slots with different cell counts and registers the views built on
 * them. oddRatio ties the parts together: slotRatio derives each crop from it, and
 * canvasSizeForWidth sizes the canvas so that the cells get that same shape. After the ratio
 * changes, the nodes must be cropped again and the canvas resized, or photos and cells disagree.
 */
#include "templates/collage-a/odd_stagger_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"

namespace vl {

namespace {
const gfx::Color kLightTint = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
const gfx::Color kDarkTint = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
}  // namespace

void OddStaggerView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<OddStaggerSettings>();
    s.paddingLeft = s.paddingTop = 0;
    s.allowCanvasRatio = true;
    s.canvasRatio = 1;
    s.oddRatio = 1;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.maxNodeCount = topCells_ + bottomCells_;
    setWhiteCanvas();
    // slotRatio reads oddRatio, so the settings above have to be in place before the slots are
    // added.
    for (long i = 0; i < topCells_ + bottomCells_; ++i)
        addSlot(i, slotRatio(i), i + 1, i % 2 == 0 ? kLightTint : kDarkTint);
    if (thumb()) reloadDataAtIndex(-1);
}

double OddStaggerView::oddRatio() const { return settings().as<OddStaggerSettings>()->oddRatio; }

void OddStaggerView::setOddRatio(double ratio) {
    editSettings<OddStaggerSettings>([ratio](OddStaggerSettings& s) { s.oddRatio = ratio; });
}

double OddStaggerView::slotRatio(long index) const {
    const double cells = double(index < topCells_ ? topCells_ : bottomCells_);
    // With ratio 1 and four cells over three, a top slot gets 2 / 4 = 0.5 and a bottom slot 2 / 3,
    // about 0.67.
    return 2 * oddRatio() / cells;
}

void OddStaggerView::reloadItemRatio() {
    for (std::size_t i = 0; i < nodeArray.size(); ++i)
        if (nodeArray[i]) nodeArray[i]->reloadWithTargetRatio(slotRatio(long(i)));
}

void OddStaggerView::chooseCanvasRatio(double ratio, const std::string& text) {
    // Written as a negation so that NaN is turned away along with zero and negative ratios.
    if (!(ratio > 0)) return;
    editSettings<OddStaggerSettings>([&](OddStaggerSettings& s) {
        s.canvasRatio = ratio;
        s.isPaper = false;
        s.canvasRatioString = text;
        s.oddRatio = ratio;
    });
    // Must follow the edit, because the crops are computed from the stored oddRatio.
    reloadItemRatio();
}

void OddStaggerView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), H = bounds().height();
    const double pL = double(settings().paddingLeft), pT = double(settings().paddingTop);
    const double h = (H - 2 * pT) / 2;
    const double wt = (W - 2 * pL) / double(topCells_), wb = (W - 2 * pL) / double(bottomCells_);
    frameArray.clear();
    // Slots run through the top row, then the bottom one, and frameArray keeps the same order. On
    // a 400 x 400 canvas with paddings of 20 and four over three, slot 5 is second in the bottom
    // row: x = 20 + 120, y = 20 + 180.
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const long li = long(i);
        const gfx::Rect frame = li < topCells_ ? gfx::Rect(pL + wt * double(li), pT, wt, h)
                                               : gfx::Rect(pL + wb * double(li - topCells_), pT + h, wb, h);
        const auto& view = itemViewArray[i];
        view->setFrame(frame);
        frameArray.push_back(frame);
        view->setAllowTap(true);   // a thumbnail's canvas takes no touches anyway
        view->setThumb(thumb());
    }
}

gfx::Size OddStaggerView::canvasSizeForWidth(double width, double maxHeight) const {
    const double o = oddRatio() > 0 ? oddRatio() : 1;
    const double pL = double(settings().paddingLeft), pT = double(settings().paddingTop);
    double w = width, h = 2 * pT + (width - 2 * pL) / o;
    // Too high a canvas is narrowed instead of squashed. Width 400, paddings 20 and ratio 0.5 give
    // height 760; capped at 500, the width becomes 460 x 0.5 + 40 = 270.
    if (h > maxHeight) {
        h = maxHeight;
        w = (maxHeight - 2 * pT) * o + 2 * pL;
    }
    return {w, h};
}

void OddStaggerView::registerOdd(LabType labType, const char* instanceKey, std::function<LabBaseViewPtr(bool)> make) {
    LabRegistry::shared().registerLab(labType, [make](LabType, bool thumb) { return make(thumb); });
    LabSetup setup;
    setup.firstType = setup.lastType = labType;
    setup.instanceKey = instanceKey;
    // The editor's view is never a thumbnail, while the registry factory above passes its caller's
    // flag on.
    setup.create = [make](LabSetupContext&) { return make(false); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* odd = dynamic_cast<OddStaggerView*>(&view);
        return odd ? odd->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : view.frame().size;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
