// The slot re-framing screen: frame, photo, drag, pinch, the embedded picker and Done.
#include "editor/lab_edit_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "canvas/lab_item_view.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/p_icon_button.h"
#include "picker/photo_picker_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

// False for infinities and NaN, which a division by a zero size can produce and which must not
// reach a stored ratio.
bool finite(double v) { return std::isfinite(v); }

}  // namespace

// Copies the slot field by field, so the working copy holds just the photo, the ratios and the
// crop. A further slot property that should be editable here has to be added to this list and to
// the write-back in doneAction. A null slot gives an empty working copy.
void LabEditViewController::setLabNode(LabNodePtr node) {
    labNode_ = std::move(node);
    mCopyNode_ = std::make_shared<LabNode>();
    if (!labNode_) return;
    LabNode& copy = *mCopyNode_;
    const LabNode& slot = *labNode_;
    copy.setAsset(slot.asset());
    copy.setImage(slot.image());
    copy.targetRatio = slot.targetRatio;
    copy.xRatio = slot.xRatio;
    copy.yRatio = slot.yRatio;
    copy.setSrcWidth(slot.srcWidth());
    copy.setSrcHeight(slot.srcHeight());
    copy.widthRatio = slot.widthRatio;
    copy.heightRatio = slot.heightRatio;
    copy.clipped = slot.clipped;
    // asset_ and image_ are what setupImageView shows, while the working copy is what Done writes.
    // Both must name the same photo, so didPickPhoto changes them together.
    asset_ = slot.asset();
    image_ = slot.image();
}

// Falls back from the target ratio to the photo's own ratio and then to 1, so the result is always
// positive and finite and the layout can divide by it. A 300 by 200 photo without a target ratio
// gives 1.5; no photo at all gives 1.
double LabEditViewController::frameRatio() const {
    if (!mCopyNode_) return 1;
    if (mCopyNode_->targetRatio > 0 && finite(mCopyNode_->targetRatio)) return mCopyNode_->targetRatio;
    const bool hasPhoto = mCopyNode_->asset() || mCopyNode_->image();
    const double own = hasPhoto ? mCopyNode_->srcRatio() : 1;
    return own > 0 && finite(own) ? own : 1;
}

void LabEditViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The screen may be loaded without a slot; from here on the code can dereference the working
    // copy.
    if (!mCopyNode_) mCopyNode_ = std::make_shared<LabNode>();
    // "Auto": the working copy is framed, and cropped, at the photo's own ratio.
    if (!(mCopyNode_->targetRatio > 0)) {
        const double r = frameRatio();
        // Done copies this value into the slot, so an "Auto" slot comes back with a fixed ratio,
        // 1.5 for a 300 by 200 photo.
        mCopyNode_->targetRatio = r;
        mCopyNode_->reloadWithTargetRatio(r);
    }
    // The controller owns the buttons and recognizers, and these own their blocks. A strong
    // capture would close that circle and keep the screen alive after it is popped.
    auto weak = weakSelf<LabEditViewController>();

    containerView_ = ui::make<ui::View>(gfx::Rect{});
    // The photo is usually larger than the frame; clipping hides what falls outside the crop.
    containerView_->setClipsToBounds(true);
    containerView_->setUserInteractionEnabled(true);
    containerView_->setBackgroundColor(gfx::Color::p3(235, 239, 242));
    view()->addSubview(containerView_);

    backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton_->setIcon(pictureNamed("back"));
    backButton_->setIconSize({18, 18});
    backButton_->bgBlurView()->setHidden(true);
    backButton_->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->backAction();
    };
    view()->addSubview(backButton_);

    doneButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    doneButton_->setImage(pictureNamed("check"));
    doneButton_->setIconSize({14, 14});
    doneButton_->layer()->setCornerRadius(14);
    doneButton_->setClipsToBounds(true);
    doneButton_->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->doneAction();
    }, ui::ControlEvents::TouchUpInside);
    view()->addSubview(doneButton_);

    albumButton_ = ui::make<PIconButton>(gfx::Rect{0, 0, 42, 40});
    albumButton_->setPaddingInsets({10, 10, 10, 10});
    albumButton_->setImage(pictureNamed("album"));
    albumButton_->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->albumAction();
    }, ui::ControlEvents::TouchUpInside);
    view()->addSubview(albumButton_);

    srcImageView_ = ui::make<ui::ImageView>(gfx::Rect{});
    srcImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcImageView_->setUserInteractionEnabled(true);
    srcImageView_->setMultipleTouchEnabled(true);
    containerView_->addSubview(srcImageView_);
    pan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    pinch_ = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    tap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        // The recognizer can report several states; acting on Ended alone opens the picker once
        // per tap.
        if (g.state() != ui::GestureRecognizerState::Ended) return;
        if (auto self = weak.lock()) self->imageTapAction();
    });
    srcImageView_->addGestureRecognizer(pan_);
    srcImageView_->addGestureRecognizer(pinch_);
    srcImageView_->addGestureRecognizer(tap_);

    // The container has no size yet, so this placement is provisional. The first layout pass calls
    // it again with the real width.
    setupImageView();
    // Lets one layout pass through; viewDidLayoutSubviews sets the flag again when it has
    // finished.
    forbidLayoutSubviews = false;
}

