/*
 * Shows a photo on its border canvas, with background, shadow, stickers, texts and watermark. The
 * views are built once; giving the cell a node raises a generation number and lays everything out
 * again, the canvas first because the other parts are measured from its bounds. Photos and blurred
 * backgrounds arrive later on the main queue and reach a view only if the node and generation
 * noted at the start still hold. Loaded background images and their blurs are kept on the node, so
 * a later layout can use them without asking again.
 */
#include "marks/add_border_cell.h"

#include <cmath>
#include <numbers>

#include "controls/custom_blur_button.h"
#include "marks/batch_border_render.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/image_tint.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"

namespace vl {

// Builds the view tree once; sizes here are provisional until setupViews runs. The order of adding
// sets the stacking: background image, gradient, photo, watermark, with the delete button over the
// whole canvas.
void AddBorderCell::initView() {
    ui::CollectionViewCell::initView();
    const gfx::Rect cellBounds = bounds();
    setClipsToBounds(true);
    layer()->setBorderWidth(0);
    layer()->setBorderColor(gfx::Color::p3(4, 178, 106));

    bodyView = ui::make<ui::View>(cellBounds);
    bodyView->setClipsToBounds(true);
    bodyView->setUserInteractionEnabled(true);
    bodyView->setMultipleTouchEnabled(true);
    contentView()->addSubview(bodyView);

    bgImageView = ui::make<ui::ImageView>(cellBounds);
    bgImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bgImageView->setClipsToBounds(true);
    bodyView->addSubview(bgImageView);

    bgGradientLayer = ui::GradientLayer::make();
    bgGradientLayer->setContentsScale(ui::Screen::main().scale());
    bgGradientLayer->setHidden(true);
    bodyView->layer()->addSublayer(bgGradientLayer);

    // Shadow and clipping need separate views, since a view that clips to its bounds also cuts off
    // its own shadow. The outer one casts the shadow, the inner one rounds and clips the photo.
    shadowView = ui::make<ui::View>(cellBounds);
    bodyView->addSubview(shadowView);
    itemView = ui::make<ui::View>(shadowView->bounds());
    itemView->setClipsToBounds(true);
    itemView->setBackgroundColor(gfx::Color::whiteColor());
    shadowView->addSubview(itemView);
    imageView = ui::make<ui::ImageView>(itemView->bounds());
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(gfx::Color::p3(235, 239, 242));
    imageView->setUserInteractionEnabled(true);
    itemView->addSubview(imageView);

    watermarkView = ui::make<ui::ImageView>(gfx::Rect{});
    watermarkView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bodyView->addSubview(watermarkView);

    // The button belongs to the cell and keeps this block, so a strong reference to the cell would
    // form a cycle.
    auto weak = weakSelf<AddBorderCell>();
    deleteButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    deleteButton->setIcon(gfx::imageWithTintColor(gfx::imageNamed("delete"), gfx::Color::sRGB(1, 0, 0)));
    deleteButton->setIconSize({16, 16});
    deleteButton->setHidden(true);
    if (deleteButton->bgBlurView()) deleteButton->bgBlurView()->setHidden(true);
    deleteButton->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (self && self->deleteBlock) self->deleteBlock(*self);
    };
    contentView()->addSubview(deleteButton);
}

// Binds the cell to a node, or empties it when the node is null. The generation rises even for the
// same node, so results requested under an earlier binding are dropped. The old photo is cleared
// at once, or a reused cell would show it until the new one arrives.
void AddBorderCell::configWithNode(const LabNodePtr& node) {
    node_ = node;
    const std::uint64_t generation = ++generation_;
    imageView->setImage(nullptr);
    if (node && node->asset()) {
        auto weak = weakSelf<AddBorderCell>();
        // Only an address for the later comparison; a pending load keeps neither the node nor the
        // cell alive.
        const LabNode* key = node.get();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {1080, 1080}, false,
            [weak, key, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // The check runs on the main queue together with the update, so a rebinding that
                // happened in between is seen.
                base::DispatchQueue::main().async([weak, key, generation, image] {
                    auto self = weak.lock();
                    if (!self || !image || !self->stillShows(key, generation)) return;
                    self->imageView->setImage(image);
                });
            });
    } else if (node && node->image()) {
        imageView->setImage(node->image());
    }
    setupViews();
}

