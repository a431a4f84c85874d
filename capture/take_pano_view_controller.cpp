/*
 * Runs a camera screen that collects square stills in a strip and passes them on to an editor.
 * Loading builds the controls, the capture session and the strip; the first layout pass places
 * them, and appearing or disappearing starts or stops the session. A shutter tap asks for a photo,
 * and the delegate callback crops it, appends it to imageArray_ and refreshes what depends on the
 * count: the strip, the next button and allowTake_. The ratio buttons reshape the preview and set
 * itemRatio_, but leave the crop alone. Callbacks that may outlive the screen hold it weakly.
 */
#include "capture/take_pano_view_controller.h"

#include <algorithm>
#include <cstdlib>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "capture/take_mode_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/p_icon_button.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/ui/gesture.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_cell.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kPale = gfx::Color::p3(235, 239, 242);
// Side of a strip cell and also the height of the strip; the centring arithmetic in
// setupCollectionView() relies on it.
constexpr double kItem = 80;

// "4:3" read as two single-precision numbers.
double ratioOf(const std::string& text) {
    // The division is done in float and then widened, so "4:3" gives 1.3333334 rather than the
    // double 4.0 / 3. Text without a colon, or with a part that is zero, negative or not a number,
    // gives 1: "4:" reads its second part as 0.
    const auto colon = text.find(':');
    if (colon == std::string::npos) return 1;
    const float a = std::strtof(text.substr(0, colon).c_str(), nullptr);
    const float b = std::strtof(text.substr(colon + 1).c_str(), nullptr);
    return b > 0 && a > 0 ? double(a / b) : 1;
}

}  // namespace

void TakePanoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    imageArray_ = PickedMediaList::make();
    // The ratio state has to be set before the init calls: initNavigationView() highlights the
    // button at ratioIdx_, and initCameraView() divides by itemRatio_.
    itemRatio_ = 1.0;
    ratioIdx_ = 1;
    allowTake_ = true;
    initNavigationView();
    initCameraButtons();
    initCameraView();
    initCollectionView();
    // The preview is added after these two buttons and would cover them. In the "3:4" shape the
    // shutter lies on top of the preview, so both must be in front.
    view()->bringSubviewToFront(takeButton_);
    view()->bringSubviewToFront(toggleButton_);
    // Lets the next layout pass run setupViews() once.
    forbidLayoutSubviews = false;
}

void TakePanoViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Placement happens once. Later passes return here, so they don't put the shutter back below
    // the preview after ratioAction() has moved it inside.
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void TakePanoViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    takeButton_->setAlpha(1);
    takeButton_->setEnabled(true);
    startRunning();
}

void TakePanoViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    stopRunning();
}

void TakePanoViewController::startRunning() {
    if (!session_) return;
    startCameraSession(session_, [weak = weakSelf<TakePanoViewController>()](CameraStatus status) {
        // The status callback can arrive after the screen is gone, hence the weak reference. The
        // shutter stays enabled only while the reported status is Running.
        if (auto self = weak.lock()) {
            self->statusView_->setStatus(status);
            self->takeButton_->setEnabled(status == CameraStatus::Running);
        }
    });
}

void TakePanoViewController::stopRunning() {
    if (session_) stopCameraSession(session_);
}

// ---- Building -------------------------------------------------------------------------------------