// Places everything once. A later pass would put the photo back at the working copy's crop and so
// lose a drag or pinch in progress, which is why the flag stops it. Code that needs a fresh layout
// must clear the flag first.
void LabEditViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    const double W = frame::width(view()), H = frame::height(view());
    const double y = safeTop() + 22;
    backButton_->setCenter({5 + frame::width(*backButton_) / 2, y});
    doneButton_->setCenter({W - 15 - frame::width(*doneButton_) / 2, y});
    // Depends on the Done button's new position, so it comes after it. At a width of 390 Done
    // starts at x 341, which puts this centre at 341 - 10 - 21 = 310.
    albumButton_->setCenter({frame::x(*doneButton_) - 10 - frame::width(*albumButton_) / 2, y});
    containerMaxHeight_ = H;
    if (photoSheetView_) {
        const double sh = frame::height(*photoSheetView_);
        photoSheetView_->setCenter({W / 2, H - safeBottom() - sh / 2});
        containerView_->setCenter({W / 2, frame::y(*photoSheetView_) / 2});
    } else {
        containerView_->setCenter({W / 2, H / 2});
    }
    const double r = frameRatio();
    // Starts from the full width and gives way to the height when the frame would be too tall. On
    // a 390 by 844 view a ratio of 1 / 2.35 asks for 916.5 points, so the height becomes 844 and
    // the width about 359.
    double fw = minWidth, fh = minWidth / r;
    if (fh > containerMaxHeight_) {
        fh = containerMaxHeight_;
        fw = r * containerMaxHeight_;
    }
    containerView_->setBounds({0, 0, fw, fh});
    // Must follow setBounds, because the photo is placed from the container's width.
    setupImageView();
    forbidLayoutSubviews = true;
}

// Places the photo from the working copy's crop, then fills in the picture: at once for an image,
// through a request for an asset. Moves not yet saved by Done are lost, since the stored crop
// decides the frame.
void LabEditViewController::setupImageView() {
    if (!srcImageView_ || !containerView_ || !mCopyNode_) return;
    srcImageView_->setFrame(mCopyNode_->frameWithWidth(frame::width(*containerView_)));
    // Raised on the image path too, so a late thumbnail of an earlier asset cannot cover a picture
    // chosen after it.
    const int generation = ++photoGeneration_;
    if (!asset_) {
        srcImageView_->setImage(image_);
        return;
    }
    auto weak = weakSelf<LabEditViewController>();
    // Asks for twice the width in both directions, 780 by 780 at a width of 390. The view keeps
    // its earlier picture until the answer arrives.
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *asset_, {2 * minWidth, 2 * minWidth}, false, [weak, generation](const gfx::ImagePtr& picture, const std::string&, const std::string&) {
            auto self = weak.lock();
            if (!self || !picture || generation != self->photoGeneration_) return;
            self->srcImageView_->setImage(picture);
        });
}

// panPictureStep handles the drag itself; its true result is the cue to settle the photo against
// the frame.
void LabEditViewController::imagePanAction(ui::PanGestureRecognizer& pan) {
    if (panPictureStep(pan, *srcImageView_)) adjustImageView();
}

