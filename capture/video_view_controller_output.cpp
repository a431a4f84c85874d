/*
 * Takes extracted video frames out of the screen: into the photo library, on to the stitch editor,
 * or into an enlarged popup. The sheet's actions work on selectedArray_, and both its Save and the
 * popup's save button end in saveImages, which settles photo permission first and reports the
 * outcome on the main queue. The popup exists while popupMaskView_ is set: showPopup builds it,
 * popupPinch and popupPan change the picture inside popupBodyView_, snapBack closes gaps at the
 * edges, and closePopup drops it all. Callbacks hold the controller weakly, so a sheet or a
 * pending save does not keep it alive.
 */
#include "capture/video_view_controller.h"

#include <cstdio>

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "capture/camera_support.h"
#include "controls/custom_alert_view.h"
#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/photos/changes.h"
#include "platform/photos/library.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/prompt_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

// Full-quality JPEG comes first; PNG is used only when the JPEG encoder gives back no bytes.
std::vector<std::uint8_t> frameData(const gfx::Image& image) {
    std::vector<std::uint8_t> data = gfx::encodeJPEG(image, 1.0);
    if (data.empty()) data = gfx::encodePNG(image);
    return data;
}

}  // namespace

// Units are decimal, and the unit is chosen before rounding: 12345 gives "12.3KB", while 999999 is
// still under the limit and prints as "1000.0KB".
std::string VideoViewController::sizeText(std::size_t bytes) {
    char text[64];
    if (bytes < 1000000) std::snprintf(text, sizeof text, "%.1fKB", double(bytes) / 1000);
    else std::snprintf(text, sizeof text, "%.1fMB", double(bytes) / 1000000);
    return text;
}

// ---- Saving ---------------------------------------------------------------------------------------

void VideoViewController::saveImages(const std::vector<gfx::ImagePtr>& images) {
    // Nothing to save means no alert, no permission request and no change to lastSaveResult_.
    if (images.empty()) return;
    auto weak = weakSelf<VideoViewController>();
    // The text serves both as the localization key and as the signal: "Allow Photos" leads to the
    // permission prompt, anything else to a plain alert. The work is posted to the main queue
    // because it touches UI. The user gets the alert even if the controller has gone; only
    // lastSaveResult_ needs it alive.
    auto report = [weak](const std::string& result) {
        base::DispatchQueue::main().async([weak, result] {
            WindowManager::sharedInstance().hideLoadingView();
            auto self = weak.lock();
            if (self) self->lastSaveResult_ = result;
            if (result == "Allow Photos") PublicFunction::showPhotoAuthorization();
            else PublicFunction::showAlertWithTitle("", base::localized(result));
        });
    };
    // Captures the vector by value, since the save may start only after the user has answered the
    // permission request, when the caller's vector no longer exists.
    auto save = [images, report] {
        photos::performChanges(
            [images] {
                // Read once, so all frames of one save carry the same creation date.
                const base::Date now{base::Clock::wallNow()};
                for (const auto& image : images) {
                    if (!image) continue;
                    auto request = photos::AssetCreationRequest::creationRequestForAsset();
                    request->addResource(photos::AssetResourceType::Photo, frameData(*image));
                    request->creationDate = now;
                }
            },
            [report](bool success, const photos::ChangeError& error) {
                // The detailed reason goes to the log; the user sees only the general message from
                // report.
                if (!success) base::log::warning("the video frames could not all be saved: " + error.message);
                report(success ? "Succeed to save image" : "Fail to save image, try again");
            });
    };
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    // Only a refusal refuses: a limited library takes new photos too.
    switch (library.authorizationStatus()) {
        case photos::AuthorizationStatus::Authorized:
        case photos::AuthorizationStatus::Limited: save(); break;
        case photos::AuthorizationStatus::NotDetermined:
            // First use: the answer arrives in a callback, so the choice between saving and
            // reporting is made again there for the new status.
            library.requestAuthorization([save, report](photos::AuthorizationStatus status) {
                if (status == photos::AuthorizationStatus::Authorized || status == photos::AuthorizationStatus::Limited) save();
                else report("Allow Photos");
            });
            break;
        default: report("Allow Photos"); break;
    }
}

// ---- Action sheet ------------------------------------------------------------------------------------

void VideoViewController::moreAction() {
    moreButton_->setEnabled(false);
    moreButton_->setAlpha(1);
    // Set before the sheet is built; the button itself is off only until showActionSheet returns.
    isMore = true;
    showActionSheet(true);
    moreButton_->setEnabled(true);
}