void TakePanoViewController::initNavigationView() {
    backButton_ = makeCameraBackButton(*this);
    view()->addSubview(backButton_);
    auto weak = weakSelf<TakePanoViewController>();
    nextButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton_->setBackgroundColor(kAccent);
    nextButton_->setImage(pictureNamed("next-2"), ui::ControlState::Normal);
    nextButton_->setIconSize({16, 16});
    nextButton_->setClipsToBounds(true);
    // Half the height of 28, which makes the ends fully round.
    nextButton_->layer()->setCornerRadius(14);
    // Stays hidden until a first shot is in the list; the photo callback and deleteShot() keep it
    // in step with the count.
    nextButton_->setHidden(true);
    nextButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->nextAction();
        },
        ui::ControlEvents::TouchUpInside);
    view()->addSubview(nextButton_);
    // Buttons are stored in the order of ratioStringArray_, because ratioAction() uses a button's
    // position as the index into the strings.
    for (std::size_t i = 0; i < ratioStringArray_.size(); ++i) {
        auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 60, 44});
        const bool chosen = long(i) == ratioIdx_;
        button->setTitle(ratioStringArray_[i]);
        button->setSelected(chosen);
        button->titleLabel()->setFont(
            gfx::Font::systemFont(18, chosen ? gfx::Font::Weight::Semibold : gfx::Font::Weight::Medium));
        button->setTitleColor(kPale, ui::ControlState::Normal);
        button->setTitleColor(kAccent, ui::ControlState::Selected);
        button->addTarget(
            [weak](ui::Control& sender, const ui::Event*) {
                if (auto self = weak.lock()) self->ratioAction(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvents::TouchUpInside);
        view()->addSubview(button);
        ratioButtonArray_.push_back(button);
    }
}

void TakePanoViewController::initCameraButtons() {
    auto weak = weakSelf<TakePanoViewController>();
    takeButton_ = makeShutter(false);
    takeButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->takeAction();
        },
        ui::ControlEvents::TouchUpInside);
    view()->addSubview(takeButton_);
    toggleButton_ = ui::make<PIconButton>(gfx::Rect{0, 0, 40, 40});
    toggleButton_->setImage(pictureNamed("cameratoggle"), ui::ControlState::Normal);
    toggleButton_->setPaddingInsets({10, 10, 10, 10});
    toggleButton_->setBackgroundColor(gfx::Color::whiteColor().withAlpha(0.3));
    toggleButton_->setClipsToBounds(true);
    toggleButton_->layer()->setCornerRadius(20);
    toggleButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->toggleAction();
        },
        ui::ControlEvents::TouchUpInside);
    view()->addSubview(toggleButton_);
}

std::vector<std::shared_ptr<media::CaptureDevice>> TakePanoViewController::captureDevices() {
    return media::CaptureDevice::devices();
}

std::shared_ptr<media::CaptureDevice> TakePanoViewController::cameraWithPosition(media::CaptureDevicePosition position) {
    auto device = media::CaptureDevice::defaultDevice(position);
    // Remembers the found camera for tapFocusAction(). When there is no camera at that position,
    // the earlier one is kept and null is returned.
    if (device) captureDevice_ = device;
    return device;
}

std::shared_ptr<media::CaptureDevice> TakePanoViewController::frontCamera() {
    return cameraWithPosition(media::CaptureDevicePosition::Front);
}

std::shared_ptr<media::CaptureDevice> TakePanoViewController::backCamera() {
    return cameraWithPosition(media::CaptureDevicePosition::Back);
}

