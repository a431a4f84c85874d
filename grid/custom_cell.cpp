/*
 * Draws one collage photo in a collection view cell from an ImageNode. initView builds the fixed
 * stack of views and layers once, and configWithImageNode then fills it for a node and rebuilds
 * the text and sticker views. setupViews computes the geometry from the cell's bounds and the
 * node, and it runs both on configuration and on each layout pass. Pictures reach the image view
 * through showPicture, which compares the number its request carried with configuration_, so
 * configuration_ has to be raised before a new request starts.
 */
#include "grid/custom_cell.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/shell/picture_table.h"
#include "canvas/sticker_node_view.h"
#include "grid/grid_export.h"
#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

// Each failure (no colour model, no file, no picture) ends in nullptr. Callers pass the result
// straight to setContents, so a device without a picture also clears the frame shown before.
gfx::ImagePtr deviceFramePicture(const DeviceModel& device) {
    auto color = device.colorModel();
    if (!color) return nullptr;
    const auto path = base::Bundle::main().pathForResource(color->fileName, "png");
    if (!path) return nullptr;
    gfx::ImagePtr picture = gfx::imageWithContentsOfFile(path->string());
    if (picture && device.landscape) picture = PublicFunction::landscapeImageRef(picture);
    return picture;
}

// The order of adding is the drawing order: gradient at the bottom, then cellContentView, then the
// watermark layer and the button. Later methods only fill, move or hide these objects, so they
// have to exist before the first configuration.
void CustomCell::initView() {
    ui::CollectionViewCell::initView();
    const double scale = ui::Screen::main().scale();
    bgGradientLayer = ui::GradientLayer::make();
    bgGradientLayer->setContentsScale(scale);
    bgGradientLayer->setHidden(true);
    contentView()->layer()->addSublayer(bgGradientLayer);

    cellContentView = ui::make<ui::View>(gfx::Rect{});
    cellContentView->setClipsToBounds(true);
    cellContentView->setMultipleTouchEnabled(true);
    contentView()->addSubview(cellContentView);

    cellOverlayView = ui::make<ui::View>(gfx::Rect{});
    cellOverlayView->setClipsToBounds(true);
    cellContentView->addSubview(cellOverlayView);

    cellImageView = ui::make<ui::ImageView>(gfx::Rect{});
    cellImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellOverlayView->addSubview(cellImageView);

    posterGradientLayer = ui::GradientLayer::make();
    posterGradientLayer->setContentsScale(scale);
    posterGradientLayer->setColors({gfx::Color::displayP3(0, 0, 0, 0), gfx::Color::displayP3(0, 0, 0, 1)});
    posterGradientLayer->setLocations({0, 1});
    posterGradientLayer->setStartPoint({0, 0});
    posterGradientLayer->setEndPoint({0, 1});
    posterGradientLayer->setHidden(true);
    cellOverlayView->layer()->addSublayer(posterGradientLayer);

    // This layer joins no parent here. configWithImageNode attaches it as the mask of
    // cellOverlayView, where its opacity decides which parts of the photo show.
    imgMaskLayer = ui::Layer::make();
    imgMaskLayer->setContentsScale(scale);
    imgMaskLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);

    phoneLayer = ui::Layer::make();
    phoneLayer->setContentsScale(scale);
    phoneLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // Added after cellOverlayView, so the device frame is drawn over the photo. Being a sibling of
    // the window and not its child, it is not cut by the window's mask or corner radius, yet it
    // turns with cellContentView.
    cellContentView->layer()->addSublayer(phoneLayer);

    watermarkLayer = ui::Layer::make();
    watermarkLayer->setContentsScale(scale);
    watermarkLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    contentView()->layer()->addSublayer(watermarkLayer);

    deleteButton = ui::make<ui::Button>(gfx::Rect{0, 0, 36, 36});
    if (auto picture = pictureNamed("delete"))
        deleteButton->setImage(ImageCategory::changedWithTintColor(picture, gfx::Color::displayP3(1, 0, 0, 1)));
    deleteButton->setHidden(true);
    // The cell owns the button and the button owns this block, so a strong reference to the cell
    // would form a cycle and neither would be freed.
    auto weak = weakSelf<CustomCell>();
    deleteButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // The button is off while deleteBlock runs, so a touch handled inside the block cannot
        // start a second delete. The locked pointer keeps the cell alive until the button is
        // enabled again.
        sender.setEnabled(false);
        if (self->deleteBlock) self->deleteBlock(*self);
        sender.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    contentView()->addSubview(deleteButton);
}

void CustomCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    setupViews();
}

