/*
 * Builds and drives one thumbnail cell: a picture at the back, with marks, labels and buttons
 * stacked over it as hidden subviews that later calls reveal. Every configure call runs cancelLoad
 * first, then records the kind of content in content_ and sets the cell up for it. Files, pictures
 * and pairs are shown at once, while an asset goes through loadCell to applyThumbnail, which
 * accepts a result only if its token still equals loadToken_. layoutSubviews derives the overlay
 * frames from the current bounds, so code that changes the number's text has to ask for a new
 * layout. initView creates the subviews, and the other methods use them without null checks.
 */
#include "picker/photo_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell/control_colors.h"
#include "app/shell/picture_table.h"
#include "controls/p_icon_button.h"
#include "platform/gfx/image_tint.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

constexpr double kButtonSide = 36;
constexpr double kCheckedSide = 24;
constexpr double kVideoMargin = 5;
constexpr double kResolutionHeight = 20;

// Takes only the size and sets the origin to zero, so a subview given this frame starts at the
// cell's corner.
gfx::Rect boundsOf(const ui::View& view) { return {0, 0, view.bounds().width(), view.bounds().height()}; }

}  // namespace

gfx::Color PhotoCell::placeholderColor() { return gfx::Color::p3(32, 32, 32); }

// Negative, infinite and NaN durations count as zero, which also keeps the cast to long defined
// for them. The fraction is cut, not rounded: 59.9 gives "00:59". For 3725 the parts are 3725 /
// 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, hence "01:02:05".
std::string PhotoCell::durationText(double seconds) {
    const long s = std::isfinite(seconds) && seconds > 0 ? long(seconds) : 0;
    char text[32];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%02ld:%02ld", (s % 3600) / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

// The order of the addSubview calls is the stacking order: the picture comes first, so the border,
// number, check mark and buttons added after it are drawn on top.
void PhotoCell::initView() {
    ui::CollectionViewCell::initView();
    setBackgroundColor(gfx::Color::clear());
    const auto& content = contentView();
    // Aspect fill and centred pictures can reach past the cell; clipping here keeps them off the
    // neighbouring cells.
    content->setClipsToBounds(true);
    const gfx::Rect whole = boundsOf(*this);
    const gfx::Color green = accentGreen();

    cellImageView_ = ui::make<ui::ImageView>(whole);
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView_->setClipsToBounds(true);
    cellImageView_->setBackgroundColor(gfx::Color::clear());
    content->addSubview(cellImageView_);

    livePhotoView_ = ui::make<ui::View>(whole);
    livePhotoView_->setHidden(true);
    content->addSubview(livePhotoView_);

    liveIconView_ = ui::make<ui::ImageView>(gfx::Rect{5, 5, 30, 30});
    liveIconView_->setImage(pictureNamed("live_badge"));
    liveIconView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    liveIconView_->setHidden(true);
    content->addSubview(liveIconView_);

    cellBorderView_ = ui::make<ui::View>(whole);
    cellBorderView_->setHidden(true);
    cellBorderView_->layer()->setBorderColor(green);
    // The screen width is read once, when the cell is made: 2 points up to a width of 320,
    // otherwise 3. A later change of screen does not alter an existing cell.
    cellBorderView_->layer()->setBorderWidth(ui::Screen::main().bounds().width() <= 320 ? 2 : 3);
    content->addSubview(cellBorderView_);

    indexLabel_ = ui::make<ui::Label>();
    indexLabel_->setFont(gfx::Font::systemFont(14, gfx::FontWeight::Medium));
    indexLabel_->setTextAlignment(gfx::TextAlignment::Center);
    indexLabel_->setTextColor(gfx::Color::whiteColor());
    indexLabel_->setBackgroundColor(green);
    indexLabel_->setClipsToBounds(true);
    indexLabel_->setHidden(true);
    content->addSubview(indexLabel_);

    // Tinted once and used twice, for the check mark in the middle and for the selected state of
    // the check button.
    const gfx::ImagePtr checkSelected = ImageCategory::changedWithTintColor(pictureNamed("check_selected"), green);
    checkedView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, kCheckedSide, kCheckedSide});
    checkedView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    checkedView_->setClipsToBounds(true);
    checkedView_->setImage(checkSelected);
    checkedView_->setHidden(true);
    content->addSubview(checkedView_);

    videoLabel_ = ui::make<ui::Label>();
    // The named font may not be available; the bold system font of the same size then takes its
    // place.
    videoLabel_->setFont(gfx::Font::named("AvenirNext-Bold", 12).value_or(gfx::Font::boldSystemFont(12)));
    videoLabel_->setTextColor(gfx::Color::whiteColor());
    videoLabel_->setHidden(true);
    videoLabel_->layer()->setShadowColor(gfx::Color::black());
    videoLabel_->layer()->setShadowOffset({0, 1});
    videoLabel_->layer()->setShadowRadius(2);
    videoLabel_->layer()->setShadowOpacity(0.3);
    content->addSubview(videoLabel_);

    // The buttons belong to the cell and hold these handlers, so a strong pointer in them would
    // form a cycle and the cell would not be freed.
    auto weak = weakSelf<PhotoCell>();
    checkButton_ = ui::make<PIconButton>(gfx::Rect{0, 0, kButtonSide, kButtonSide});
    checkButton_->setImage(pictureNamed("check_normal"), ui::ControlState::Normal);
    checkButton_->setImage(checkSelected, ui::ControlState::Selected);
    // Eight points on each side leave 36 - 16 = 20 points for the icon.
    checkButton_->setPaddingInsets({8, 8, 8, 8});
    checkButton_->setHidden(true);
    checkButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            // The locked pointer keeps the cell alive until checkAction returns, even if the
            // user's block lets go of the cell.
            if (auto self = weak.lock()) self->checkAction();
        },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(checkButton_);

    deleteButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, kButtonSide, kButtonSide}, ui::ButtonType::Custom);
    deleteButton_->setImage(gfx::imageWithTintColor(pictureNamed("delete"), gfx::Color::sRGB(1, 0, 0)),
                            ui::ControlState::Normal);
    deleteButton_->setHidden(true);
    deleteButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->deleteAction();
        },
        ui::ControlEvents::TouchUpInside);
    content->addSubview(deleteButton_);

    resolutionLabel_ = ui::make<ui::Label>();
    resolutionLabel_->setFont(gfx::Font::italicSystemFont(14));
    resolutionLabel_->setTextColor(gfx::Color::whiteColor());
    resolutionLabel_->setTextAlignment(gfx::TextAlignment::Center);
    resolutionLabel_->setHidden(true);
    content->addSubview(resolutionLabel_);
}

void PhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const gfx::Rect whole{0, 0, w, h};
    // A picture placed at its own size (autoSize) keeps its frame; everything else fills the cell.
    if (!autoSized_) cellImageView_->setFrame(whole);
    livePhotoView_->setFrame(whole);
    cellBorderView_->setFrame(whole);

    const double margin = w <= 50 ? 3 : 5;
    // Setting a font draws the label again: only a new one is set (cells are laid out as they move).
    const gfx::Font font = gfx::Font::systemFont(w <= 50 ? 12 : 14, gfx::FontWeight::Medium);
    if (!(indexLabel_->font() == font)) indexLabel_->setFont(font);
    // Measured after the font is settled, because both the height and the width of the badge
    // follow from it.
    const gfx::Size fit = indexLabel_->sizeThatFits({999, 999});
    const double labelH = fit.height + 6;
    // The width is at least the height, so with a radius of half the height one digit gives a
    // circle and a longer number a pill. A text of 9 x 17, for example, gives a height of 23 and a
    // width of max(17, 23) = 23.
    const double labelW = std::max(fit.width + 8, labelH);
    indexLabel_->setFrame({w - margin - labelW, h - margin - labelH, labelW, labelH});
    indexLabel_->layer()->setCornerRadius(labelH / 2);

    // Moves the check mark without changing the size it got in initView.
    checkedView_->setCenter({w / 2, h / 2});

    // Keeps the size that configWithAsset measured from the text and only moves the label back
    // into the corner, which is what a resized cell needs.
    const gfx::Size video = videoLabel_->bounds().size;
    videoLabel_->setFrame({w - kVideoMargin - video.width, h - kVideoMargin - video.height, video.width, video.height});

    // Both buttons take the same top-right square, and the delete button lies above because it was
    // added later. A user is expected to show one at a time.
    checkButton_->setFrame({w - kButtonSide, 0, kButtonSide, kButtonSide});
    deleteButton_->setFrame({w - kButtonSide, 0, kButtonSide, kButtonSide});
    resolutionLabel_->setFrame({0, h - kResolutionHeight, w, kResolutionHeight});
}