// Lays out the whole cell from the node. The canvas bounds must be set before stickers, watermark
// and background, which read them back from bodyView. With no node, the overlays and background
// are removed and the canvas fills the cell.
void AddBorderCell::setupViews() {
    const double W = bounds().width(), H = bounds().height();
    deleteButton->setFrame({0, 0, 30, 30});
    if (!node_) {
        bodyView->setFrame(bounds());
        imageView->setTransform(gfx::AffineTransform::identity());
        imageView->setFrame(bounds());
        for (auto& v : textItemArray) v->removeFromSuperview();
        for (auto& v : stickerItemArray) v->removeFromSuperview();
        textItemArray.clear();
        stickerItemArray.clear();
        watermarkView->setImage(nullptr);
        bgImageView->setImage(nullptr);
        bgGradientLayer->setHidden(true);
        bodyView->setBackgroundColor(std::nullopt);
        return;
    }
    const LabNode& node = *node_;
    const BorderGeometry g = borderGeometry(node, W, H);
    // Setting bounds and centre keeps the canvas coordinates starting at zero while it sits in the
    // middle of the cell: a canvas of 300 by 200 in a cell of 300 by 300 leaves 50 above and
    // below.
    bodyView->setBounds({0, 0, g.canvas.width, g.canvas.height});
    bodyView->setCenter({W / 2, H / 2});
    bgGradientLayer->setFrame({0, 0, g.canvas.width, g.canvas.height});

    // Transforms are reset before a frame is set, because under a rotation the frame is the
    // surrounding box and would give wrong bounds. The turn is put back once the size is in place.
    shadowView->setTransform(gfx::AffineTransform::identity());
    shadowView->setFrame(g.photo);
    itemView->setTransform(gfx::AffineTransform::identity());
    itemView->setFrame(shadowView->bounds());
    itemView->layer()->setCornerRadius(double(node.itemCorner));
    itemView->layer()->setBorderWidth(double(node.imgBorderWidth));
    itemView->layer()->setBorderColor(node.imgBorderColor);
    // The saved file turns the photo's frame by the node's angle; the preview shows it the same way.
    itemView->setTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
    imageView->setTransform(gfx::AffineTransform::identity());
    imageView->setFrame(node.frameWithWidth(g.photo.width()));

    // Stickers are rebuilt before texts, and since new subviews go on top, texts lie above
    // stickers. An empty list still has to remove the views left from the previous node.
    if (!node.stickerNodeArray.empty()) {
        setupStickers();
    } else {
        for (auto& v : stickerItemArray) v->removeFromSuperview();
        stickerItemArray.clear();
    }
    if (!node.textNodeArray.empty()) {
        setupTexts();
    } else {
        for (auto& v : textItemArray) v->removeFromSuperview();
        textItemArray.clear();
    }
    setupWatermark();
    setupBackground();
    setupShadow();
}

// Throws away the text views and builds new ones, skipping null entries. Each view gets a copy of
// its text, so computing the bounds works on the copy and not on the node's own entry.
void AddBorderCell::setupTexts() {
    for (auto& v : textItemArray) v->removeFromSuperview();
    textItemArray.clear();
    if (!node_) return;
    auto delegate = std::static_pointer_cast<TextNodeViewDelegate>(weakSelf<AddBorderCell>().lock());
    for (const TextNodePtr& text : node_->textNodeArray) {
        if (!text) continue;
        TextNodePtr copy = text->copiedNode();
        copy->setupBounds();
        auto view = ui::make<TextNodeView>(gfx::Rect{}, copy);
        view->setEditing(false);
        view->delegate = delegate;
        bodyView->addSubview(view);
        textItemArray.push_back(view);
        view->updateWithNode(copy);
    }
    // The texts just added lie on top, so the watermark has to be raised above them again.
    bodyView->bringSubviewToFront(watermarkView);
}

// Rebuilds the sticker views from positions and sizes stored as shares of the canvas. On a canvas
// 400 wide, a widthRatio of 0.25 and a srcRatio of 2 give 100 by 50. The view takes the sticker
// itself rather than a copy.
void AddBorderCell::setupStickers() {
    for (auto& v : stickerItemArray) v->removeFromSuperview();
    stickerItemArray.clear();
    if (!node_) return;
    const double bw = bodyView->bounds().width(), bh = bodyView->bounds().height();
    for (const StickerNodePtr& sticker : node_->stickerNodeArray) {
        if (!sticker) continue;
        const double w = bw * sticker->widthRatio;
        const double h = sticker->srcRatio > 0 ? w / sticker->srcRatio : 0;
        // Written as a negated test so that a NaN size is skipped as well as an empty one.
        if (!(w * h > 0)) continue;
        auto view = ui::make<StickerNodeView>(gfx::Rect{}, sticker);
        view->setBounds({0, 0, w, h});
        view->setCenter({sticker->centerPoint.x * bw, sticker->centerPoint.y * bh});
        view->setupViews();
        bodyView->addSubview(view);
        stickerItemArray.push_back(view);
    }
    bodyView->bringSubviewToFront(watermarkView);
}