// A device with a positive ratio is measured against the window's shorter side, otherwise the
// node's ratio is taken of the width. For a 400 x 200 window and a ratio of 0.1 that gives 20 with
// the device's ratio and 40 with the node's. It reads the bounds of cellOverlayView, so the window
// must be laid out first.
double CustomCell::windowCornerRadius() const {
    const gfx::Size window = cellOverlayView ? cellOverlayView->bounds().size : gfx::Size{};
    if (imageNode && imageNode->device() && imageNode->device()->cornerRatio() > 0)
        return imageNode->device()->cornerRatio() * std::min(window.width, window.height);
    return imageNode ? imageNode->cornerRadiusRatio * window.width : 0;
}

// Works from the outside in: cell, content, window, photo. Each step reads the bounds set by the
// one before, so the order matters. It returns at once while initView has not yet built the views.
void CustomCell::setupViews() {
    if (!cellContentView) return;
    const gfx::Size size = bounds().size;
    const double W = size.width, H = size.height;
    {
        bgGradientLayer->setFrame({0, 0, W, H});
        // Without a node the three nested views simply fill the cell, and nothing below may run
        // because it dereferences the node.
        if (!imageNode) {
            cellContentView->setFrame({0, 0, W, H});
            cellOverlayView->setFrame({0, 0, W, H});
            cellImageView->setFrame({0, 0, W, H});
            return;
        }
        const ImageNode& node = *imageNode;
        // The old rotation is taken off before sizing and the new one is applied last. Size and
        // place go through bounds and centre, since the frame of a rotated view is the box around
        // it. The angle is in degrees: 90 becomes pi / 2.
        cellContentView->setTransform(gfx::AffineTransform::identity());
        cellContentView->setBounds(node.contentBoundsWithSize({W, H}));
        cellContentView->setCenter({W * node.contentCenter.x, H * node.contentCenter.y});
        cellContentView->setTransform(gfx::AffineTransform::rotation(node.deviceTransformAngle * M_PI / 180));
        const gfx::Size content = cellContentView->bounds().size;
        phoneLayer->setFrame({0, 0, content.width, content.height});
        cellOverlayView->setFrame(node.maskFrameWithSize(content));
        const gfx::Rect window = cellOverlayView->bounds();
        // The shade has the size of the whole content but is centred on the window. With content
        // 300 high and a window 200 high, the window shows the gradient from 50/300 to 250/300 of
        // its length.
        posterGradientLayer->setFrame({0, 0, content.width, content.height});
        posterGradientLayer->setPosition(window.center());
        if (!node.emptyNode())
            cellImageView->setFrame(node.imgFrameWithWidth(window.width()));
        else
            cellImageView->setFrame({0, 0, W, H});
        if (node.bgColorArray.size() > 1) setupGradient();
        reloadAllTexts();
        reloadAllStickers();
        setupWatermark();
        // Has to follow the window's setFrame above, because windowCornerRadius measures the
        // window's current bounds.
        cellOverlayView->layer()->setCornerRadius(windowCornerRadius());
        imgMaskLayer->setFrame(window);
        deleteButton->setCenter({W - deleteButton->bounds().size.width / 2, deleteButton->bounds().size.height / 2});
    }
}

// Sets colours, direction and frame but not visibility: configWithImageNode shows or hides the
// layer. Both callers check for at least two colours first.
void CustomCell::setupGradient() {
    if (!imageNode) return;
    const auto& colors = imageNode->bgColorArray;
    bgGradientLayer->setColors(colors);
    bgGradientLayer->setLocations(gridGradientLocations(colors.size()));
    gfx::Point a, b;
    gridGradientPoints(imageNode->bgDirection, a, b);
    bgGradientLayer->setStartPoint(a);
    bgGradientLayer->setEndPoint(b);
    bgGradientLayer->setFrame(bounds());
}

void CustomCell::setupWatermark() {
    // One arm is nullptr, so the expression yields a temporary pointer, which the const reference
    // keeps alive until the method returns.
    const auto& mark = imageNode ? imageNode->watermark : nullptr;
    if (!mark || !mark->image) {
        watermarkLayer->setContents(nullptr);
        return;
    }
    const double W = bounds().size.width, H = bounds().size.height;
    watermarkLayer->setContents(mark->image);
    // This type ignores ratio and position and covers the cell with a centred square of the longer
    // side. On a 300 x 400 cell it is 400 x 400 at (150, 200), reaching 50 points past the left
    // and right edges.
    if (mark->type == 9) {
        const double side = std::max(W, H);
        watermarkLayer->setBounds({0, 0, side, side});
        watermarkLayer->setPosition({W / 2, H / 2});
        return;
    }
    const gfx::Size picture = mark->image->size();
    // A picture without area counts as square, which avoids dividing by zero. With a 200 x 100
    // picture, a ratio of 0.5 and a cell 300 wide, a is 2 and the mark becomes 150 x 75, centred
    // at the node's fractional position.
    const double a = picture.width > 0 && picture.height > 0 ? picture.width / picture.height : 1;
    watermarkLayer->setBounds({0, 0, W * mark->ratio, W * mark->ratio / a});
    watermarkLayer->setPosition({mark->position.x * W, mark->position.y * H});
}

