/*
 * Lays twelve photo items out on a rotated content view. initView builds the items, their nodes
 * and the fade once; setupViews then derives the sizes from the current bounds and can run again
 * when the bounds or the nodes change. indexArray, itemViewArray and nodeArray run in parallel:
 * position i means the same photo in all three, and a tap stores that position in editingIndex,
 * where reloadEditingItem picks it up.
 */
#include "wallpapers/fuse_paper_view.h"

#include <cmath>
#include <numbers>

#include "canvas/lab_demo_images.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

double mainScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

}  // namespace

void FusePaperView::initView() {
    ui::View::initView();
    itemSpacingRatio = 0.04;
    setClipsToBounds(true);
    setBackgroundColor(gfx::Color::black());
    itemRatio = 0.75;
    contentView = ui::make<ui::View>(gfx::Rect{});
    contentView->setTransform(gfx::AffineTransform::rotation(-std::numbers::pi / 6));
    addSubview(contentView);
    row = 4;
    column = 4;
    itemWidth = 0.448 * ui::Screen::main().bounds().width();
    indexArray.clear();
    for (std::int64_t k = 0; k < 16; ++k)
        if (k != 0 && k != 4 && k != 11 && k != 15) indexArray.push_back(k);
    auto weak = weakSelf<FusePaperView>();
    long number = 1;
    for (std::int64_t k : indexArray) {
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setAllowTap(!thumb_);
        item->setThumb(thumb_);
        item->mtag = long(k);
        contentView->addSubview(item);
        // The paper owns the item and the item stores this block, so a strong capture would form a
        // cycle that keeps both alive.
        item->tapBlock = [weak](LabItemView* tapped) {
            auto self = weak.lock();
            if (!self) return;
            for (std::size_t i = 0; i < self->itemViewArray.size(); ++i) {
                if (self->itemViewArray[i].get() != tapped) continue;
                self->editingIndex = std::int64_t(i);
                if (self->photoBlock) self->photoBlock(self->nodeArray[i]);
            }
        };
        auto node = LabNode::nodeWithIndex(k);
        node->labIndex = k;
        // number counts items, not cells: cell 5 is the fourth entry of indexArray and gets demo
        // photo 4.
        if (thumb_) node->setupWithPhoto(labDemoImage(number), itemRatio);
        else node->reloadWithTargetRatio(itemRatio);
        ++number;
        itemViewArray.push_back(item);
        nodeArray.push_back(node);
    }
    bottomGradientLayer = ui::GradientLayer::make();
    bottomGradientLayer->setColors({gfx::Color::white(0, 0), gfx::Color::black(), gfx::Color::black()});
    // Black is complete at nine tenths of the layer and held to its end; on a paper 844 high that
    // is from y 793.36 down.
    bottomGradientLayer->setLocations({0, 0.9, 1.0});
    bottomGradientLayer->setStartPoint({0, 0});
    bottomGradientLayer->setEndPoint({0, 1});
    bottomGradientLayer->setContentsScale(mainScreenScale());
    layer()->addSublayer(bottomGradientLayer);
}

void FusePaperView::setRight(bool right) {
    right_ = right;
    contentView->setTransform(gfx::AffineTransform::rotation((right ? 1 : -1) * std::numbers::pi / 6));
}

void FusePaperView::setupViews() {
    const double W = bounds().width(), H = bounds().height();
    double S = ui::Screen::main().bounds().width();
    if (!(S > 0)) S = W > 0 ? W : 1;
    // On a screen 390 wide itemWidth is 174.72, so a paper 195 wide gets photos 87.36 wide.
    const double w = itemWidth * W / S, s = W * itemSpacingRatio, h = w / itemRatio;
    // Bounds and centre are set rather than the frame because the view is rotated, and a rotated
    // view's frame is just its bounding box.
    contentView->setBounds({0, 0, 4 * w + 3 * s, 4 * h + 3 * s});
    contentView->setCenter({0.42 * W, 0.46 * H});
    bottomGradientLayer->setFrame({0, 0.4 * H, W, 0.6 * H});
    const double corner = std::trunc(W * 0.04);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const std::int64_t k = indexArray[i];
        const std::int64_t c = k % 4, r = k / 4;
        auto& item = itemViewArray[i];
        // With paper and screen both 390 wide, cell 5 (c 1, r 1) lands at x 190.32 + 15.6 = 205.92
        // and y 248.56 + 15.6 + 116.48 = 380.64.
        item->setFrame({(w + s) * double(c) + s, (s + h) * double(r) + s + h / 2 * double(c % 2), w, h});
        item->layer()->setCornerRadius(corner);
        item->configWithNode(nodeArray[i], true);
    }
}

void FusePaperView::reloadEditingItem() {
    if (editingIndex < 0 || editingIndex >= std::int64_t(itemViewArray.size())) return;
    itemViewArray[std::size_t(editingIndex)]->configWithNode(nodeArray[std::size_t(editingIndex)], true);
}

}  // namespace vl
