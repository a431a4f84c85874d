/*
 * Lays out three overlapping phones, each as tall as the canvas, and lets each be dragged up or
 * down. The settings hold one height a phone, as a fraction of the canvas height from the bottom;
 * layout turns it into a centre and a drag turns the centre back into it, so a later layout keeps
 * the drag. containerViewArray, nodeArray, frameArray and the fractions share one index, whatever
 * the order of the subviews. registerLabs has to run before the registries can make this view.
 */
#include "templates/effects/product_three_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"

namespace vl {

void ProductThreeView::initView() {
    ProductDeviceTemplate::initView();
    auto& s = mutableSettingsAs<ProductThreeSettings>();
    s.allowBlurBg = true;
    s.centerYArray = {double(0.2f), double(0.4f), double(0.3f)};
    addPhones(3, 1);
    // Weak, because the view owns the containers, which own the recognizers and so this handler; a
    // strong reference would keep the view alive for good.
    auto weak = weakSelf<ProductThreeView>();
    for (const auto& container : containerViewArray) {
        auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        container->addGestureRecognizer(pan);
    }
    bringSubviewToFront(containerViewArray[1]);
    if (thumb()) reloadDataAtIndex(-1);
}

const std::vector<double>& ProductThreeView::centerYArray() const {
    static const std::vector<double> defaults{double(0.2f), double(0.4f), double(0.3f)};
    const auto* s = settings().as<ProductThreeSettings>();
    return s ? s->centerYArray : defaults;
}

void ProductThreeView::setupViewAtIndex(long index) {
    if (index < 0 || std::size_t(index) >= nodeArray.size() || std::size_t(index) >= containerViewArray.size()) return;
    const double W = bounds().width(), H = bounds().height();
    const DeviceModel* d = nodeArray[std::size_t(index)]->device.get();
    const double ratio = d && d->height() > 0 ? double(float(d->width()) / float(d->height())) : 0.5;
    const double A = H * ratio;
    const std::size_t j = std::min<std::size_t>(std::size_t(index), 2);
    // A is the phone's width at full canvas height. With H = 300 and a ratio of 0.5 it is 150, so
    // the side phones stand 90 points from the middle one and overlap it by 60.
    const double x = j == 0 ? W / 2 - 0.6 * A : j == 1 ? W / 2 : W / 2 + 0.6 * A;
    const auto& ys = centerYArray();
    // A missing or non-finite fraction falls back on 0.3, so a short list in the settings can't
    // give a centre that isn't a number.
    const double fraction = j < ys.size() && std::isfinite(ys[j]) ? ys[j] : 0.3;
    placePhone(std::size_t(index), {A, H}, {x, H - H * fraction});
}

void ProductThreeView::setupViews() {
    ProductDeviceTemplate::setupViews();
    if (bgImageView) bgImageView->setFrame(bounds());
    frameArray.clear();
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        setupViewAtIndex(long(i));
        frameArray.push_back(containerViewArray[i]->frame());
    }
}

void ProductThreeView::panAction(ui::PanGestureRecognizer& gesture) {
    ui::View* view = gesture.view();
    auto it = std::find_if(containerViewArray.begin(), containerViewArray.end(),
                           [view](const std::shared_ptr<ui::View>& c) { return c.get() == view; });
    if (it == containerViewArray.end()) {
        ProductDeviceTemplate::panAction(gesture);
        return;
    }
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    ui::View& container = **it;
    if (state != State::Began && state != State::Ended && state != State::Failed) {
        const gfx::Point t = gesture.translationInView(this);
        const gfx::Point c = container.center();
        container.setCenter({c.x, c.y + t.y});
        // Set back to zero so that the next call brings only the movement since this one;
        // otherwise the distance would be added again each time.
        gesture.setTranslation({0, 0}, this);
    }
    const std::size_t i = std::size_t(it - containerViewArray.begin());
    const double H = bounds().height();
    auto& s = mutableSettingsAs<ProductThreeSettings>();
    // The inverse of the layout's H - H * fraction: a centre at 120 on a canvas 300 high is stored
    // as 0.6.
    if (H > 0 && i < s.centerYArray.size()) s.centerYArray[i] = 1 - container.center().y / H;
    if (i < frameArray.size()) frameArray[i] = container.frame();
}

gfx::Size ProductThreeView::canvasSizeForWidth(double width, double maxHeight) const {
    size_rules::Input in;
    in.minWidth = width;
    in.maxHeight = maxHeight;
    in.canvasRatio = settings().canvasRatio;
    return size_rules::canvasRatio(in).size();
}

void ProductThreeView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ProductThreeView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "productThreeView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ProductThreeView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* three = dynamic_cast<ProductThreeView*>(&view);
        return three ? three->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.hooks.panel.deviceChanged = [](LabBaseView& view, const LabNodePtr& slot) {
        auto* three = dynamic_cast<ProductThreeView*>(&view);
        if (!three || !slot) return;
        for (std::size_t i = 0; i < three->nodeArray.size(); ++i)
            if (three->nodeArray[i] == slot) three->setDeviceAtIndex(i, slot->device);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