void TakePanoViewController::initCameraView() {
    // Only the size matters here, since setupViews() positions the area later. At the starting
    // ratio of 1 it is a square.
    previewContainer_ = ui::make<ui::View>(gfx::Rect{0, 0, minWidth, minWidth / itemRatio_});
    previewContainer_->setBackgroundColor(gfx::Color::p3(26, 30, 42));
    previewContainer_->setClipsToBounds(true);
    previewContainer_->setUserInteractionEnabled(true);
    previewContainer_->setMultipleTouchEnabled(true);
    auto weak = weakSelf<TakePanoViewController>();
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        auto self = weak.lock();
        if (!self || r.state() != ui::GestureRecognizer::State::Ended) return;
        // The point is taken in the preview area's own coordinates, which are the ones
        // tapFocusAction() uses for both the focus point and the marker.
        self->tapFocusAction(r.locationInView(self->previewContainer_.get()));
    });
    previewContainer_->addGestureRecognizer(tap);
    view()->addSubview(previewContainer_);

    session_ = std::make_shared<media::CaptureSession>();
    // 720p is the fallback; the session moves up to 4K, or failing that to 1080p, when it accepts
    // the preset.
    session_->sessionPreset = media::SessionPreset::Hd1280x720;
    if (session_->canSetSessionPreset(media::SessionPreset::Hd4K3840x2160))
        session_->sessionPreset = media::SessionPreset::Hd4K3840x2160;
    else if (session_->canSetSessionPreset(media::SessionPreset::Hd1920x1080))
        session_->sessionPreset = media::SessionPreset::Hd1920x1080;
    // videoInput_ is set only after the session has accepted the input. If there is no camera, the
    // input can't be made or the session refuses it, it stays null and the status view reports
    // NoCamera below.
    if (auto device = backCamera())
        if (auto input = media::CaptureDeviceInput::deviceInputWithDevice(device); input.ok()) {
            if (session_->canAddInput(**input)) {
                session_->addInput(*input);
                videoInput_ = *input;
            }
        }
    stillImageOutput_ = std::make_shared<media::CapturePhotoOutput>();
    session_->addOutput(stillImageOutput_);
    // Must follow the choice of input, because the preview layer is built from videoInput_. The
    // status view is added afterwards and so lies above the picture.
    attachPreview();
    statusView_ = ui::make<CameraStatusView>(previewContainer_->bounds());
    previewContainer_->addSubview(statusView_);
    if (!videoInput_) statusView_->setStatus(CameraStatus::NoCamera);
}

void TakePanoViewController::attachPreview() {
    // The old layer is taken out of the tree first; otherwise a camera switch would leave two
    // previews stacked.
    if (previewLayer_) previewLayer_->layer()->removeFromSuperlayer();
    previewLayer_ = std::make_unique<media::CaptureVideoPreviewLayer>(videoInput_ ? videoInput_->device() : nullptr);
    previewLayer_->layer()->setFrame(previewContainer_->bounds());
    // Index 0 keeps the picture beneath the status view and the focus marker, also when it is
    // replaced after a camera switch.
    previewContainer_->layer()->insertSublayer(previewLayer_->layer(), 0);
}

void TakePanoViewController::initCollectionView() {
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setItemSize({kItem, kItem});
    // With zero spacing the strip's content is exactly the count times kItem wide, as
    // setupCollectionView() assumes.
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 0, view()->bounds().width(), kItem}, flowLayout_);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    // Automatic insets would add to the ones set by hand and push the shots off centre.
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->registerClass<ImageCell>("ImageCell");
    auto self = weakSelf<TakePanoViewController>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    view()->addSubview(collectionView_);
}

// ---- Layout ------------------------------------------------------------------------------------------

void TakePanoViewController::setupViews() {
    const double W = view()->bounds().width();
    // The bar is 44 high below the safe area, so its controls are centred at 22. This button's
    // left edge lands at 5, and the next button's right edge at W - 15.
    backButton_->setCenter({5 + frame::width(*backButton_) / 2, safeTop() + 22});
    nextButton_->setCenter({W - 15 - frame::width(*nextButton_) / 2, frame::centerY(*backButton_)});
    // The ratio buttons are 60 wide, so steps of 60 set them edge to edge around the middle. The
    // loop also stops at 3, the length of this table.
    const double offsets[] = {-60, 0, 60};
    for (std::size_t i = 0; i < ratioButtonArray_.size() && i < 3; ++i)
        ratioButtonArray_[i]->setCenter({W / 2 + offsets[i], safeTop() + 22});
    setupCollectionView();
    // The width is fixed and the ratio sets the height: for a width of 375, "4:3" gives 281.25,
    // "1:1" gives 375 and "3:4" gives 500.
    const double ph = minWidth / itemRatio_;
    previewContainer_->setBounds({0, 0, minWidth, ph});
    previewContainer_->setCenter({W / 2, safeTop() + 44 + ph / 2});
    // The shutter's top edge is 15 below the preview. The toggle button is placed after it because
    // it copies the shutter's vertical centre.
    takeButton_->setCenter({W / 2, frame::maxY(*previewContainer_) + frame::height(*takeButton_) / 2 + 15});
    toggleButton_->setCenter({W - 15 - frame::width(*toggleButton_) / 2, frame::centerY(*takeButton_)});
    // The preview layer and the status view are framed by hand, so each change to the area's size
    // must be repeated for them, as ratioAction() also does.
    previewLayer_->layer()->setFrame(previewContainer_->bounds());
    statusView_->setFrame(previewContainer_->bounds());
}