void LabEditViewController::imagePinchAction(ui::PinchGestureRecognizer& pinch) {
    const auto state = pinch.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        const gfx::Rect b = srcImageView_->bounds();
        const gfx::Size frameSize = containerView_->bounds().size;
        gfx::Size next = pinchedCoverSize(b.size, pinch.scale(), frameSize);
        // Growing stops at ten times the frame's longer side.
        const double limit = kMaxPinchFactor * std::max(frameSize.width, frameSize.height);
        const double longer = std::max(next.width, next.height);
        // Limits growth only. With a limit of 3900, a photo 3000 long pinched by 1.5 would reach
        // 4500 and is scaled back to 3900. One already 5000 long stays at 5000 when pinched
        // larger, and can still shrink freely. One factor for both sides keeps the proportions.
        if (longer > limit && longer > std::max(b.width(), b.height())) {
            const double f = std::max(limit, std::max(b.width(), b.height())) / longer;
            next = {next.width * f, next.height * f};
        }
        // Setting the bounds leaves the centre alone, so the photo grows around its middle.
        srcImageView_->setBounds({b.origin, next});
        // The new size is already applied, so the next scale must count from it. Without the
        // reset, readings of 1.2 and then 1.5 would multiply to 1.8.
        pinch.setScale(1);
    } else if (state == ui::GestureRecognizerState::Ended) {
        finishPinch();
    }
}

void LabEditViewController::finishPinch() {
    const gfx::Rect f = srcImageView_->frame();
    if (f.width() * f.height() != 0) adjustImageView();
}

// Slides the photo back over a gap without changing its size; no result from coverSettledOrigin
// means nothing has to move. A 520 by 390 photo dragged to x 40 over a 390 square goes back to x
// 0, which is a centre of 260, 195.
void LabEditViewController::adjustImageView() {
    const gfx::Rect f = srcImageView_->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, containerView_->bounds().size);
    if (!settled) return;
    const double nx = settled->x, ny = settled->y, iw = f.width(), ih = f.height();
    auto picture = srcImageView_;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut,
                [picture, nx, ny, iw, ih] { picture->setCenter({nx + iw / 2, ny + ih / 2}); });
}

// Tablets take the height from the width, 614.4 at 1024. Other devices take it from the view's
// height, 506.4 at 844.
double LabEditViewController::sheetHeight() {
    return SDiPhoneVersion::iPad() ? 0.6 * minWidth : 0.6 * frame::height(view());
}

void LabEditViewController::pickPhotoAction() {
    albumButton_->setEnabled(false);
    const double W = frame::width(view()), H = frame::height(view()), g = sheetHeight();
    // Has to be read before the picker is created below, after which the pointer is set in both
    // cases.
    const bool wasUp = photoPickerView_ != nullptr;
    if (!photoSheetView_) {
        photoSheetView_ = ui::make<ui::View>(gfx::Rect{});
        photoSheetView_->layer()->setCornerRadius(25);
        photoSheetView_->setClipsToBounds(true);
        photoSheetView_->layer()->setBorderWidth(1);
        photoSheetView_->layer()->setBorderColor(gfx::Color::p3(26, 30, 42));
        view()->addSubview(photoSheetView_);
    }
    auto weak = weakSelf<LabEditViewController>();
    if (!photoPickerView_) {
        photoPickerView_ = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0L);
        photoPickerView_->setSelectedBlock([weak](const PickedMediaListPtr& selection) {
            auto self = weak.lock();
            // An empty selection leaves the current photo in place.
            if (!self || !selection || selection->count() == 0) return;
            self->didPickPhoto(selection->at(0));
        });
        photoPickerView_->setCloseBlock([weak] {
            if (auto self = weak.lock()) self->closePicker();
        });
    }
    photoPickerView_->removeFromSuperview();
    photoSheetView_->addSubview(photoPickerView_);
    // The item marked is asset_, the photo in use now, which may already differ from the one in
    // the slot.
    if (labNode_ && labNode_->asset() && asset_)
        photoPickerView_->setSelectedArray(PickedMediaList::make({MediaItem::ofAsset(*asset_)}));
    photoSheetView_->setBounds({0, 0, minWidth - 20, g});
    photoPickerView_->resetFrame({0, 0, minWidth - 20, g});
    // A sheet that is already up is moved without animation, and the button is released here
    // because no completion block will do it.
    if (wasUp) {
        photoSheetView_->setCenter({W / 2, H - g / 2});
        containerView_->setCenter({W / 2, (H - g) / 2});
        albumButton_->setEnabled(true);
        return;
    }
    // Starts with its top edge on the view's bottom edge. At a height of 844 the centre travels
    // from 1097.2 to 590.8.
    photoSheetView_->setCenter({W / 2, H + g / 2});
    auto sheet = photoSheetView_;
    auto album = albumButton_;
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None,
                [sheet, W, H, g] { sheet->setCenter({W / 2, H - g / 2}); },
                [album](bool) { album->setEnabled(true); });
    auto frameView = containerView_;
    // The frame moves to the middle of the space left above the sheet, y 168.8 in the same case.
    ui::animate(0.3, [frameView, W, H, g] { frameView->setCenter({W / 2, (H - g) / 2}); });
}