// The first button depends on whether anything is ticked: with 3 of 20 frames selected the sheet
// offers Deselect All, and Select All comes back only once the selection is empty. Without
// withOutput the sheet holds that button alone.
void VideoViewController::showActionSheet(bool withOutput) {
    auto sheet = CustomAlertView::actionSheetView();
    auto weak = weakSelf<VideoViewController>();
    if (selectedArray_->empty()) {
        sheet->addButtonWithTitle(base::localized("Select All"), false, [weak](CustomAlertView&) {
            if (auto self = weak.lock()) self->selectAll();
        });
    } else {
        sheet->addButtonWithTitle(base::localized("Deselect All"), false, [weak](CustomAlertView&) {
            if (auto self = weak.lock()) self->deselectAll();
        });
    }
    if (withOutput) {
        sheet->addButtonWithTitle(base::localized("Save"), false, [weak](CustomAlertView&) {
            auto self = weak.lock();
            if (!self) return;
            std::vector<gfx::ImagePtr> frames;
            // Gathered when Save is tapped, so the selection at that moment counts. Items without
            // an image are left out.
            for (const MediaItem& item : self->selectedArray_->items())
                if (item.image) frames.push_back(item.image);
            self->saveImages(frames);
        });
        sheet->addButtonWithTitle(base::localized("Stitch"), false, [weak](CustomAlertView&) {
            if (auto self = weak.lock()) self->stitchAction();
        });
    }
    sheet->setAllowTapDismiss(true);
    sheet->show();
}

// Frames already ticked keep their place in the selection and the others follow in frame order;
// the contains check keeps a frame from being listed twice.
void VideoViewController::selectAll() {
    for (const auto& frame : imageArray_) {
        const MediaItem item = MediaItem::ofImage(frame);
        if (!selectedArray_->contains(item)) selectedArray_->append(item);
    }
    collectionView_->reloadData();
    // The button needs at least two selected frames, so one frame alone leaves it off.
    setMoreEnabled(selectedArray_->count() > 1);
}

void VideoViewController::deselectAll() {
    // Empties the list in place, so whoever holds the same list sees it emptied too.
    selectedArray_->removeAll();
    collectionView_->reloadData();
    setMoreEnabled(selectedArray_->count() > 1);
}

// Passes on the shared list itself rather than a copy of its items.
void VideoViewController::stitchAction() { CaptureHandOff::pushStitchEditor(*this, selectedArray_); }

// ---- Enlarged frame ----------------------------------------------------------------------------------

void VideoViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Clears the grid's own highlight, because ticked frames are tracked in selectedArray_ and a
    // tap here only enlarges.
    cv.deselectItemAtIndexPath(ip, false);
    showPopup(ip.item);
}

void VideoViewController::showPopup(long index) {
    // A mask that is already set means a popup is open, and a second one is refused.
    if (index < 0 || std::size_t(index) >= imageArray_.size() || popupMaskView_) return;
    const gfx::ImagePtr frame = imageArray_[std::size_t(index)];
    const double W = view()->bounds().width(), H = view()->bounds().height();
    popupMaskView_ = ui::make<ui::View>(view()->bounds());
    auto blur = ui::make<ui::VisualEffectView>(popupMaskView_->bounds(), ui::BlurStyle::SystemThinMaterialDark);
    // Lets touches through the blur to the mask, which carries the closing tap.
    blur->setUserInteractionEnabled(false);
    popupMaskView_->addSubview(blur);
    auto weak = weakSelf<VideoViewController>();
    popupMaskView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (r.state() != ui::GestureRecognizer::State::Ended) return;
        if (auto self = weak.lock()) self->closePopup();
    }));

    // Where the frame shows: as wide as minWidth, or as high as the space between the bars.
    const gfx::Size px = frame->pixelSize();
    // Width over height; an image without area counts as square, which avoids dividing by zero.
    const double E = px.width * px.height > 0 ? px.width / px.height : 1;
    const double A = H - safeTop() - 64 - safeBottom() - 64;
    // Fits the width first and falls back to the height. With minWidth 390 and A 600, a ratio of
    // 0.5 would need a height of 780, so the frame shows at 300 by 600.
    const gfx::Size shown = minWidth / E > A ? gfx::Size{E * A, A} : gfx::Size{minWidth, minWidth / E};
    popupBodyView_ = ui::make<ui::View>(gfx::Rect{(W - shown.width) / 2, (H - shown.height) / 2, shown.width, shown.height});
    // Cuts off whatever part of a zoomed or dragged picture lies outside the body.
    popupBodyView_->setClipsToBounds(true);
    popupMaskView_->addSubview(popupBodyView_);
    popupImageView_ = ui::make<ui::ImageView>(gfx::Rect{{0, 0}, shown});
    popupImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    popupImageView_->setUserInteractionEnabled(true);
    popupImageView_->setImage(frame);
    popupBodyView_->addSubview(popupImageView_);
    using State = ui::GestureRecognizer::State;
    popupImageView_->addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        auto self = weak.lock();
        auto& pinch = static_cast<ui::PinchGestureRecognizer&>(r);
        if (!self) return;
        if (r.state() == State::Began || r.state() == State::Changed) {
            self->popupPinch(pinch.scale(), false);
            // Back to 1 after each step, so the next callback brings only the change since this
            // one; otherwise the zoom would compound.
            pinch.setScale(1);
        } else if (r.state() == State::Ended) {
            self->popupPinch(1, true);
        }
    }));
    popupImageView_->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        auto self = weak.lock();
        if (!self) return;
        auto& pan = static_cast<ui::PanGestureRecognizer&>(r);
        if (r.state() == State::Changed) {
            self->popupPan(pan.translationInView(self->popupBodyView_.get()), false);
            // Zeroed in the same view it was measured in, for the same reason as the pinch scale:
            // popupPan adds each step to the current centre.
            pan.setTranslation({0, 0}, self->popupBodyView_.get());
        } else if (r.state() == State::Ended || r.state() == State::Failed || r.state() == State::Cancelled) {
            // A cancelled drag snaps back as a finished one does.
            self->popupPan({0, 0}, true);
        }
    }));

    popupLabel_ = ui::make<ui::Label>(gfx::Rect{0, 0, minWidth - 30, 44});
    popupLabel_->setFont(gfx::Font::italicSystemFont(18));
    popupLabel_->setTextColor(gfx::Color::whiteColor());
    popupLabel_->setTextAlignment(gfx::TextAlignment::Center);
    char dims[64];
    std::snprintf(dims, sizeof dims, "%gx%g", px.width, px.height);
    // Measures a real encode with the settings frameData tries first, so the figure matches the
    // JPEG a save would write.
    popupLabel_->setText(std::string(dims) + "(" + sizeText(gfx::encodeJPEG(*frame, 1.0).size()) + ")");
    popupLabel_->setCenter({W / 2, safeTop() + 22});
    popupMaskView_->addSubview(popupLabel_);

    popupSaveButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 44, 44});
    popupSaveButton_->setImage(ImageCategory::changedWithTintColor(pictureNamed("save"), kAccent));
    // Puts the button's top edge 15 below the picture; 22 is half its height.
    popupSaveButton_->setCenter({W / 2, popupBodyView_->frame().maxY() + 15 + 22});
    popupSaveButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            sender.setEnabled(false);
            if (self->popupImageView_ && self->popupImageView_->image()) self->saveImages({self->popupImageView_->image()});
            sender.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    popupMaskView_->addSubview(popupSaveButton_);
    view()->addSubview(popupMaskView_);
}

