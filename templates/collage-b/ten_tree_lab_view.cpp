/*
 * Lays out ten overlapping round photo slots as a tree, then shows and exports them on a paper
 * sheet. One fit of the panel into the canvas drives both placeSlots, which gives the slot
 * rectangles in canvas points, and setupViews, which moves them into the clipping panel's
 * coordinates. The two must work out the same panel size, or the slots would drift from the panel.
 * The exports draw from the prepared export state and give an empty result when there is none.
 */
#include "templates/collage-b/ten_tree_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/slot_layer_export.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& TenTreeLabView::creation() const {
    // Built on the first call and shared by all instances, so the returned reference stays valid
    // and must not depend on any one view.
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = std::vector<float>(10, 1.0f);
        r.canvasRatio = double(0.7f);
        r.canvasLabel = RatioArrayCreation::Label::Ratio;
        r.canvasRatioString = "7:10";
        r.autoCanvasRatio = false;
        r.allowItemRatio = false;
        r.itemRatio = 1;
        r.itemLabel = RatioArrayCreation::Label::Ratio;
        r.itemRatioString = "1:1";
        r.paddingTop = r.paddingLeft = 30;
        r.spacing = 0;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 10;
        r.thumbSpacing = 0;
        r.thumbCorner = 0;
        r.maxNodeCount = 10;
        r.showsCorner = false;   // the slots are round whatever the corner
        return r;
    }();
    return c;
}

void TenTreeLabView::initView() {
    RatioArrayLabView::initView();
    // The slots are all at the item ratio; no ratio list is kept.
    ratioArray.clear();
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    addSubview(bodyView);
    // The base has already added the slot views to this view; they are moved in array order, so
    // later slots lie over earlier ones and the panel clips them all.
    for (const auto& view : itemViewArray) {
        view->removeFromSuperview();
        bodyView->addSubview(view);
    }
}

double TenTreeLabView::contentHeight(double w) const { return w / treeRatio; }
double TenTreeLabView::contentWidth(double h) const { return treeRatio * h; }

std::vector<gfx::Rect> TenTreeLabView::placeSlots(const LabFit& fit) const {
    // The side that limits the panel sets the other one: a width of 330 gives a height of 330 /
    // 0.725, about 455, while a bound height of 290 gives a width of about 210.
    const double u = fit.heightBound ? contentWidth(fit.height) : fit.width;
    const double t = fit.heightBound ? fit.height : contentHeight(u);
    // Offsets are in 148ths of the panel's width and diameters are multiples of d, so everything
    // scales with u. At u = 148, k is 1, d is about 34.9 and t about 204.1.
    const double k = u / 148, d = double(0.236f) * u;
    const double f06 = double(0.6f), f12 = double(1.2f), f078 = double(0.78f), f086 = double(0.86f), f188 = double(1.88f);
    auto square = [](double x, double y, double side) { return gfx::Rect{x, y, side, side}; };
    std::vector<gfx::Rect> r(10);
    r[0] = square(0.45 * u - d / 2, 0, d);
    const double s1 = f06 * d;
    r[1] = square(r[0].x() - s1 / 2, 32 * k, s1);
    const double s2 = 1.5 * d;
    r[2] = square(u - 42 * k - s2, 46 * k, s2);
    r[3] = square(20 * k, 86 * k, f12 * d);
    const double s4 = f078 * d;
    r[4] = square(u - 32 * k - s4, 98 * k, s4);
    const double s5 = f086 * d;
    r[5] = square(r[0].midX() + 5 * k - s5 / 2, 116 * k, s5);
    const double s6 = f188 * d;
    r[6] = square(0, t - s6, s6);
    // Slots 9, 8 and 7 are placed in that order because each is measured from the one before: 8
    // from the middle of 9, and 7 centred between the left edge of 8 and the panel's right edge.
    // At u = 148, slot 8 starts near 68.4, so slot 7 is centred near 108.2.
    const double s9 = f078 * d;
    r[9] = square(u - s9, t - s9, s9);
    const double s8 = f078 * d;
    r[8] = square(r[9].midX() - 1.5 * d - s8 / 2, t - s8, s8);
    const double s7 = 1.5 * d;
    r[7] = square((r[8].x() + u) / 2 - s7 / 2, t - 22 * k - s7, s7);
    // Up to here the slots are relative to the panel; this moves them into canvas points.
    for (gfx::Rect& rect : r) rect = {rect.x() + fit.x, rect.y() + fit.y, rect.width(), rect.height()};
    return r;
}

void TenTreeLabView::setupViews() {
    RatioArrayLabView::setupViews();
    const LabFit fit = fitFor(bounds().size);
    const double u = fit.heightBound ? contentWidth(fit.height) : fit.width;
    const double t = fit.heightBound ? fit.height : contentHeight(u);
    if (bodyView) bodyView->setFrame({fit.x, fit.y, u, t});
    // The slot views live in the panel; frameArray keeps canvas points.
    for (std::size_t i = 0; i < itemViewArray.size() && i < frameArray.size(); ++i) {
        const gfx::Rect f = frameArray[i];
        itemViewArray[i]->setFrame({f.x() - fit.x, f.y() - fit.y, f.width(), f.height()});
        // Half the width makes the square slot round; the corner is a whole number, so a slot 52.4
        // wide gets 26.
        itemViewArray[i]->setItemCorner(std::int64_t(std::trunc(f.width() / 2)));
    }
}

LabSlotScreenshot::Traits TenTreeLabView::screenshotTraits() const {
    // The paper variant with every photo cut to half its own height: a disc.
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paperCapsule();
    t.streamsRounded = true;
    return t;
}


namespace {
// Paper: the background is kept and the metadata left alone.
constexpr SlotLayerStyle kTreeStyle{true, false, false, false};
}  // namespace

gfx::ImagePtr TenTreeLabView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr state = exportState();
    return state ? slotLayerPicture(*state, minWidth, kTreeStyle) : nullptr;
}

std::vector<std::uint8_t> TenTreeLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    return slotLayerJPEG(*state, minWidth, kTreeStyle, quality, error);
}

void TenTreeLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TenTreeLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "tenTreeView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TenTreeLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* tree = dynamic_cast<TenTreeLabView*>(&view);
        // The ratio is read from the view and captured by value, so the size rule does not refer
        // back to the view; a view of another class gets the same 0.725 that treeRatio starts
        // with.
        const double ratio = tree ? tree->treeRatio : double(0.725f);
        return size_rules::paperOr(labSizeInput(view, context), [ratio](const size_rules::Input& in) { return size_rules::singleSlot(in, ratio); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
