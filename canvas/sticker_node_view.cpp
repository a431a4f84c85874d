/*
 * Shows a sticker node as a rotated picture inside an upright host view. Once initView has created
 * the image view, setupViews shapes it from the view's current frame and loadData fills it, either
 * at once from the node's own image or later from the image manager. Both of those and
 * setHighlighted use the image view, so none may run before initView.
 */
#include "canvas/sticker_node_view.h"

#include <numbers>

#include "platform/base/dispatch.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/image_manager.h"

namespace vl {

StickerNodeView::StickerNodeView(std::shared_ptr<StickerNode> node) : node_(std::move(node)) {
    if (!node_) node_ = StickerNode::make();
}

void StickerNodeView::initView() {
    ui::View::initView();
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    imageView = ui::make<ui::ImageView>(gfx::Rect{});
    imageView->setUserInteractionEnabled(true);
    imageView->setMultipleTouchEnabled(true);
    imageView->layer()->setBorderColor(gfx::Color::p3(4, 178, 106));
    imageView->layer()->setBorderWidth(0);
    imageView->setClipsToBounds(true);
    addSubview(imageView);
    setupViews();
    loadData();
}

void StickerNodeView::setupViews() {
    const gfx::Size size = frame().size;
    // The rotation goes on last, over plain bounds and centre; node angles are degrees, so 90
    // becomes pi/2 radians.
    imageView->setTransform(gfx::AffineTransform::identity());
    imageView->setBounds({0, 0, size.width, size.height});
    imageView->setClipsToBounds(true);
    const gfx::Rect b = bounds();
    imageView->setCenter({b.x() + b.width() / 2, b.y() + b.height() / 2});
    imageView->setTransform(gfx::AffineTransform::rotation(node_->transformAngle * std::numbers::pi / 180));
}

void StickerNodeView::loadData() {
    // Counted up on every path, even when the node has its own image, so an older fetch can't
    // overwrite it: a fetch begun at 1 finds 2 and is dropped.
    const std::uint64_t generation = ++loadGeneration_;
    if (node_->image()) {
        imageView->setImage(node_->image());
        return;
    }
    if (!node_->asset()) {
        imageView->setImage(nullptr);
        return;
    }
    auto weak = weakSelf<StickerNodeView>();
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *node_->asset(), {1080, 1080}, false,
        [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            base::DispatchQueue::main().async([weak, generation, image] {
                auto self = weak.lock();
                // A null result leaves the current picture in place.
                if (!self || !image || self->loadGeneration_ != generation) return;
                self->imageView->setImage(image);
            });
        });
}

void StickerNodeView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    imageView->layer()->setBorderWidth(highlighted ? 2 : 0);
}

}  // namespace vl