// --- Assets ------------------------------------------------------------------------------------------

void PhotoCell::configWithAsset(const photos::Asset& asset, bool loadLive) {
    // Has to come before loadCell, which tags its request with the token that this call advances.
    cancelLoad();
    content_ = Content::Asset;
    autoSized_ = false;
    imageArray_.clear();
    // A picture placed by autoSize may have left a smaller frame behind. The thumbnail needs the
    // full cell again, without waiting for the next layout.
    cellImageView_->setFrame(boundsOf(*this));
    asset_ = asset;
    // The image view's own background is clear, so this colour shows through wherever it draws
    // nothing.
    contentView()->setBackgroundColor(placeholderColor());
    videoLabel_->setHidden(true);
    liveIconView_->setHidden(true);
    livePhotoView_->setHidden(true);

    const bool live = loadLive && asset.mediaSubtypes == photos::MediaSubtypePhotoLive;
    if (live) {
        livePhotoView_->setHidden(false);
        liveIconView_->setHidden(hideLiveIcon);
    } else if (asset.mediaType == photos::MediaType::Video) {
        videoLabel_->setText(durationText(asset.duration));
        // The label is sized here because layoutSubviews reuses its size and does not measure the
        // text again.
        const gfx::Size fit = videoLabel_->sizeThatFits({contentView()->bounds().width(), 99});
        const double w = bounds().width(), h = bounds().height();
        videoLabel_->setFrame({w - kVideoMargin - fit.width, h - kVideoMargin - fit.height, fit.width, fit.height});
        videoLabel_->setHidden(false);
    }
    loadCell();
}

void PhotoCell::loadCell() {
    if (!asset_.isValid()) return;
    // Videos too: the library answers a picture request with the poster frame.
    const std::uint64_t token = loadToken_;
    const std::string identifier = asset_.localIdentifier;
    auto weak = weakSelf<PhotoCell>();
    // The token and identifier are copied into the callback, so applyThumbnail can compare what
    // was asked for with what the cell holds when the answer arrives.
    requestID_ = ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset_, thumbnailSizeForCell(bounds().size), false,
        [weak, token, identifier](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            // The answer may come on the main thread or on another one. Views are touched only on
            // the main thread, so a result from elsewhere is posted to the main queue; the weak
            // pointer lets the cell go away in the meantime.
            if (base::DispatchQueue::isMainThread()) {
                if (auto self = weak.lock()) self->applyThumbnail(token, identifier, image);
                return;
            }
            base::DispatchQueue::main().async([weak, token, identifier, image] {
                if (auto self = weak.lock()) self->applyThumbnail(token, identifier, image);
            });
        },
        imageManager_.get());
}

// Cancelling alone is not enough: a result already posted to the main queue still runs. Advancing
// the token makes applyThumbnail turn it away, and this happens even when no request is pending.
void PhotoCell::cancelLoad() {
    ++loadToken_;
    if (requestID_ != photos::kInvalidImageRequestID) {
        ImageManager::sharedInstance().cancelImageRequest(requestID_, imageManager_.get());
        requestID_ = photos::kInvalidImageRequestID;
    }
}

void PhotoCell::applyThumbnail(std::uint64_t token, const std::string& identifier, const gfx::ImagePtr& image) {
    // A result of an earlier configure (the cell has been bound to something else since) is dropped.
    if (token != loadToken_ || content_ != Content::Asset || identifier != asset_.localIdentifier || !image) return;
    // The request has been answered, so the next cancelLoad has nothing to cancel.
    requestID_ = photos::kInvalidImageRequestID;
    cellImageView_->setImage(image);
    // Removes the placeholder, which would otherwise show through transparent parts of the
    // picture.
    contentView()->setBackgroundColor(gfx::Color::clear());
}

// --- Pictures ----------------------------------------------------------------------------------------