void TakePanoViewController::setupCollectionView() {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    collectionView_->setFrame({0, H - safeBottom() - kItem, W, kItem});
    const long n = long(imageArray_->count());
    // Centres a strip that is narrower than the screen. At W = 375, two shots take 160 and get
    // 107.5 on each side; five take 400 and get no inset.
    const double inset = kItem * double(n) < W ? (W - kItem * double(n)) / 2 : 0;
    collectionView_->setContentInset({0, inset, 0, inset});
    // Brings the newest shot into view. An empty list has to be skipped, as its last index would
    // be -1.
    if (n > 0)
        collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(n - 1, 0), ui::CollectionViewScrollPosition::Bottom,
                                                 false);
}

// Shows or hides the camera controls according to allowTake_, so callers must update that flag
// first. The strip is centred again because the count has usually changed too.
void TakePanoViewController::setupTakeStatus() {
    previewContainer_->setHidden(!allowTake_);
    takeButton_->setHidden(!allowTake_);
    toggleButton_->setHidden(!allowTake_);
    setupCollectionView();
}

// ---- Actions -------------------------------------------------------------------------------------------

void TakePanoViewController::ratioAction(ui::Button& sender) {
    // The tapped button stays disabled until the animation ends, so it can't start a second change
    // meanwhile. The early return has to enable it again itself, since no completion will run.
    sender.setEnabled(false);
    long index = -1;
    for (std::size_t i = 0; i < ratioButtonArray_.size(); ++i)
        if (ratioButtonArray_[i].get() == &sender) index = long(i);
    if (index < 0 || index == ratioIdx_) {
        sender.setEnabled(true);
        return;
    }
    ratioIdx_ = index;
    for (const auto& b : ratioButtonArray_) {
        const bool chosen = b.get() == &sender;
        b->setSelected(chosen);
        b->titleLabel()->setFont(gfx::Font::systemFont(18, chosen ? gfx::Font::Weight::Semibold : gfx::Font::Weight::Medium));
    }
    itemRatio_ = ratioOf(ratioStringArray_[std::size_t(index)]);
    const double ph = minWidth / itemRatio_;
    // The layer jumps straight to its final size, with no layer animation of its own, while the
    // clipping area around it animates to the same size.
    ui::performWithoutAnimation([&] { previewLayer_->layer()->setFrame({0, 0, minWidth, ph}); });
    statusView_->setFrame({0, 0, minWidth, ph});
    const double W = view()->bounds().width();
    // The completion may run after the button is gone, so it holds it weakly.
    std::weak_ptr<ui::Button> weakSender = ui::weakSelf(&sender);
    ui::animate(0.3, 0, ui::AnimationOptions::None, [this, W, ph] {
        previewContainer_->setBounds({0, 0, minWidth, ph});
        previewContainer_->setCenter({W / 2, safeTop() + 44 + ph / 2});
        // Index 2 is "3:4", the tallest shape, where the shutter goes inside the preview, 15 above
        // its bottom edge; in the other shapes it goes 15 below. With width 375 and a shutter 72
        // high, the centres are 493 below the safe area for "3:4" and 470 for "1:1".
        const double bottom = safeTop() + 44 + ph, half = frame::height(*takeButton_) / 2;
        takeButton_->setCenter({W / 2, ratioIdx_ == 2 ? bottom - half - 15 : bottom + half + 15});
        toggleButton_->setCenter({W - 15 - frame::width(*toggleButton_) / 2, frame::centerY(*takeButton_)});
    },
                [weakSender](bool) {
                    if (auto s = weakSender.lock()) s->setEnabled(true);
                });
}