// Replaces the photo in the working copy only and keeps the target ratio, so the frame does not
// change shape. A 100 by 200 image in a square frame gets width ratio 1, height ratio 0.5 and y
// ratio -0.25. The sheet stays up.
void LabEditViewController::didPickPhoto(const MediaItem& item) {
    if (item.isAsset()) {
        asset_ = item.asset;
        image_ = nullptr;
        mCopyNode_->setupWithPhoto(PhotoItem{item.asset}, mCopyNode_->targetRatio);
    } else if (item.isImage()) {
        image_ = item.image;
        asset_.reset();
        mCopyNode_->setupWithPhoto(PhotoItem{item.image}, mCopyNode_->targetRatio);
    } else {
        return;
    }
    setupImageView();
}

void LabEditViewController::closePicker() {
    if (!photoSheetView_) return;
    const double W = frame::width(view()), H = frame::height(view());
    const double ph = photoPickerView_ ? frame::height(*photoPickerView_) : 0;
    auto sheet = photoSheetView_;
    auto frameView = containerView_;
    auto weak = weakSelf<LabEditViewController>();
    ui::animate(
        0.3,
        [sheet, frameView, W, H, ph] {
            sheet->setCenter({W / 2, H + ph / 2});
            frameView->setCenter({W / 2, H / 2});
            frameView->setTransform(gfx::AffineTransform::identity());
        },
        [weak, sheet](bool) {
            auto self = weak.lock();
            // Closing twice queues two completions. The first drops the sheet; the second then
            // finds another pointer, or none, and must not touch it.
            if (!self || self->photoSheetView_ != sheet) return;
            if (self->photoPickerView_) self->photoPickerView_->removeFromSuperview();
            self->photoSheetView_->removeFromSuperview();
            // With the picker gone, the next pickPhotoAction builds a new one and raises it with
            // the animation.
            self->photoPickerView_.reset();
            self->photoSheetView_.reset();
        });
}

void LabEditViewController::doneAction() {
    // Keeps a second tap during the pop from writing and reporting again.
    doneButton_->setEnabled(false);
    const gfx::Rect f = srcImageView_->frame();
    const gfx::Size W = containerView_->bounds().size;
    LabNode& copy = *mCopyNode_;
    // A photo view without area would give no crop: the working copy keeps the one it has.
    if (f.width() > 0 && f.height() > 0) {
        // Offsets and window are fractions of the photo's shown size. A 520 by 390 photo at x -65
        // over a 390 square gives x -0.125, y 0, width 0.75 and height 1. A photo that covers the
        // frame therefore has offsets of 0 or less.
        const double x = f.x() / f.width(), y = f.y() / f.height();
        const double wr = W.width / f.width(), hr = W.height / f.height();
        // The four values are taken together or not at all, so the crop never mixes old and new
        // parts.
        if (finite(x) && finite(y) && finite(wr) && finite(hr) && wr > 0 && hr > 0) {
            copy.xRatio = x;
            copy.yRatio = y;
            copy.widthRatio = wr;
            copy.heightRatio = hr;
        }
    }
    // This is the one place where the slot is changed. Without a slot there is nothing to write or
    // report, and the screen just closes.
    if (labNode_) {
        LabNode& slot = *labNode_;
        slot.setAsset(copy.asset());
        slot.setImage(copy.image());
        slot.xRatio = copy.xRatio;
        slot.yRatio = copy.yRatio;
        slot.targetRatio = copy.targetRatio;
        slot.widthRatio = copy.widthRatio;
        slot.heightRatio = copy.heightRatio;
        if (editBlock) editBlock(labNode_);
    }
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Needs no undo: the edits live in the working copy, and the slot was not touched.
void LabEditViewController::backAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace vl