void PhotoCell::showImage(const gfx::ImagePtr& image, bool autoSize, bool fromFile) {
    const gfx::Rect whole = boundsOf(*this);
    // Set only when there is a picture to place; layoutSubviews then leaves the image view's frame
    // alone. Without a picture the view keeps filling the cell.
    autoSized_ = autoSize && image;
    cellImageView_->setImage(image);
    cellImageView_->setFrame(whole);
    if (autoSize && image) {
        const gfx::Size size = image->size();
        // Only the width decides. A picture 20 points wide and high in a 60-point cell gets the
        // origin (60 - 20) / 2 = 20 on both axes and keeps its size.
        if (size.width < whole.width()) {
            cellImageView_->setFrame({(whole.width() - size.width) / 2, (whole.height() - size.height) / 2, size.width,
                                      size.height});
        } else if (fromFile) {
            // A file picture at least as wide as the cell is inset by 12 % on every side: a
            // 100-point cell gives a frame of {12, 12, 76, 76}. A picture handed over directly
            // fills the cell instead.
            const double dx = whole.width() * 0.12, dy = whole.height() * 0.12;
            cellImageView_->setFrame({dx, dy, whole.width() - 2 * dx, whole.height() - 2 * dy});
        }
    }
    contentView()->setBackgroundColor(gfx::Color::clear());
}

void PhotoCell::configWithURL(const std::string& path, bool autoSize) {
    cancelLoad();
    content_ = Content::File;
    imageArray_.clear();
    videoLabel_->setHidden(true);
    showImage(path.empty() ? nullptr : gfx::imageWithContentsOfFile(path), autoSize, true);
}

void PhotoCell::configWithImage(const gfx::ImagePtr& image, bool autoSize) {
    cancelLoad();
    content_ = Content::Image;
    imageArray_.clear();
    videoLabel_->setHidden(true);
    showImage(image, autoSize, false);
    if (image) {
        const gfx::Size size = image->size();
        // The casts cut fractions: 3002 x 2401 pixels at scale 3 measure about 1000.67 x 800.33
        // points and read "1000x800".
        resolutionLabel_->setText(std::to_string(long(size.width)) + "x" + std::to_string(long(size.height)));
    }
}

void PhotoCell::configWithImageArray(const std::vector<gfx::ImagePtr>& images) {
    cancelLoad();
    content_ = Content::Pair;
    autoSized_ = false;
    // The whole array is kept, because traitCollectionDidChange has to choose from it again later.
    imageArray_ = images;
    videoLabel_->setHidden(true);
    cellImageView_->setFrame(boundsOf(*this));
    contentView()->setBackgroundColor(gfx::Color::clear());
    pickPairImage();
}

void PhotoCell::pickPairImage() {
    if (imageArray_.empty()) {
        cellImageView_->setImage(nullptr);
        return;
    }
    // An array with one picture works too, since front and back are then the same element.
    cellImageView_->setImage(traitCollection().isDark() ? imageArray_.front() : imageArray_.back());
}

void PhotoCell::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::CollectionViewCell::traitCollectionDidChange(previous);
    // The test matters: the other configure calls empty imageArray_, so without it a change of
    // appearance would make pickPairImage blank their picture.
    if (content_ == Content::Pair) pickPairImage();
}

// --- Marks and buttons ---------------------------------------------------------------------------------

void PhotoCell::showSelectedStatus(bool selected) {
    selectedStatus_ = selected;
    cellBorderView_->setHidden(!selected);
    checkedView_->setHidden(!selected);
    // The number goes in both cases, also on deselecting. To show the frame and a number together,
    // showIndex has to be called after this.
    indexLabel_->setHidden(true);
}

// Takes a zero-based index, so 11 is shown as "12".
void PhotoCell::showIndex(long index) {
    if (index < 0) {
        indexLabel_->setHidden(true);
        return;
    }
    indexLabel_->setText(std::to_string(index + 1));
    indexLabel_->setHidden(false);
    // The badge's width depends on its text, and its frame is computed only in layoutSubviews.
    setNeedsLayout();
}

// The button is flipped before the block runs, so the block sees the new state, and a selection
// that the block itself sets on the button stays. Disabling it meanwhile keeps a further tap out
// while the block is working.
void PhotoCell::checkAction() {
    checkButton_->setEnabled(false);
    const bool selected = !checkButton_->isSelected();
    checkButton_->setSelected(selected);
    if (checkBlock) checkBlock(*this, selected);
    checkButton_->setEnabled(true);
}

// Only reports the tap; taking the item away is up to the block. The button is disabled for as
// long as the block runs.
void PhotoCell::deleteAction() {
    deleteButton_->setEnabled(false);
    if (deleteBlock) deleteBlock(*this);
    deleteButton_->setEnabled(true);
}

}  // namespace vl
