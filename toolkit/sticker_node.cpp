#include "toolkit/sticker_node.h"

#include <cmath>
#include <numbers>

#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "toolkit/date_function.h"
#include "toolkit/node_images.h"

namespace vl {

StickerNode::StickerNode() : tid(std::to_string(PublicFunction::getNowNumber())) {}

void StickerNode::setAsset(std::optional<photos::Asset> asset) {
    asset_ = std::move(asset);
    // An asset without a height would give an infinite ratio: the ratio stays as it was.
    if (asset_ && asset_->pixelWidth > 0 && asset_->pixelHeight > 0)
        srcRatio = static_cast<double>(asset_->pixelWidth) / static_cast<double>(asset_->pixelHeight);
}

void StickerNode::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    if (image_) {
        const gfx::Size size = image_->size();
        if (size.width > 0 && size.height > 0) srcRatio = size.width / size.height;
    }
}

std::shared_ptr<ui::Layer> StickerNode::stickerLayerWithCanvasSize(gfx::Size canvasSize) const {
    auto layer = ui::Layer::make();
    layer->setContentsScale(ui::Screen::main().scale());
    const double w = canvasSize.width * widthRatio;
    const double h = w / srcRatio;
    // A negative width and height would pass a product test: both sides must be positive and finite.
    if (!(w > 0 && h > 0) || !std::isfinite(w * h)) return layer;
    layer->setBounds({0, 0, w, h});
    layer->setPosition({canvasSize.width * centerPoint.x, canvasSize.height * centerPoint.y});

    gfx::ImagePtr picture = image_;
    if (asset_) {
        // No more pixels than the layer covers: an export sticker of a wide canvas would otherwise
        // fetch a picture of any size.
        const double scale = layer->contentsScale();
        node_images::requestThumb(*asset_, {std::ceil(w * scale), std::ceil(h * scale)}, true,
                                  [&picture](const gfx::ImagePtr& thumb) { picture = thumb; });
    }
    if (picture) layer->setContents(picture);
    layer->setAffineTransform(gfx::AffineTransform::rotation(transformAngle * std::numbers::pi / 180.0));
    return layer;
}

}  // namespace vl