void TakePanoViewController::takeAction() {
    // Without a connected camera or a running session the tap is ignored, before the button's pop
    // animation.
    if (!stillImageOutput_->connection() || !session_->isRunning()) return;
    popAnimation(*takeButton_->layer());
    // The result comes back through didFinishProcessingPhoto(); the weak delegate means a pending
    // photo does not keep the screen alive.
    stillImageOutput_->capturePhoto(weakSelf<TakePanoViewController>());
}

void TakePanoViewController::didFinishProcessingPhoto(media::CapturePhotoOutput&, const media::CapturePhoto& photo,
                                                      const std::string& error) {
    // A failed capture, or a crop that yields no image, leaves the list, the strip and the buttons
    // as they were.
    if (!error.empty()) return;
    // The crop is 1:1 whatever shape is chosen; the chosen ratio travels separately to the editor
    // in itemRatio_.
    gfx::ImagePtr square = cropPhotoToRatio(photo.image, 1.0f);
    if (!square) return;
    imageArray_->append(MediaItem::ofImage(square));
    // The reload comes before setupCollectionView(), which scrolls to the index of the new shot
    // and needs the view to know about it.
    collectionView_->reloadData();
    setupCollectionView();
    // The eighth shot still leaves allowTake_ true. The ninth turns it false, and the branch below
    // then stops the session and hides the preview, shutter and toggle.
    allowTake_ = imageArray_->count() < std::size_t(kMaxShots);
    nextButton_->setHidden(imageArray_->empty());
    if (allowTake_) {
        startRunning();
    } else {
        stopRunning();
        setupTakeStatus();
    }
}

void TakePanoViewController::deleteShot(const MediaItem& item) {
    imageArray_->remove(item);
    // Set before setupTakeStatus() reads it, so the camera controls return if the ninth shot had
    // hidden them. The session was stopped at that point too, which is why it is started again at
    // the end.
    allowTake_ = true;
    collectionView_->reloadData();
    nextButton_->setHidden(imageArray_->empty());
    setupTakeStatus();
    startRunning();
}

void TakePanoViewController::toggleAction() {
    popAnimation(*toggleButton_->layer());
    if (captureDevices().empty()) return;
    std::shared_ptr<media::CaptureDevice> current = videoInput_ ? videoInput_->device() : nullptr;
    std::shared_ptr<media::CaptureDeviceInput> newInput;
    std::string error;
    // The position of the current input decides the direction: front goes to back with the highest
    // preset accepted, back goes to front with 720p. With no input, or a camera at another
    // position, nothing changes.
    if (current && current->position() == media::CaptureDevicePosition::Front) {
        auto made = media::CaptureDeviceInput::deviceInputWithDevice(backCamera());
        if (made.ok()) newInput = *made;
        else error = made.error();
        if (session_->canSetSessionPreset(media::SessionPreset::Hd4K3840x2160))
            session_->sessionPreset = media::SessionPreset::Hd4K3840x2160;
        else if (session_->canSetSessionPreset(media::SessionPreset::Hd1920x1080))
            session_->sessionPreset = media::SessionPreset::Hd1920x1080;
    } else if (current && current->position() == media::CaptureDevicePosition::Back) {
        auto made = media::CaptureDeviceInput::deviceInputWithDevice(frontCamera());
        if (made.ok()) newInput = *made;
        else error = made.error();
        if (session_->canSetSessionPreset(media::SessionPreset::Hd1280x720))
            session_->sessionPreset = media::SessionPreset::Hd1280x720;
    } else {
        return;
    }
    // The session's inputs have not been touched yet, so giving up here leaves the current camera
    // connected.
    if (!newInput) {
        if (!error.empty()) base::log::warning("toggle carema failed, error = " + error);
        return;
    }
    // Removal and addition are grouped into a single configuration change. The old input comes out
    // before canAddInput() is asked, so it can't be the reason for a refusal; if the new one is
    // still refused, the old one goes back in and videoInput_ stays as it was.
    session_->beginConfiguration();
    session_->removeInput(videoInput_);
    if (session_->canAddInput(*newInput)) {
        session_->addInput(newInput);
        videoInput_ = newInput;
    } else {
        session_->addInput(videoInput_);
    }
    session_->commitConfiguration();
    // Rebuilds the preview from whichever input ended up in videoInput_.
    attachPreview();
}