// Refreshes the existing views without adding or removing any; a changed number of texts needs
// setupTexts.
void AddBorderCell::reloadAllTexts() {
    for (auto& v : textItemArray) v->setupViews();
}

// Places the existing sticker views again from their nodes' current ratios, by the same arithmetic
// as setupStickers. Added or removed stickers need that method instead.
void AddBorderCell::reloadAllStickers() {
    if (stickerItemArray.empty()) return;
    const double bw = bodyView->bounds().width(), bh = bodyView->bounds().height();
    for (auto& view : stickerItemArray) {
        const StickerNode& sticker = *view->node();
        const double w = bw * sticker.widthRatio;
        const double h = sticker.srcRatio > 0 ? w / sticker.srcRatio : 0;
        view->setBounds({0, 0, w, h});
        view->setCenter({sticker.centerPoint.x * bw, sticker.centerPoint.y * bh});
        view->setupViews();
    }
}

// Sizes the background for an image of shape q, width over height. The size is worked out for the
// cell, but the centre is that of the canvas, whose clipping cuts off what overhangs.
void AddBorderCell::coverBackground(double q) {
    const double W = bounds().width(), H = bounds().height();
    const gfx::Size cover = coverSize(q, W, H);
    bgImageView->setBounds({0, 0, cover.width, cover.height});
    bgImageView->setCenter({bodyView->bounds().width() / 2, bodyView->bounds().height() / 2});
}

// Chooses the background in order: an image already at hand with blur allowed, then, without an
// asset, a plain image or the canvas colours, and last a load of the asset. Images hide the
// gradient, which would otherwise cover them.
void AddBorderCell::setupBackground() {
    if (!node_) return;
    LabNode& node = *node_;
    const double W = bounds().width(), H = bounds().height();
    auto shapeOf = [&](const gfx::ImagePtr& image) {
        const gfx::Size size = image->size();
        // An image without a usable size takes the cell's shape, which avoids a division by zero.
        return size.width > 0 && size.height > 0 ? size.width / size.height : W / H;
    };
    if (node.bgImage && node.allowBlurBg) {
        coverBackground(shapeOf(node.bgImage));
        bgImageView->setUserInteractionEnabled(true);
        bgGradientLayer->setHidden(true);
        loadBlurBg();
        return;
    }
    if (!node.bgAsset) {
        if (node.bgImage) {
            coverBackground(shapeOf(node.bgImage));
            bgImageView->setImage(node.bgImage);
            bgGradientLayer->setHidden(true);
            return;
        }
        bgImageView->setUserInteractionEnabled(false);
        bgImageView->setImage(nullptr);
        // A gradient needs at least two colours. One colour becomes a flat canvas, and an empty
        // list clears it.
        if (node.canvasColorArray.size() >= 2) {
            bodyView->setBackgroundColor(std::nullopt);
            bgGradientLayer->setFrame(bodyView->bounds());
            bgGradientLayer->setColors(node.canvasColorArray);
            bgGradientLayer->setLocations(gradientLocations(node.canvasColorArray.size()));
            const auto [start, end] = gradientPoints(long(node.canvasDirection));
            bgGradientLayer->setStartPoint(start);
            bgGradientLayer->setEndPoint(end);
            bgGradientLayer->setHidden(false);
        } else {
            bodyView->setBackgroundColor(node.canvasColorArray.empty() ? std::nullopt
                                                                       : std::optional(node.canvasColorArray.front()));
            bgGradientLayer->setHidden(true);
        }
        return;
    }
    const photos::Asset asset = *node.bgAsset;
    coverBackground(asset.pixelWidth > 0 && asset.pixelHeight > 0 ? double(asset.pixelWidth) / asset.pixelHeight : W / H);
    bgImageView->setUserInteractionEnabled(true);
    bgGradientLayer->setHidden(true);
    const double side = node.allowBlurBg ? 720 : 1500;
    auto weak = weakSelf<AddBorderCell>();
    const LabNode* key = node_.get();
    // The number is noted but not raised, so this load and the photo's load stay valid side by
    // side under one binding.
    const std::uint64_t generation = generation_;
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset, {side, side}, false, [weak, key, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            base::DispatchQueue::main().async([weak, key, generation, image] {
                auto self = weak.lock();
                if (!self || !image || !self->stillShows(key, generation)) return;
                self->bgImageView->setImage(image);
                // Whether to blur is read on arrival, so a change made during the load counts. The
                // image stays on the node, and the next setupBackground takes the first branch
                // instead of loading again.
                if (self->node_->allowBlurBg) {
                    self->node_->bgImage = image;
                    self->loadBlurBg();
                }
            });
        });
}

