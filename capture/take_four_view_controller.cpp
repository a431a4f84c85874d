/*
 * Runs a four-shot sequence as a loop between the camera, a countdown and the photo callback. The
 * tap and the countdown's end both go through takeAction, whose result comes back in
 * didFinishProcessingPhoto; a usable photo moves on to the next slot, while shotFailed arms the
 * same one again. index_ is the slot being filled and moves only after a success, so it equals the
 * number of stored shots until the fourth is in. Views and session must exist before the first
 * layout or camera start, hence the order in viewDidLoad.
 */
#include "capture/take_four_view_controller.h"

#include <string>

#include "app/shell/view_frame.h"
#include "capture/take_mode_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

constexpr long kShots = 4;

}  // namespace

void TakeFourViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    imageArray_ = PickedMediaList::make();
    itemRatio_ = 1.0;
    initContentView();
    forbidLayoutSubviews = false;
}

void TakeFourViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Positions are set once. A second run would pull the enlarged block of shots back to the top
    // after the fourth photo.
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void TakeFourViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    startRunning();
}

void TakeFourViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    stopRunning();
}

std::shared_ptr<media::CaptureDevice> TakeFourViewController::frontCamera() {
    // The device is kept as well as returned, because initContentView then builds the preview
    // layer from captureDevice_.
    captureDevice_ = media::CaptureDevice::defaultDevice(media::CaptureDevicePosition::Front);
    return captureDevice_;
}

