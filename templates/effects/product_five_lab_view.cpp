/*
 * Places five phones of one height in three columns and works out the canvas height that suits
 * them. The phones take the canvas height less the padding, or a smaller one where three columns
 * would be too wide. canvasSizeForWidth solves the same width condition the other way round, so
 * padding, gap and ratio have to enter both in the same way. registerLabs makes the type known to
 * the lab registry and to the editor's set-up registry.
 */
#include "templates/effects/product_five_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

void ProductFiveLabView::initView() {
    ProductDeviceTemplate::initView();
    LabSettings& s = mutableSettings();
    s.autoCanvasRatio = true;
    s.paddingTop = s.paddingLeft = thumb() ? 15 : 30;
    s.itemSpacing = thumb() ? 2 : 6;
    addPhones(5, 2);
    if (thumb()) reloadDataAtIndex(-1);
}

void ProductFiveLabView::setupViews() {
    ProductDeviceTemplate::setupViews();
    frameArray.clear();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pL = double(st.paddingLeft), pT = double(st.paddingTop), s = double(st.itemSpacing);
    const double r = deviceRatioAt(0);
    double h = H - 2 * pT;
    // On 390 x 400 with padding 30, gap 6 and r = 0.5 the full height of 340 would need 582
    // points, so h becomes (390 - 72) / 3 / 0.5 = 212.
    if (W < 2 * pL + 3 * h * r + 2 * s) h = (W - 2 * pL - 2 * s) / 3 / r;
    for (std::size_t i = 0; i < containerViewArray.size() && i < nodeArray.size(); ++i) {
        const DeviceModel* d = nodeArray[i]->device.get();
        const double ratio = d && d->height() > 0 ? double(float(d->width()) / float(d->height())) : r;
        const double u = h * ratio;
        const double left = W / 2 - s - u, right = W / 2 + s + u;
        // With H = 400 and h = 212 the side centres are at 91 and 309: the phones run 15 points
        // off the top and the bottom and leave a gap of 6 between them.
        const double up = H / 2 - s / 2 - h / 2, down = H / 2 + s / 2 + h / 2;
        const gfx::Point centres[] = {{W / 2, H / 2}, {left, up}, {right, up}, {left, down}, {right, down}};
        placePhone(i, {u, h}, centres[std::min<std::size_t>(i, 4)]);
        frameArray.push_back(containerViewArray[i]->frame());
    }
}

gfx::Size ProductFiveLabView::canvasSizeForWidth(double width, double maxHeight) const {
    const size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in).size();
    const double r = deviceRatioAt(0), L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    double w = width, h = 2 * T + (width - 2 * L - 2 * s) / 3 / r;
    if (h > maxHeight) {
        // Too tall: the width is worked back from the height, for r = 0.5 and a limit of 200 as 60
        // + 1.5 * 140 + 12 = 282.
        h = maxHeight;
        w = 2 * L + 3 * r * (h - 2 * T) + 2 * s;
    }
    return {w, h};
}

void ProductFiveLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ProductFiveLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "productFiveView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ProductFiveLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* five = dynamic_cast<ProductFiveLabView*>(&view);
        return five ? five->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.hooks.panel.deviceChanged = [](LabBaseView& view, const LabNodePtr& slot) {
        auto* five = dynamic_cast<ProductFiveLabView*>(&view);
        if (!five || !slot) return;
        for (std::size_t i = 0; i < five->nodeArray.size(); ++i)
            if (five->nodeArray[i] == slot) five->setDeviceAtIndex(i, slot->device);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