// Shows the picture as it came first, then replaces it once the filtered one is ready. Types 0 and
// 1 need no filtered picture: 1 is drawn by showing the shade layer over the photo.
void CustomCell::showPicture(const gfx::ImagePtr& picture, std::uint64_t configuration) {
    if (configuration != configuration_ || !imageNode) return;
    cellImageView->setImage(picture);
    // Filter and radius are copied here on the main thread, so the background block never reads
    // the node, which may change in the meantime.
    const std::int64_t filter = imageNode->filterType;
    const std::int64_t radius = imageNode->blurRadius;
    if (picture && filter != 0 && filter != 1) {
        auto weak = weakSelf<CustomCell>();
        base::DispatchQueue::global(base::QueuePriority::High).async([weak, picture, filter, radius, configuration] {
            // The Gaussian filter blurs with the photo's own radius, as the single-photo editor shows it.
            gfx::ImagePtr filtered = filter == 15 && radius > 0 ? FilterHelper::gaussianBlurFilterWithImage(picture, double(radius))
                                                  : FilterHelper::filterImageWithType(FilterType(filter), picture);
            base::DispatchQueue::main().async([weak, filtered, configuration] {
                auto self = weak.lock();
                // Dropped when the cell shows another configuration meanwhile.
                if (!self || self->configuration_ != configuration) return;
                self->cellImageView->setImage(filtered);
            });
        });
    } else {
        posterGradientLayer->setHidden(filter != 1);
    }
}

// The geometry is laid out first, since the mask's frame further down is taken from the window's
// bounds. With loadImage false the image view keeps the picture it already has.
void CustomCell::configWithImageNode(const ImageNodePtr& node, bool loadImage) {
    imageNode = node;
    // Raised for a null or empty node too, so a picture still on its way for the previous node
    // cannot land in a reused cell.
    const std::uint64_t configuration = ++configuration_;
    setupViews();
    cellImageView->layer()->setBorderWidth(0);
    posterGradientLayer->setHidden(true);
    if (!node || node->emptyNode()) {
        cellImageView->setImage(nullptr);
    } else {
        cellImageView->setFrame(node->imgFrameWithWidth(cellOverlayView->bounds().size.width));
        if (loadImage) {
            if (node->asset) {
                const gfx::Size size = bounds().size;
                const gfx::Size target = forbidReload ? gfx::Size{2 * size.width, 2 * size.height} : gfx::Size{1080, 1080};
                auto weak = weakSelf<CustomCell>();
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    *node->asset, target, false,
                    [weak, configuration](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                        // Because of this hop showPicture runs on the main thread, and only after
                        // configWithImageNode has finished, even if the manager answers within the
                        // call.
                        base::DispatchQueue::main().async([weak, configuration, image] {
                            if (auto self = weak.lock()) self->showPicture(image, configuration);
                        });
                    });
            } else {
                // Sources are tried in a fixed order: library asset, picture in memory, then file.
                // The last two are shown before this method returns.
                gfx::ImagePtr picture = node->image;
                if (!picture && !node->filePath.empty()) picture = gfx::imageWithContentsOfFile(node->filePath);
                showPicture(picture, configuration);
            }
        }
    }
    // Gives the reference below something to bind to when there is no node.
    const std::vector<gfx::Color> noColors;
    const auto& colors = node ? node->bgColorArray : noColors;
    contentView()->setBackgroundColor(colors.empty() ? std::optional<gfx::Color>() : std::optional<gfx::Color>(colors.front()));
    if (colors.size() < 2) {
        bgGradientLayer->setHidden(true);
    } else {
        setupGradient();
        bgGradientLayer->setHidden(false);
    }
    phoneLayer->setContents(node && node->device() ? deviceFramePicture(*node->device()) : nullptr);
    // A mask lets the photo through where it is opaque. With a mask picture the background must be
    // clear so that only the picture counts; without one it must be opaque, or the whole photo
    // would vanish.
    if (node && node->maskImage) {
        imgMaskLayer->setContents(node->maskImage);
        imgMaskLayer->setBackgroundColor(gfx::Color::clear());
    } else {
        imgMaskLayer->setContents(nullptr);
        imgMaskLayer->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    }
    imgMaskLayer->setFrame(cellOverlayView->bounds());
    cellOverlayView->layer()->setMask(imgMaskLayer);
    // A reused cell drops the overlays of the node it showed before.
    if (node && !node->stickerNodeArray.empty()) {
        setupStickers();
    } else {
        for (auto& view : stickerItemArray) view->removeFromSuperview();
        stickerItemArray.clear();
    }
    if (node && !node->textNodeArray.empty()) {
        setupTexts();
    } else {
        for (auto& view : textItemArray) view->removeFromSuperview();
        textItemArray.clear();
    }
    // setupViews returns before its own watermark step when there is no node, so this call is what
    // clears the mark in that case.
    setupWatermark();
}