void TakeFourViewController::initContentView() {
    backButton_ = makeCameraBackButton(*this);
    view()->addSubview(backButton_);

    auto weak = weakSelf<TakeFourViewController>();
    // Turns a member function into a button handler. This screen holds the buttons, so a strong
    // pointer in the handler would form a cycle; get() is needed because shared_ptr has no ->*
    // operator.
    auto on = [weak](void (TakeFourViewController::*method)()) {
        return [weak, method](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) (self.get()->*method)();
        };
    };
    nextButton_ = makeCameraNextButton();
    nextButton_->addTarget(on(&TakeFourViewController::nextAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(nextButton_);
    takeButton_ = makeShutter(true);
    takeButton_->addTarget(on(&TakeFourViewController::takeAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(takeButton_);
    retakeButton_ = makeRetakeButton();
    retakeButton_->addTarget(on(&TakeFourViewController::retakeAction), ui::ControlEvents::TouchUpInside);
    view()->addSubview(retakeButton_);

    const double side = 30, cellH = side / itemRatio_;
    // Two cells of 30 and three gaps of 4 make 72 across, and with a ratio of 1 the height is 72
    // too. The last cell, i = 3, lands at (38, 38).
    contentView_ = ui::make<ui::View>(gfx::Rect{0, 0, 72, 2 * cellH + 12});
    contentView_->setBackgroundColor(gfx::Color::p3(168, 174, 176));
    contentView_->setClipsToBounds(true);
    contentView_->layer()->setCornerRadius(10);
    for (long i = 0; i < kShots; ++i) {
        auto item = ui::make<ui::ImageView>(
            gfx::Rect{4 + 34.0 * double(i % 2), 4 + (cellH + 4) * double(i / 2), side, cellH});
        item->setContentMode(ui::ContentMode::ScaleAspectFill);
        item->setBackgroundColor(gfx::Color::whiteColor());
        item->setClipsToBounds(true);
        item->layer()->setCornerRadius(5);
        contentView_->addSubview(item);
        itemViewArray_.push_back(item);
    }
    view()->addSubview(contentView_);

    previewView_ = ui::make<ui::View>(gfx::Rect{0, 0, minWidth, minWidth});
    previewView_->setBackgroundColor(gfx::Color::black());
    previewView_->setClipsToBounds(true);
    view()->addSubview(previewView_);

    // The session: the default preset, the front camera's input and a photo output.
    session_ = std::make_shared<media::CaptureSession>();
    // deviceInput_ stays null when there is no front camera or its input cannot be opened. That
    // null later keeps startRunning idle, shows the no-camera status and leaves the shutter
    // disabled.
    if (auto device = frontCamera()) {
        if (auto input = media::CaptureDeviceInput::deviceInputWithDevice(device); input.ok()) {
            deviceInput_ = *input;
            if (session_->canAddInput(*deviceInput_)) session_->addInput(deviceInput_);
        }
    }
    captureOutput_ = std::make_shared<media::CapturePhotoOutput>();
    session_->addOutput(captureOutput_);
    previewLayer_ = std::make_unique<media::CaptureVideoPreviewLayer>(captureDevice_);
    previewLayer_->layer()->setFrame(previewView_->bounds());
    previewView_->layer()->addSublayer(previewLayer_->layer());

    statusView_ = ui::make<CameraStatusView>(previewView_->bounds());
    previewView_->addSubview(statusView_);
    if (!deviceInput_) statusView_->setStatus(CameraStatus::NoCamera);

    countdownLabel_ = ui::make<ui::Label>(previewView_->bounds());
    countdownLabel_->setTextColor(gfx::Color::p3(4, 178, 106));
    countdownLabel_->setFont(gfx::Font::systemFont(64, gfx::Font::Weight::Semibold));
    countdownLabel_->setTextAlignment(gfx::TextAlignment::Center);
    countdownLabel_->setText("5");
    countdownLabel_->setAlpha(0);
    previewView_->addSubview(countdownLabel_);
    takeButton_->setEnabled(deviceInput_ != nullptr);
}

void TakeFourViewController::setupViews() {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    backButton_->setCenter({5 + frame::width(*backButton_) / 2, safeTop() + 22});
    contentView_->setCenter({W / 2, safeTop() + 15 + frame::height(*contentView_) / 2});
    // L is the line the shutter's bottom edge rests on. A top inset of 20 with H = 667 gives 652;
    // insets of 47 and 34 with H = 844 give 844 - 34 - 35 = 775.
    const double L = safeTop() <= 20 ? H - 15 : H - safeBottom() - 35;
    takeButton_->setCenter({W / 2, L - frame::height(*takeButton_) / 2});
    // Centred in the space between the block and the shutter, so both must be placed first: a
    // block ending at 150 and a shutter starting at 550 give 350.
    previewView_->setCenter({W / 2, (frame::maxY(*contentView_) + frame::y(*takeButton_)) / 2});
    const double row = frame::centerY(*takeButton_);
    retakeButton_->setCenter({W / 2 - 30 - frame::width(*retakeButton_) / 2, row});
    nextButton_->setCenter({W / 2 + 30 + frame::width(*nextButton_) / 2, row});
    // The camera sits on the monitor: frames are never turned, only the layer follows its view.
    previewLayer_->layer()->setFrame(previewView_->bounds());
}

void TakeFourViewController::startRunning() {
    if (!session_ || !deviceInput_) return;
    startCameraSession(session_, [weak = weakSelf<TakeFourViewController>()](CameraStatus status) {
        auto self = weak.lock();
        if (!self) return;
        self->statusView_->setStatus(status);
        // Without a camera only the first shot's tap is refused; a countdown in progress re-arms
        // itself when its shot fails.
        if (self->index_ == 0 && self->imageArray_->empty()) self->takeButton_->setEnabled(status == CameraStatus::Running);
    });
}

void TakeFourViewController::stopRunning() {
    if (session_) stopCameraSession(session_);
}

void TakeFourViewController::takeAction() {
    // Turned off at once, so that a quick second tap does not request another photo.
    takeButton_->setEnabled(false);
    if (index_ == 0) {
        ui::animate(0.2, [this] {
            takeButton_->setAlpha(0);
            nextButton_->setAlpha(0);
        });
    }
    ui::animate(0.2, [this] { countdownLabel_->setAlpha(0); });
    const bool active = captureOutput_->connection() && session_->isRunning();
    if (!active) {
        shotFailed();
        return;
    }
    captureOutput_->capturePhoto(weakSelf<TakeFourViewController>());
}

void TakeFourViewController::didFinishProcessingPhoto(media::CapturePhotoOutput&, const media::CapturePhoto& photo,
                                                      const std::string& error) {
    if (imageArray_->count() >= std::size_t(kShots)) return;
    // A reported error and a crop that yields nothing both end as a null image and take the same
    // failure path.
    gfx::ImagePtr square = error.empty() ? cropPhotoToRatio(photo.image, 1.0f) : nullptr;
    if (!square) {
        shotFailed();
        return;
    }
    imageArray_->append(MediaItem::ofImage(square));
    if (index_ >= 0 && index_ < long(itemViewArray_.size())) itemViewArray_[std::size_t(index_)]->setImage(square);
    stopRunning();
    stopTimer();
    auto weak = weakSelf<TakeFourViewController>();
    // After the first shot the count is 1 and index_ becomes 1; after the fourth the count is 4,
    // index_ stays 3 and no new countdown starts.
    if (imageArray_->count() < std::size_t(kShots)) {
        ++index_;
        ui::animate(0.2, [this] { countdownLabel_->setAlpha(1); },
                    [weak](bool) {
                        auto self = weak.lock();
                        if (!self) return;
                        self->startRunning();
                        self->startTimer();
                    });
        return;
    }
    ui::animate(0.2, [this] {
        retakeButton_->setAlpha(1);
        nextButton_->setAlpha(1);
    });
    ui::animate(0.3, 0, ui::AnimationOptions::None, [this] {
        previewView_->setAlpha(0);
        // The block takes over the preview's width and centre. With minWidth = 375, s = (375 - 24)
        // / 2 = 175.5; two cells and three gaps of 8 give 375 again, and the second column starts
        // at 191.5.
        const double s = (minWidth - 24) / 2, sh = s / itemRatio_;
        const gfx::Point centre = previewView_->center();
        contentView_->setBounds({0, 0, minWidth, 2 * sh + 24});
        contentView_->setCenter(centre);
        for (std::size_t i = 0; i < itemViewArray_.size(); ++i)
            itemViewArray_[i]->setFrame({8 + (8 + s) * double(i % 2), 8 + (8 + sh) * double(i / 2), s, sh});
    });
}

void TakeFourViewController::shotFailed() {
    stopTimer();
    showTip(base::localized("No picture was taken. Try again."));
    auto weak = weakSelf<TakeFourViewController>();
    base::DispatchQueue::main().asyncAfter(2, [weak] {
        if (auto self = weak.lock()) self->hideTip();
    });
    if (index_ == 0) {
        // The first shot: the shutter comes back for another tap.
        ui::animate(0.2, [this] { takeButton_->setAlpha(1); },
                    [weak](bool) {
                        // If the session is not running the shutter stays off. index_ is 0 and the
                        // list is empty, so the status callback in startRunning turns it on once
                        // the camera runs.
                        if (auto self = weak.lock()) self->takeButton_->setEnabled(self->session_->isRunning());
                    });
        return;
    }
    // A countdown shot: the same slot gets a new countdown.
    ui::animate(0.2, [this] { countdownLabel_->setAlpha(1); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // The shot may have failed because the session was not running, so it is
                    // started before the new countdown.
                    self->startRunning();
                    self->startTimer();
                });
}

void TakeFourViewController::startTimer() {
    // An earlier countdown is cancelled before the count is reset, or its ticks would take from
    // the new count.
    stopTimer();
    timeCount_->store(3);
    if (!queue_) queue_ = base::DispatchQueue::concurrent("MyQueue");
    auto weak = weakSelf<TakeFourViewController>();
    // The block holds the counter itself, so the decrement off the main thread does not touch the
    // screen; the rest is passed to the main queue.
    timer_ = std::make_unique<base::TimerSource>(*queue_, 1.0, 0, 0, [weak, count = timeCount_] {
        // fetch_sub returns the value before the subtraction, so from 3 the ticks give 2, 1 and 0,
        // and the zero takes the photo.
        const long now = count->fetch_sub(1) - 1;
        base::DispatchQueue::main().async([weak, now] {
            auto self = weak.lock();
            // A tick may already be queued on the main thread when the countdown is stopped; the
            // null timer_ ends it here.
            if (!self || !self->timer_) return;
            self->countdownLabel_->setText(std::to_string(now));
            if (now <= 0) {
                self->takeAction();
                self->stopTimer();
            }
        });
    });
    timer_->resume();
}

void TakeFourViewController::stopTimer() {
    if (!timer_) return;
    timer_->cancel();
    timer_.reset();
}

void TakeFourViewController::retakeAction() {
    // Off until the fade ends, so a double tap does not restart the sequence twice.
    retakeButton_->setEnabled(false);
    auto weak = weakSelf<TakeFourViewController>();
    ui::animate(0.2, [this] {
        takeButton_->setAlpha(1);
        retakeButton_->setAlpha(0);
        nextButton_->setAlpha(0);
    },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->retakeButton_->setEnabled(true);
                    self->takeButton_->setEnabled(true);
                });
    imageArray_->removeAll();
    // Slot 0 marks the next shot as the first one for takeAction and shotFailed; the status
    // callback in startRunning also needs the emptied list.
    index_ = 0;
    for (const auto& item : itemViewArray_) item->setImage(nullptr);
    const double W = view()->bounds().width();
    ui::animate(0.3, 0, ui::AnimationOptions::None, [this, W] {
        previewView_->setAlpha(1);
        const double side = 40, cellH = side / itemRatio_;
        // Two cells of 40 and three gaps of 4 make 92. The block's top edge stays at safeTop() +
        // 15: with a ratio of 1 the centre lies 46 below it.
        contentView_->setBounds({0, 0, 92, 2 * cellH + 12});
        contentView_->setCenter({W / 2, safeTop() + 15 + (2 * cellH + 12) / 2});
        for (std::size_t i = 0; i < itemViewArray_.size(); ++i)
            itemViewArray_[i]->setFrame({4 + 44.0 * double(i % 2), 4 + (cellH + 4) * double(i / 2), side, cellH});
    },
                [weak](bool) {
                    if (auto self = weak.lock()) self->startRunning();
                });
}

void TakeFourViewController::nextAction() {
    nextButton_->setEnabled(false);
    CaptureHandOff::pushShotEditor(*this, kShotTypeFour, imageArray_, itemRatio_);
    nextButton_->setEnabled(true);
}

}  // namespace vl
