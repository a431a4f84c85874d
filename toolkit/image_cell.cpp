/*
 * Builds the cell's picture view and delete button, and fills the view by one of three routes:
 * directly from a picture, from a library thumbnail, or from a file read and cropped off the main
 * thread. Each configure first calls beginLoad, which cancels a pending library request and
 * advances loadToken_. The two slower routes carry that token through their callbacks and end in
 * showLoaded on the main queue, where a stale token is discarded.
 */
#include "toolkit/image_cell.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "controls/p_icon_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

// In points: 6 of padding on each side of the 24-point button leaves a 12-point icon.
constexpr double kDeleteSide = 24;
constexpr double kDeletePadding = 6;

}  // namespace

void ImageCell::initView() {
    ui::CollectionViewCell::initView();
    const double w = bounds().width(), h = bounds().height();
    contentView()->setClipsToBounds(true);

    cellImageView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, w, h});
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView_->setClipsToBounds(true);
    contentView()->addSubview(cellImageView_);

    deleteButton_ = ui::make<PIconButton>(gfx::Rect{w - kDeleteSide, 0, kDeleteSide, kDeleteSide});
    deleteButton_->setPaddingInsets({kDeletePadding, kDeletePadding, kDeletePadding, kDeletePadding});
    deleteButton_->setBackgroundColor(gfx::Color::p3(255, 0, 0));
    deleteButton_->setImage(ImageCategory::changedWithTintColor(pictureNamed("close"), gfx::Color::whiteColor()),
                            ui::ControlState::Normal);
    // The cell owns the button and the button keeps this handler, so a strong capture would be a
    // cycle that keeps the cell alive.
    auto weak = weakSelf<ImageCell>();
    deleteButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->deleteAction();
        },
        ui::ControlEvents::TouchUpInside);
    contentView()->addSubview(deleteButton_);
}

void ImageCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    cellImageView_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void ImageCell::deleteAction() {
    deleteButton_->setEnabled(false);
    if (deleteBlock) deleteBlock(*this);
    deleteButton_->setEnabled(true);
}

std::uint64_t ImageCell::beginLoad() {
    if (requestID_ != photos::kInvalidImageRequestID) {
        ImageManager::sharedInstance().cancelImageRequest(requestID_);
        requestID_ = photos::kInvalidImageRequestID;
    }
    // Advances even when nothing was cancelled: a file read has no request to cancel, and a
    // picture already posted to the main queue is past cancelling, so the token alone stops those.
    return ++loadToken_;
}

void ImageCell::showLoaded(std::uint64_t token, const gfx::ImagePtr& image) {
    if (token != loadToken_) return;   // the cell has been configured again since
    requestID_ = photos::kInvalidImageRequestID;
    cellImageView_->setImage(image);
}

void ImageCell::configWithImage(const gfx::ImagePtr& image) {
    beginLoad();
    photoObj_ = image;
    cellImageView_->setImage(image);
}

void ImageCell::configWithAsset(const photos::Asset& asset) {
    const std::uint64_t token = beginLoad();
    photoObj_ = asset;
    cellImageView_->setImage(nullptr);   // not the last item's picture while this one loads
    auto weak = weakSelf<ImageCell>();
    // The library answers on its own queue (or at once, on this thread): the picture is handed to
    // the main queue either way, so that it is applied after this configure has returned.
    requestID_ = ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset, {kAssetThumbnailSide, kAssetThumbnailSide}, false,
        [weak, token](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            // Applied inside the request call, the picture would let showLoaded clear requestID_
            // first, and the assignment would then store the id of a finished request.
            base::DispatchQueue::main().async([weak, token, image] {
                if (auto self = weak.lock()) self->showLoaded(token, image);
            });
        });
}

gfx::ImagePtr ImageCell::filePicture(const gfx::ImagePtr& picture, gfx::Size cellSize) {
    gfx::ImagePtr upright = ImageCategory::fixOrientation(picture);
    // Written as !(x > 0) so that a NaN side is caught too; without a usable shape the upright
    // picture is returned uncut.
    if (!upright || !(cellSize.width > 0) || !(cellSize.height > 0)) return upright;
    const double ratio = cellSize.width / cellSize.height;
    const gfx::Size px = upright->pixelSize();
    // Tries the full width, then falls back to the full height. For 400 x 200 in a square cell the
    // height would be 400, over 200, so the crop becomes 200 x 200, starting at column 100.
    double cw = px.width, ch = std::round(px.width / ratio);
    if (ch > px.height) {
        ch = px.height;
        cw = std::round(px.height * ratio);
    }
    // A very long or narrow cell can round a side to 0; the crop keeps at least one pixel.
    cw = std::max(1.0, cw), ch = std::max(1.0, ch);
    gfx::ImagePtr crop = ImageCategory::croppedImage(
        upright, {std::floor((px.width - cw) / 2), std::floor((px.height - ch) / 2), cw, ch});
    if (!crop) return nullptr;
    const double maxWidth = 2 * cellSize.width;
    if (cw <= maxWidth) return crop;
    const gfx::Size target{std::round(maxWidth), std::max(1.0, std::round(maxWidth / ratio))};
    return ImageCategory::resizedImage(crop, target, gfx::InterpolationQuality::High);
}

void ImageCell::configWithFilePath(const std::string& path) {
    const std::uint64_t token = beginLoad();
    photoObj_ = path;
    cellImageView_->setImage(nullptr);
    // Read here because the view belongs to the main thread; the background block works on this
    // copy.
    const gfx::Size cellSize = bounds().size;
    auto weak = weakSelf<ImageCell>();
    base::DispatchQueue::global().async([weak, token, path, cellSize] {
        gfx::ImagePtr picture = filePicture(gfx::imageWithContentsOfFile(path), cellSize);
        base::DispatchQueue::main().async([weak, token, picture] {
            if (auto self = weak.lock()) self->showLoaded(token, picture);
        });
    });
}

}  // namespace vl