// Null entries are skipped, so an index into textItemArray need not match the node's list. The
// views go into contentView and not cellContentView, so they neither turn with the device nor get
// cut by its window.
void CustomCell::setupTexts() {
    for (auto& view : textItemArray) view->removeFromSuperview();
    textItemArray.clear();
    if (!imageNode) return;
    std::weak_ptr<TextNodeViewDelegate> self = weakSelf<CustomCell>();
    for (const TextNodePtr& text : imageNode->textNodeArray) {
        if (!text) continue;
        TextNodePtr copy = text->copiedNode();
        copy->setupBounds();
        auto view = ui::make<TextNodeView>(gfx::Rect{}, copy);
        view->delegate = self;
        view->setEditing(false);
        view->setHighlighted(false);
        // The cell only shows its texts: a tap on one opens the photo like any tap on the cell.
        view->setUserInteractionEnabled(false);
        contentView()->addSubview(view);
        textItemArray.push_back(view);
        view->updateWithNode(copy);
    }
}

// The views hold copies, so this only places them again for a new cell size. Changes to the node's
// texts show after setupTexts has run.
void CustomCell::reloadAllTexts() {
    for (auto& view : textItemArray) view->setupViews();
}

namespace {

// A sticker's size on a cell W points wide: widthRatio x W by that over srcRatio; none without area.
std::optional<gfx::Size> stickerSizeInCell(const StickerNode& sticker, double W) {
    // With W 300, widthRatio 0.2 and srcRatio 2 the result is 60 x 30. The negated comparison also
    // catches NaN, and isfinite catches the infinite height that a srcRatio of 0 gives.
    const double w = W * sticker.widthRatio;
    const double h = w / sticker.srcRatio;
    if (!(w > 0 && h > 0) || !std::isfinite(w * h)) return std::nullopt;
    return gfx::Size{w, h};
}

}  // namespace

// Unlike the texts, stickers are handed to their views without a copy being made here. Left-out
// stickers shift the indices, so reloadAllStickers reads each sticker from its view and not from
// the node's list.
void CustomCell::setupStickers() {
    for (auto& view : stickerItemArray) view->removeFromSuperview();
    stickerItemArray.clear();
    if (!imageNode) return;
    const double W = bounds().size.width, H = bounds().size.height;
    for (const StickerNodePtr& sticker : imageNode->stickerNodeArray) {
        if (!sticker) continue;
        const auto size = stickerSizeInCell(*sticker, W);
        if (!size) continue;
        auto view = ui::make<StickerNodeView>(gfx::Rect{}, sticker);
        view->setBounds({0, 0, size->width, size->height});
        view->setCenter({sticker->centerPoint.x * W, sticker->centerPoint.y * H});
        view->setupViews();
        view->setUserInteractionEnabled(false);
        // Stickers lie under the texts.
        if (!textItemArray.empty())
            contentView()->insertSubviewBelow(view, textItemArray.front().get());
        else
            contentView()->addSubview(view);
        stickerItemArray.push_back(view);
    }
}

void CustomCell::reloadAllStickers() {
    if (stickerItemArray.empty()) return;
    const double W = bounds().size.width, H = bounds().size.height;
    for (auto& view : stickerItemArray) {
        const StickerNode& sticker = *view->node();
        const auto size = stickerSizeInCell(sticker, W);
        // A sticker that has no area at this width, as when the cell is 0 wide, keeps its last
        // bounds and centre.
        if (!size) continue;
        view->setBounds({0, 0, size->width, size->height});
        view->setCenter({sticker.centerPoint.x * W, sticker.centerPoint.y * H});
        view->setupViews();
    }
}

}  // namespace vl