// A radius of 2 or less counts as no blur and shows the plain image. Dropping the kept blur here
// matters: going from 10 to 1 and then to 20 computes a new one instead of showing that of 10.
void AddBorderCell::loadBlurBg() {
    if (!node_) return;
    if (node_->bgBlurRadius > 2) {
        blurAction();
        return;
    }
    node_->bgBlurImage = nullptr;
    bgImageView->setImage(node_->bgImage);
}

// Shows the blurred background, computing it off the main queue when the node has none. A kept
// blur is reused without comparing radii, so going straight from one radius above 2 to another
// needs bgBlurImage cleared first.
void AddBorderCell::blurAction() {
    if (!node_ || !node_->allowBlurBg || (!node_->bgImage && !node_->bgAsset)) return;
    LabNodePtr node = node_;
    if (node->bgBlurRadius <= 2) {
        bgImageView->setImage(node->bgImage);
        return;
    }
    if (node->bgBlurImage) {
        bgImageView->setImage(node->bgBlurImage);
        return;
    }
    // With only an asset so far there is nothing to blur; the load started by setupBackground
    // comes back here through loadBlurBg.
    if (!node->bgImage) return;
    const gfx::ImagePtr source = node->bgImage;
    const double radius = double(node->bgBlurRadius);
    auto weak = weakSelf<AddBorderCell>();
    const std::uint64_t generation = generation_;
    // The block holds the node itself, so the result can be kept even if the cell has moved on.
    // Source and radius are the values at the start: if the radius goes from 10 to 20 meanwhile,
    // the blur for 10 is discarded.
    base::DispatchQueue::global().async([weak, node, source, radius, generation] {
        gfx::ImagePtr blurred = FilterHelper::gaussianBlurFilterWithImage(source, radius);
        base::DispatchQueue::main().async([weak, node, source, radius, generation, blurred] {
            // The blur belongs to the node only while it still asks for this one.
            if (!blurred || node->bgImage != source || double(node->bgBlurRadius) != radius) return;
            // Stored before the cell is checked, so a node no longer on show still has its blur
            // ready for the next time.
            node->bgBlurImage = blurred;
            auto self = weak.lock();
            if (self && self->stillShows(node.get(), generation)) self->bgImageView->setImage(blurred);
        });
    });
}

// Applies the node's shadow to the outer, unclipped view. A missing colour means black, and the
// opacity decides how much of it is seen.
void AddBorderCell::setupShadow() {
    if (!node_) return;
    ui::Layer& layer = *shadowView->layer();
    layer.setShadowColor(node_->shadowColor.value_or(gfx::Color::displayP3(0, 0, 0)));
    layer.setShadowRadius(double(node_->shadowRadius));
    layer.setShadowOpacity(double(float(node_->shadowOpacity)));
    layer.setShadowOffset(node_->shadowOffset);
}

// Places the watermark, or empties its view when there is no picture. The lean type is a centred
// square on the longer side: on a canvas of 400 by 300 it is 400 square and overhangs by 50 above
// and below. Other types take a share of the canvas width and a relative centre.
void AddBorderCell::setupWatermark() {
    const WatermarkNode* mark = node_ && node_->watermark ? node_->watermark.get() : nullptr;
    if (!mark || !mark->image) {
        watermarkView->setImage(nullptr);
        watermarkView->setFrame({});
        return;
    }
    watermarkView->setImage(mark->image);
    const double bw = bodyView->bounds().width(), bh = bodyView->bounds().height();
    const gfx::Size p = mark->image->size();
    if (mark->type == WatermarkTypeLean) {
        const double S = std::max(bw, bh);
        watermarkView->setBounds({0, 0, S, S});
    } else {
        const double w = bw * mark->ratio;
        // The height follows the picture's shape: a width of 80 for a picture of 200 by 100 gives
        // 40. A picture without area falls back to a square.
        watermarkView->setBounds({0, 0, w, p.width * p.height > 0 ? w / (p.width / p.height) : w});
    }
    watermarkView->setCenter(mark->type == WatermarkTypeLean ? gfx::Point{bw / 2, bh / 2}
                                                             : gfx::Point{mark->position.x * bw, mark->position.y * bh});
    bodyView->bringSubviewToFront(watermarkView);
}

// Uses the border of the cell's own layer, in the colour set by initView, so the border the node
// gives the photo stays as it is.
void AddBorderCell::showHighlightedStatus(bool highlighted) { layer()->setBorderWidth(highlighted ? 3 : 0); }

}  // namespace vl