// Resizes by one step of the gesture, or only snaps back when it has ended, in which case scale is
// not used.
void VideoViewController::popupPinch(double scale, bool ended) {
    if (!popupImageView_ || !popupBodyView_) return;
    if (ended) {
        const gfx::Rect f = popupImageView_->frame();
        if (f.width() * f.height() > 0) snapBack();
        return;
    }
    const gfx::Size body = popupBodyView_->bounds().size;
    gfx::Size size = popupImageView_->bounds().size;
    size = {size.width * scale, size.height * scale};
    // The picture may not shrink below the body. With a body of 390 by 219, a step to 39 by 21.9
    // is grown tenfold back to 390 by 219, both sides by one factor to keep the proportions.
    if (size.width < body.width && size.width > 0) {
        const double grow = body.width / size.width;
        size = {body.width, size.height * grow};
    } else if (size.height < body.height && size.height > 0) {
        const double grow = body.height / size.height;
        size = {size.width * grow, body.height};
    }
    popupImageView_->setBounds({{0, 0}, size});   // about the centre
}

// The drag itself is not limited; gaps it opens are closed by snapBack at the end.
void VideoViewController::popupPan(gfx::Point translation, bool ended) {
    if (!popupImageView_) return;
    if (ended) {
        snapBack();
        return;
    }
    const gfx::Point c = popupImageView_->center();
    popupImageView_->setCenter({c.x + translation.x, c.y + translation.y});
}

void VideoViewController::snapBack() {
    if (!popupImageView_ || !popupBodyView_) return;
    const gfx::Size body = popupBodyView_->bounds().size;
    const gfx::Rect f = popupImageView_->frame();
    // The body is covered on all four sides, so the picture stays where it was left.
    if (f.minX() <= 0 && f.minY() <= 0 && f.maxX() >= body.width && f.maxY() >= body.height) return;
    double x = f.minX(), y = f.minY();
    // Moves only the axis that shows a gap. With a body 390 wide and a picture 780 wide, a left
    // edge at 195 goes to 0, and one at -450, which ends at 330, goes to -390.
    if (f.minX() > 0) x = 0;
    else if (f.maxX() < body.width) x = body.width - f.width();
    if (f.minY() > 0) y = 0;
    else if (f.maxY() < body.height) y = body.height - f.height();
    // The animation holds its own reference, since closePopup may clear the member while it runs.
    auto image = popupImageView_;
    const gfx::Rect target{x, y, f.width(), f.height()};
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [image, target] { image->setFrame(target); });
}

void VideoViewController::closePopup() {
    if (!popupMaskView_) return;
    // The other popup views sit inside the mask and leave the screen with it; clearing
    // popupMaskView_ is what lets showPopup open again.
    popupMaskView_->removeFromSuperview();
    popupSaveButton_.reset();
    popupImageView_.reset();
    popupBodyView_.reset();
    popupLabel_.reset();
    popupMaskView_.reset();
}

}  // namespace vl
