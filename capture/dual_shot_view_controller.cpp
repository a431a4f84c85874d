/*
 * Builds a two-camera shooting screen: it lays out live previews, shoots both cameras as one pair,
 * shows the result for review and passes a complete pair on. Views are built before the session,
 * because the session setup places its layers in them, and the shutter stays disabled until the
 * session reports that it runs. A take counts the photos it can expect, and either the last answer
 * or a timeout closes the pair through the same function. A generation number lets only one of
 * these two take effect. Closing leads back to live shooting or into review, from which a retake
 * clears the pair and restarts the session.
 */
#include "capture/dual_shot_view_controller.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "capture/take_mode_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"

namespace vl {

// Works out the stage and the two frames inside it, cutting sizes down to whole numbers. For a
// minWidth of 375 and a ratio of 0.75, the stacked form gives a 375 by 500 stage with a 150 by 200
// front inset at x 210, y 15, which leaves a margin of 15 at the top and right. Any type other
// than kShotTypeDualStack gets the side-by-side form.
DualShotViewController::Geometry DualShotViewController::geometryFor(long type, double minWidth, double itemRatio) {
    Geometry g;
    if (type == kShotTypeDualStack) {
        const double W = std::trunc(minWidth), H = std::trunc(W / itemRatio);
        const double fw = std::trunc(float(W) * 0.4f), fh = std::trunc(float(fw) / 0.75f);
        g.stage = {W, H};
        g.back = {0, 0, W, H};
        g.front = {W - fw - 15, 15, fw, fh};
        g.frontCorner = 10;
    } else {
        // The halves are cut down before the stage is summed, so they meet without a gap: 375
        // gives two halves of 187 by 249 and a stage 374 wide. The front takes the left half and
        // the back the right.
        const double w = std::trunc(minWidth / 2), h = std::trunc(w / itemRatio);
        g.stage = {2 * w, h};
        g.back = {w, 0, w, h};
        g.front = {0, 0, w, h};
        g.frontCorner = 0;
    }
    return g;
}

void DualShotViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Two empty items from the start, because finishPair and nextAction read index 0 and index 1
    // without checking the length.
    imageArray_ = PickedMediaList::make({MediaItem{}, MediaItem{}});
    itemRatio_ = 0.75;
    // Kept from load time, so that a later switch of arrangement computes its frames from the same
    // width as the first build.
    loadMinWidth_ = minWidth;
    // Must come before setupSession, which uses the preview views, the status views and the
    // shutter created here.
    buildViews();
    setupSession();
    // Cleared last, so the next layout pass positions the finished views. That pass sets the flag
    // again, and later passes leave the positions alone.
    forbidLayoutSubviews = false;
}

void DualShotViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void DualShotViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    startRunning();
}

void DualShotViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    stopRunning();
}

// Does nothing without an input, so with no usable camera the shutter keeps the disabled state it
// got in setupSession.
void DualShotViewController::startRunning() {
    if (!session_ || session_->inputs().empty()) return;
    startCameraSession(session_, [weak = weakSelf<DualShotViewController>()](CameraStatus status) {
        auto self = weak.lock();
        if (!self) return;
        self->running_ = status == CameraStatus::Running;
        // A session that is not running shows its status over both previews. A running one is
        // reported for each side separately, since one camera may have been left out while the
        // other works.
        if (status != CameraStatus::Running) {
            self->wideStatusView_->setStatus(status);
            self->frontStatusView_->setStatus(status);
        } else {
            self->wideStatusView_->setStatus(self->wideInput_ ? CameraStatus::Running : CameraStatus::NoCamera);
            self->frontStatusView_->setStatus(self->frontInput_ ? CameraStatus::Running : CameraStatus::NoCamera);
        }
        // The view can appear again during a review, and a status can arrive while a pair is
        // pending. In both cases the shutter must stay as it is.
        if (!self->review_ && self->pairExpected_ == 0) self->takeButton_->setEnabled(self->running_);
    });
}

void DualShotViewController::stopRunning() {
    // Cleared at once instead of waiting for the session to stop, as finishPair reads it to decide
    // whether the shutter may be enabled.
    running_ = false;
    if (session_) stopCameraSession(session_);
}

// ---- Building -------------------------------------------------------------------------------------