void TakePanoViewController::tapFocusAction(gfx::Point p) {
    if (captureDevice_) {
        // The tap is mapped through the preview's fill and mirroring to the camera's own picture.
        if (captureDevice_->isAutoFocusSupported()) captureDevice_->frameSource().setAutoFocus(true);
        if (captureDevice_->isFocusPointOfInterestSupported() && previewLayer_)
            captureDevice_->setFocusPointOfInterest(previewLayer_->captureDevicePointOfInterestForPoint(p));
    }
    // The marker is made on the first tap and reused. focusDismissBlock is set in the same step,
    // so focusView_ exists whenever that block runs.
    if (!focusView_) {
        focusView_ = ui::make<ui::View>(gfx::Rect{0, 0, 50, 50});
        focusView_->layer()->setBorderWidth(2);
        focusView_->layer()->setBorderColor(kAccent.withAlpha(0.85));
        focusView_->layer()->setCornerRadius(5);
        // Lets a tap on the marker itself reach the preview area's recognizer.
        focusView_->setUserInteractionEnabled(false);
        previewContainer_->addSubview(focusView_);
        focusDismissBlock = [weak = weakSelf<TakePanoViewController>()] {
            if (auto self = weak.lock()) self->focusView_->setHidden(true);
        };
    }
    focusView_->setCenter(p);
    focusView_->setHidden(false);
    // Hides the marker half a second after the tap. The block is a public member, so it is checked
    // for being empty before the call.
    base::DispatchQueue::main().asyncAfter(0.5, [weak = weakSelf<TakePanoViewController>()] {
        if (auto self = weak.lock())
            if (self->focusDismissBlock) self->focusDismissBlock();
    });
}

void TakePanoViewController::nextAction() {
    // Disabled during the push so that the button can't trigger a second one, then enabled again
    // for when the user returns to this screen.
    nextButton_->setEnabled(false);
    CaptureHandOff::pushShotEditor(*this, kShotTypePano, imageArray_, itemRatio_);
    nextButton_->setEnabled(true);
}

// ---- Strip ---------------------------------------------------------------------------------------------

long TakePanoViewController::numberOfItemsInSection(ui::CollectionView&, long) { return long(imageArray_->count()); }

ui::CollectionViewCellPtr TakePanoViewController::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ImageCell>(cv.dequeueReusableCell("ImageCell", ip));
    if (!cell) return cv.dequeueReusableCell("ImageCell", ip);
    // A negative item index is raised to 0, since the cast to an unsigned type would turn it into
    // a huge one.
    const MediaItem item = imageArray_->at(std::size_t(std::max<long>(0, ip.item)));
    if (item.isAsset()) cell->configWithAsset(item.asset);
    else cell->configWithImage(item.image);
    // The shot is identified by what the cell shows at the moment of the tap, not by the index
    // path from when it was configured, because earlier deletions shift the indexes. The weak
    // reference avoids a cycle from controller to strip to cell and back.
    cell->deleteBlock = [weak = weakSelf<TakePanoViewController>()](ImageCell& c) {
        auto self = weak.lock();
        if (!self) return;
        MediaItem shown;
        if (const auto* image = std::get_if<gfx::ImagePtr>(&c.photoObj())) shown = MediaItem::ofImage(*image);
        else if (const auto* asset = std::get_if<photos::Asset>(&c.photoObj())) shown = MediaItem::ofAsset(*asset);
        if (self->imageArray_->contains(shown)) self->deleteShot(shown);
        else self->deleteShot(MediaItem{});
    };
    return cell;
}

void TakePanoViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Clears the selection at once, so a tapped shot does not stay selected in the strip.
    cv.deselectItemAtIndexPath(ip, false);
}

}  // namespace vl
