/*
 * Each tile nests the photo view inside the view that casts its shadow and sizes both from the
 * tile's width, the node's ratio and the index. Configuring and every layout pass share one
 * framing step, so a resize keeps the photo's shape, and a tap on the photo is passed on as a tap
 * on the tile.
 */
#include "templates/collage-a/fresco_item_view.h"

#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

gfx::Color FrescoItemView::shadowColor() { return gfx::Color::displayP3(24.0 / 255, 26.0 / 255, 49.0 / 255, 1); }

void FrescoItemView::initView() {
    ui::View::initView();
    shadowView = ui::make<ui::View>(bounds());
    shadowView->layer()->setShadowColor(shadowColor());
    shadowView->layer()->setShadowOffset({0, kShadowOffsetY});
    shadowView->layer()->setShadowRadius(kShadowRadius);
    shadowView->layer()->setShadowOpacity(kShadowOpacity);
    addSubview(shadowView);
    photoView = ui::make<LabItemView>(bounds());
    photoView->setAllowTap(true);
    photoView->tapBlock = [weak = weakSelf<FrescoItemView>()](LabItemView*) {
        auto self = weak.lock();
        if (self && self->tapBlock) self->tapBlock(self.get());
    };
    shadowView->addSubview(photoView);
}

void FrescoItemView::setThumbShadow() {
    shadowView->layer()->setShadowOffset({0, 1});
    shadowView->layer()->setShadowRadius(2);
    shadowView->layer()->setShadowOpacity(0.2);
}

void FrescoItemView::setItemCorner(std::int64_t corner) {
    itemCorner_ = corner;
    if (photoView) photoView->setItemCorner(corner);
}

void FrescoItemView::framePhoto() {
    const double w = bounds().width();
    double k = node ? (node->targetRatio > 0 ? node->targetRatio : node->srcRatio()) : 1;
    // The negated test also catches NaN, so the division below has a positive ratio. At width 90
    // and ratio 0.75 the photo is 120 high; with offsetTop 30, index 3 starts at y 30 and index 2
    // at y 0.
    if (!(k > 0)) k = 1;
    const double p = w / k;
    shadowView->setFrame({0, double(offsetTop * (index % 2)), w, p});
    photoView->setFrame({0, 0, w, p});
}

void FrescoItemView::configWithNode(const LabNodePtr& newNode, long newIndex, bool loadImage) {
    node = newNode;
    index = newIndex;
    framePhoto();
    photoView->configWithNode(node, loadImage);
}

void FrescoItemView::layoutSubviews() {
    ui::View::layoutSubviews();
    framePhoto();
}

}  // namespace vl