void DualShotViewController::buildViews() {
    backButton_ = makeCameraBackButton(*this);
    view()->addSubview(backButton_);
    auto weak = weakSelf<DualShotViewController>();
    // Turns a member function into a button handler. It holds the controller weakly, because the
    // controller owns the buttons and a strong capture would keep both alive.
    auto on = [weak](void (DualShotViewController::*method)()) {
        return [weak, method](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) (self.get()->*method)();
        };
    };
    nextButton_ = makeCameraNextButton();
    nextButton_->addTarget(on(&DualShotViewController::nextAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(nextButton_);

    auto tile = [&](long tileType, gfx::Size size) {
        auto t = ui::make<ShotModeView>(gfx::Rect{{0, 0}, size}, tileType);
        t->setItemRaio(0.75);
        t->setThumb(true);
        t->setupViews();
        // Exactly one tile starts selected: any type other than the stacked one counts as side by
        // side, the same split geometryFor makes.
        t->setSelected(tileType == kShotTypeDualStack ? type == kShotTypeDualStack : type != kShotTypeDualStack);
        t->clickBlock = [weak](ShotModeView& tapped) {
            if (auto self = weak.lock()) self->switchAction(tapped);
        };
        view()->addSubview(t);
        return t;
    };
    stackThumbView_ = tile(kShotTypeDualStack, {30, 40});
    linearThumbView_ = tile(kShotTypeDualLinear, {48, 32});

    takeButton_ = makeShutter(true);
    takeButton_->addTarget(on(&DualShotViewController::takeAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(takeButton_);
    retakeButton_ = makeRetakeButton();
    retakeButton_->addTarget(on(&DualShotViewController::retakeAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(retakeButton_);

    const Geometry g = geometryFor(type == kShotTypeDualStack ? kShotTypeDualStack : kShotTypeDualLinear, loadMinWidth_,
                                   itemRatio_);
    shotView_ = ui::make<ui::View>(gfx::Rect{{0, 0}, g.stage});
    shotView_->setClipsToBounds(true);
    view()->addSubview(shotView_);
    // The photo views are added before the previews and so lie beneath them, transparent until a
    // review. The back is added before the front in both pairs, which keeps the inset on top.
    auto photoView = [&](const gfx::Rect& frame) {
        auto v = ui::make<ui::ImageView>(frame);
        v->setContentMode(ui::ContentMode::ScaleAspectFill);
        v->setAlpha(0);
        shotView_->addSubview(v);
        return v;
    };
    wideImgView_ = photoView(g.back);
    frontImgView_ = photoView(g.front);
    frontImgView_->setClipsToBounds(true);
    frontImgView_->layer()->setCornerRadius(g.frontCorner);
    auto previewView = [&](const gfx::Rect& frame) {
        auto v = ui::make<ui::View>(frame);
        v->setBackgroundColor(gfx::Color::black());
        v->setUserInteractionEnabled(true);
        shotView_->addSubview(v);
        return v;
    };
    widePreviewView_ = previewView(g.back);
    frontPreviewView_ = previewView(g.front);
    frontPreviewView_->setClipsToBounds(true);
    frontPreviewView_->layer()->setCornerRadius(g.frontCorner);

    frontTapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (r.state() != ui::GestureRecognizer::State::Ended) return;
        if (auto self = weak.lock()) self->frontTapAction();
    });
    // A double tap sends the inset back to its corner; dragging is left to the pan recognizer.
    frontTapGesture_->setNumberOfTapsRequired(2);
    frontPreviewView_->addGestureRecognizer(frontTapGesture_);
    frontPanGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->frontPanAction(static_cast<ui::PanGestureRecognizer&>(r));
    });
    frontPreviewView_->addGestureRecognizer(frontPanGesture_);

    auto status = [](ui::View& host) {
        auto s = ui::make<CameraStatusView>(host.bounds());
        host.addSubview(s);
        return s;
    };
    wideStatusView_ = status(*widePreviewView_);
    frontStatusView_ = status(*frontPreviewView_);
}

void DualShotViewController::setupSession() {
    session_ = std::make_shared<media::CaptureMultiCamSession>();
    session_->beginConfiguration();
    wideDevice_ = media::CaptureDevice::defaultDevice(media::CaptureDevicePosition::Back);
    frontDevice_ = media::CaptureDevice::defaultDevice(media::CaptureDevicePosition::Front);
    // Inputs whose camera is missing or will not open are left out and reported over their preview.
    auto inputFor = [](const std::shared_ptr<media::CaptureDevice>& device) -> std::shared_ptr<media::CaptureDeviceInput> {
        auto made = media::CaptureDeviceInput::deviceInputWithDevice(device);
        if (!made.ok()) {
            base::log::warning("the dual camera leaves a camera out: " + made.error());
            return nullptr;
        }
        return *made;
    };
    // Takes the input by reference, so a refused input also becomes null in the member. The later
    // checks of wideInput_ and frontInput_ therefore mean that the camera is really part of the
    // session.
    auto add = [this](std::shared_ptr<media::CaptureDeviceInput>& input, std::shared_ptr<media::CapturePhotoOutput>& output) {
        // The output is created even when the camera is left out. It then has no connection, and
        // takeAction uses that to skip it.
        output = std::make_shared<media::CapturePhotoOutput>();
        if (!input || !session_->canAddInput(*input)) {
            input = nullptr;
            return;
        }
        // Added without automatic connections and then joined by hand, so each photo output is fed
        // by its own camera and not by the other one.
        session_->addInputWithNoConnections(input);
        session_->addOutputWithNoConnections(output);
        session_->addConnection(input, output);
    };
    wideInput_ = inputFor(wideDevice_);
    add(wideInput_, widePhotoOutput_);
    frontInput_ = inputFor(frontDevice_);
    add(frontInput_, frontPhotoOutput_);
    session_->commitConfiguration();

    widePreviewLayer_ = std::make_unique<media::CaptureVideoPreviewLayer>(wideInput_ ? wideDevice_ : nullptr);
    widePreviewLayer_->layer()->setFrame(widePreviewView_->bounds());
    // Index 0 puts the video under the status view, which buildViews has already added to the same
    // preview.
    widePreviewView_->layer()->insertSublayer(widePreviewLayer_->layer(), 0);
    frontPreviewLayer_ = std::make_unique<media::CaptureVideoPreviewLayer>(frontInput_ ? frontDevice_ : nullptr);
    frontPreviewLayer_->layer()->setFrame(frontPreviewView_->bounds());
    frontPreviewView_->layer()->insertSublayer(frontPreviewLayer_->layer(), 0);
    if (!wideInput_) wideStatusView_->setStatus(CameraStatus::NoCamera);
    if (!frontInput_) frontStatusView_->setStatus(CameraStatus::NoCamera);
    takeButton_->setEnabled(false);   // until the session runs
}

// ---- Layout ------------------------------------------------------------------------------------------

void DualShotViewController::setupViews() {
    const gfx::Size V = view()->bounds().size;
    const double S = safeTop(), B = safeBottom();
    backButton_->setCenter({5 + frame::width(*backButton_) / 2, S + 22});
    stackThumbView_->setCenter({V.width / 2 - 10 - frame::width(*stackThumbView_) / 2, S + 22});
    linearThumbView_->setCenter({V.width / 2 + 10 + frame::width(*linearThumbView_) / 2, S + 22});
    // With a top inset of 20 or less the shutter ends 15 above the screen's bottom, otherwise 35
    // above the safe area. A height of 800 with insets of 44 and 34 gives 800 - 34 - 35 = 731.
    const double bottom = S <= 20 ? V.height - 15 : V.height - B - 35;
    takeButton_->setCenter({V.width / 2, bottom - frame::height(*takeButton_) / 2});
    // Centres the stage between the bottom of the top bar, 44 below the safe top, and the top of
    // the shutter. The shutter must be placed first, since its y is read here.
    shotView_->setCenter({V.width / 2, (S + 44 + frame::y(*takeButton_)) / 2});
    const double row = frame::centerY(*takeButton_);
    retakeButton_->setCenter({V.width / 2 - 30 - frame::width(*retakeButton_) / 2, row});
    nextButton_->setCenter({V.width / 2 + 30 + frame::width(*nextButton_) / 2, row});
}

// ---- Arrangement -------------------------------------------------------------------------------------

void DualShotViewController::switchAction(ShotModeView& tile) {
    if (tile.selected()) return;
    stackThumbView_->setSelected(&tile == stackThumbView_.get());
    linearThumbView_->setSelected(&tile == linearThumbView_.get());
    type = tile.type();
    const Geometry g = geometryFor(type, loadMinWidth_, itemRatio_);
    forbidLayoutSubviews = true;
    frontTapGesture_->setEnabled(true);
    frontPanGesture_->setEnabled(true);
    frontPreviewView_->layer()->setCornerRadius(g.frontCorner);
    frontImgView_->layer()->setCornerRadius(g.frontCorner);
    // The video layers do not follow the size of their host views, so they are resized here by
    // hand and without animation. Their origin is zero because the frames are relative to the
    // host, not to the stage.
    ui::performWithoutAnimation([&] {
        widePreviewLayer_->layer()->setFrame({0, 0, g.back.width(), g.back.height()});
        frontPreviewLayer_->layer()->setFrame({0, 0, g.front.width(), g.front.height()});
    });
    ui::animate(0.2, 0, ui::AnimationOptions::None, [&] {
        shotView_->setBounds({{0, 0}, g.stage});
        widePreviewView_->setFrame(g.back);
        frontPreviewView_->setFrame(g.front);
        // Read after the previews have been set in this same block, so each photo view gets the
        // new frame of its preview.
        wideImgView_->setFrame(widePreviewView_->frame());
        frontImgView_->setFrame(frontPreviewView_->frame());
    });
    wideStatusView_->setFrame({0, 0, g.back.width(), g.back.height()});
    frontStatusView_->setFrame({0, 0, g.front.width(), g.front.height()});
}

void DualShotViewController::frontTapAction() {
    if (type != kShotTypeDualStack) return;   // side by side the halves stay where they are
    forbidLayoutSubviews = true;
    const double bw = frame::width(*widePreviewView_), fw = frame::width(*frontPreviewView_),
                 fh = frame::height(*frontPreviewView_);
    // The same corner as in geometryFor: with a back 375 wide and an inset of 150 by 200 the
    // centre goes to 285, 115, which puts the frame at 210, 15.
    ui::animate(0.3, 0, ui::AnimationOptions::None, [&] { frontPreviewView_->setCenter({bw - 15 - fw / 2, 15 + fh / 2}); });
}

void DualShotViewController::frontPanAction(ui::PanGestureRecognizer& pan) {
    using State = ui::GestureRecognizer::State;
    const State s = pan.state();
    // Only movement in between shifts the inset; the start and end of a drag carry no step to
    // apply.
    if (s == State::Began || s == State::Ended || s == State::Failed || s == State::Cancelled) return;
    if (type != kShotTypeDualStack) return;
    const gfx::Point t = pan.translationInView(frontPreviewView_.get());
    gfx::Point c = frontPreviewView_->center();
    c.x += t.x;
    c.y += t.y;
    const double hw = frame::width(*frontPreviewView_) / 2, hh = frame::height(*frontPreviewView_) / 2;
    const double bw = frame::width(*widePreviewView_), bh = frame::height(*widePreviewView_);
    // Keeps the whole inset inside the back picture by limiting its centre. With a 150 by 200
    // inset on 375 by 500, x stays within 75 to 300 and y within 100 to 400.
    if (c.y < hh) c.y = hh;
    else if (c.y + hh > bh) c.y = bh - hh;
    if (c.x < hw) c.x = hw;
    else if (c.x + hw > bw) c.x = bw - hw;
    frontPreviewView_->setCenter(c);
    // Resetting the translation makes the next event report only the movement since this one.
    // Without it the total distance would be added again on each event.
    pan.setTranslation({0, 0}, frontPreviewView_.get());
}

// ---- Shooting ------------------------------------------------------------------------------------------

void DualShotViewController::takeAction() {
    takeButton_->setEnabled(false);
    ui::animate(0.2, [this] { takeButton_->setAlpha(0); });
    // Gives this pair its own number, which the timeout below carries, so that a wait left over
    // from an earlier pair cannot end a later one.
    const long generation = ++pairGeneration_;
    pairAnswers_ = 0;
    pairExpected_ = 0;
    auto delegate = weakSelf<DualShotViewController>();
    // Counted in full before the first capture is requested. If an answer could arrive while the
    // count was still one, it would close the pair without the second photo.
    for (const auto& output : {widePhotoOutput_, frontPhotoOutput_})
        if (output && output->connection() && session_->isRunning()) ++pairExpected_;
    if (pairExpected_ == 0) {
        // No camera can answer, so the pair ends right away, which shows the tip and brings the
        // shutter back instead of waiting for the timeout.
        finishPair(generation);
        return;
    }
    for (const auto& output : {widePhotoOutput_, frontPhotoOutput_})
        if (output && output->connection() && session_->isRunning()) output->capturePhoto(delegate);
    base::DispatchQueue::main().asyncAfter(kPairTimeout, [delegate, generation] {
        if (auto self = delegate.lock()) self->finishPair(generation);
    });
}

// Runs once for each photo answer. A failed photo also counts, so a pair with one error closes on
// its second answer and does not wait for the timeout.
void DualShotViewController::didFinishProcessingPhoto(media::CapturePhotoOutput& output, const media::CapturePhoto& photo,
                                                      const std::string& error) {
    if (pairExpected_ == 0) return;   // the pair was already over (the wait ran out)
    ++pairAnswers_;
    gfx::ImagePtr picture;
    if (!error.empty()) base::log::warning("the dual camera got no photo: " + error);
    else picture = cropPhotoToRatio(photo.image, float(itemRatio_));
    if (picture) {
        // The two outputs share this delegate, so the address of the output tells which camera
        // answered, and with it the slot and the view to fill.
        const bool front = &output == frontPhotoOutput_.get();
        std::vector<MediaItem> items = imageArray_->items();
        items.resize(2);
        items[front ? 1 : 0] = MediaItem::ofImage(picture);
        imageArray_->setItems(std::move(items));
        (front ? frontImgView_ : wideImgView_)->setImage(picture);
    }
    if (pairAnswers_ >= pairExpected_) finishPair(pairGeneration_);
}

void DualShotViewController::finishPair(long generation) {
    // Lets a pair end only once. If a pair numbered 1 is completed by its photos, the counter
    // moves to 2 below, and the timeout that still carries 1 returns here.
    if (generation != pairGeneration_ || review_) return;
    // Zero marks that no pair is pending: didFinishProcessingPhoto then drops what arrives, and
    // startRunning may enable the shutter again.
    pairExpected_ = 0;
    pairAnswers_ = 0;
    ++pairGeneration_;
    const bool back = imageArray_->at(0).isImage(), front = imageArray_->at(1).isImage();
    if (!back && !front) {
        // Nothing arrived: live again, with a tip.
        showTip(base::localized("No picture was taken. Try again."));
        ui::animate(0.2, [this] { takeButton_->setAlpha(1); },
                    [weak = weakSelf<DualShotViewController>()](bool) {
                        // Enabled only after the fade, and only if the session still runs, since
                        // the view may have disappeared in the meantime.
                        if (auto self = weak.lock()) self->takeButton_->setEnabled(self->running_);
                    });
        base::DispatchQueue::main().asyncAfter(2, [weak = weakSelf<DualShotViewController>()] {
            if (auto self = weak.lock()) self->hideTip();
        });
        return;
    }
    review_ = true;
    stopRunning();
    const bool both = back && front;
    // A single photo still leads to review, but with Next disabled and hidden, so that a retake is
    // the way on. The tip stays up until retakeAction hides it.
    nextButton_->setEnabled(both);
    if (!both) showTip(base::localized("One camera gave no picture. Retake the pair."));
    ui::animate(0.2, [this, both] {
        retakeButton_->setAlpha(1);
        nextButton_->setAlpha(both ? 1 : 0);
        wideImgView_->setAlpha(1);
        frontImgView_->setAlpha(1);
    });
    // Fading the previews out uncovers the photo views that lie beneath them.
    ui::animate(0.3, 0, ui::AnimationOptions::None, [this] {
        widePreviewView_->setAlpha(0);
        frontPreviewView_->setAlpha(0);
    });
}

void DualShotViewController::retakeAction() {
    retakeButton_->setEnabled(false);
    forbidLayoutSubviews = true;
    hideTip();
    auto weak = weakSelf<DualShotViewController>();
    ui::animate(0.2, [this] {
        takeButton_->setAlpha(1);
        retakeButton_->setAlpha(0);
        nextButton_->setAlpha(0);
        wideImgView_->setAlpha(0);
        frontImgView_->setAlpha(0);
    },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // The pictures are dropped only after the fade, otherwise the views would go
                    // blank while still visible.
                    self->wideImgView_->setImage(nullptr);
                    self->frontImgView_->setImage(nullptr);
                    self->retakeButton_->setEnabled(true);
                });
    imageArray_->setItems({MediaItem{}, MediaItem{}});
    // Must be false before the session restarts, because startRunning leaves the shutter disabled
    // during a review. The shutter fades in here but accepts taps only once the session reports
    // that it runs.
    review_ = false;
    ui::animate(0.3, 0, ui::AnimationOptions::None, [this] {
        widePreviewView_->setAlpha(1);
        frontPreviewView_->setAlpha(1);
    },
                [weak](bool) {
                    // The session restarts when the previews are fully visible again.
                    if (auto self = weak.lock()) self->startRunning();
                });
}

void DualShotViewController::nextAction() {
    // Checks the pair itself and not the state of the button, so a direct call with a missing
    // photo does nothing.
    if (!imageArray_->at(0).isImage() || !imageArray_->at(1).isImage()) return;
    nextButton_->setEnabled(false);
    // The list goes out by its shared pointer, and retakeAction later empties that same object in
    // place.
    CaptureHandOff::pushShotEditor(*this, type, imageArray_, 0.75);
    nextButton_->setEnabled(true);
}

}  // namespace vl
