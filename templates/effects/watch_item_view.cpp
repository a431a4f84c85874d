/*
 * Stacks a photo under a border ring once in initView; setupViews then derives both from the
 * current bounds and thumb flag, so call it after either changes.
 */
#include "templates/effects/watch_item_view.h"

#include <cmath>

#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

void WatchItemView::initView() {
    ui::View::initView();
    photoView = ui::make<LabItemView>(bounds());
    // Reads the outer tapBlock at tap time, so it may be assigned later.
    photoView->tapBlock = [this](LabItemView*) {
        if (tapBlock) tapBlock(this);
    };
    addSubview(photoView);
    bgBorderLayer = ui::ShapeLayer::make();
    bgBorderLayer->setMasksToBounds(true);
    bgBorderLayer->setBackgroundColor(gfx::Color::clear());
    bgBorderLayer->setContentsScale(2);
    layer()->addSublayer(bgBorderLayer);
}

void WatchItemView::updateNode(const LabNodePtr& n, bool loadImage) {
    node = n;
    if (photoView) photoView->configWithNode(n, loadImage);
}

void WatchItemView::setupViews() {
    const double w = bounds().width(), h = bounds().height();
    // A zero height keeps the previous ratio.
    if (h > 0) ratio = w / h;
    bgBorderLayer->setFrame(bounds());
    bgBorderLayer->setBorderWidth(0.037 * w);
    bgBorderLayer->setCornerRadius(0.248 * w);
    photoView->setThumb(thumb);
    photoView->setAllowTap(!thumb);
    // Both axes inset by the width, matching the ring's thickness: width 100 gives 3.7 per side, a
    // 92.6 photo and corner 18.
    photoView->setFrame({0.037 * w, 0.037 * w, w - 0.074 * w, h - 0.074 * w});
    photoView->setItemCorner(std::int64_t(std::trunc(0.2 * photoView->bounds().width())));
    photoView->layer()->setBorderWidth(0.074 * w);
}

}  // namespace vl
