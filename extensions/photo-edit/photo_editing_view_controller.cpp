/*
 * Runs the photo editing screen: a canvas that shows the picture with a device frame, and a tool
 * strip below it with four overlapping panels. The views may be built before the picture arrives;
 * startContentEditing then keeps or rebuilds them, hands the picture to the canvas and puts both
 * on the screen. Edits live in the canvas: panel callbacks reach this controller through weak
 * references, and the handlers write the choice to the canvas and bring the buttons into line.
 * finishContentEditing takes an export job from the canvas and renders, packs and writes the
 * result on a background queue.
 */
#include "extensions/photo-edit/photo_editing_view_controller.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "extensions/photo-edit/edit_output.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/ui/make.h"
#include "toolkit/app_group.h"
#include "toolkit/image_category.h"

namespace vl::photoedit {

namespace {

gfx::Color accent() { return gfx::Color::p3(4, 178, 106); }
gfx::Color toolAreaColor() { return gfx::Color::p3(26, 30, 42); }
gfx::Color toolBarColor() { return gfx::Color::p3(25, 25, 25); }
gfx::Color backgroundColor() { return gfx::Color::p3(15, 18, 30); }

// The tool buttons are as tall as the bar, so they sit in it at y 0 with no vertical offset.
// Panels start right below, at y 50.
constexpr double kToolSize = 50;
constexpr double kBarHeight = 50;
constexpr double kPanelBottom = 200;  // the colour panel's bottom edge

// A missing image gives null here rather than going to the tinting call, so a button simply gets
// no selected icon.
gfx::ImagePtr tinted(const gfx::ImagePtr& image) { return image ? ImageCategory::changedWithTintColor(image, accent()) : nullptr; }

}  // namespace

// The position in this list is the index that ratioPicked receives. Entry 0 is computed from the
// picture rather than parsed from its text, so it must stay first, and entry 3 must stay "4:3" to
// agree with the ratio button's first title.
std::vector<std::string> PhotoEditingViewController::ratioEntries() {
    return {base::localized("Auto"), "16:9", "10:7", "4:3", "1:1", "3:4", "7:10", "9:16"};
}

// The controller owns its views and the views own their callbacks. Capturing a weak pointer in
// those callbacks avoids a cycle that would keep the controller alive, and each callback does
// nothing once the controller is gone.
std::weak_ptr<PhotoEditingViewController> PhotoEditingViewController::weakSelf() {
    return ui::ViewController::weakSelf<PhotoEditingViewController>();
}

// --- Life cycle ---------------------------------------------------------------------------------

void PhotoEditingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The canvas's device frame decodes while the screen is built and the picture arrives.
    frameAhead_ = PhotoPhoneView::decodeFirstFrameAhead();
    // The recorded size is what viewWillTransitionToSize compares against, so it has to hold real
    // values before the first transition.
    initData();
    view()->setBackgroundColor(backgroundColor());
    loadingView_ = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 40, 40}, ui::ActivityIndicatorStyle::Medium);
    loadingView_->setHidesWhenStopped(true);
    view()->addSubview(loadingView_);
    loadingView_->startAnimating();
    forbidLayoutSubviews_ = false;
}

void PhotoEditingViewController::initData() {
    const gfx::Rect b = view()->bounds();
    screenSize_ = b.size;
    screenWidth_ = b.width();
    screenHeight_ = b.height();
}

// Layout can run many times, before and after the picture arrives. Without a picture it only
// centres the spinner, records the size and perhaps builds ahead; with one it places the tools and
// then the canvas.
void PhotoEditingViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    if (loadingView_) loadingView_->setCenter({b.width() / 2, b.height() / 2});
    initData();
    // Until the picture comes, the canvas and the tools are built (off the screen) for this width.
    if (!started_ && !image_ && !builtAhead_ && b.width() > 0) buildAhead();
    if (forbidLayoutSubviews_ || !image_) return;
    // The tools go first because the height left for the canvas is worked out from the container's
    // new frame.
    setupBottomView();
    // The canvas gets what remains between the top inset plus one bar height and the tool strip.
    // With a view 800 high, a top inset of 20 and a bottom inset of 30, the strip is 230 high and
    // this gives 800 - 230 - 50 - 20 = 500.
    maxHeight_ = b.height() - bottomContainerView_->frame().height() - kBarHeight - view()->safeAreaInsets().top;
    setupPhoneView();
}

void PhotoEditingViewController::viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    // Whole points are compared and a difference of up to one is ignored, so going from 390 to
    // 390.5 wide counts as no change.
    const double w = std::trunc(size.width), h = std::trunc(size.height);
    if (std::abs(w - screenWidth_) > 1 || std::abs(h - screenHeight_) > 1) {
        forbidLayoutSubviews_ = false;
        screenWidth_ = w;
        screenHeight_ = h;
        screenSize_ = size;
    } else {
        // With the size unchanged, later layout passes leave the tools and the canvas where they
        // are. The flag stays set until a transition brings a real change of size.
        forbidLayoutSubviews_ = true;
    }
}

// --- Content editing ----------------------------------------------------------------------------

void PhotoEditingViewController::startContentEditing(std::shared_ptr<photos::ContentEditingInput> input,
                                                     gfx::ImagePtr placeholderImage) {
    // The call may come before the view exists, and the code below needs its bounds and the
    // spinner that viewDidLoad makes.
    loadViewIfNeeded();
    input_ = std::move(input);
    image_ = std::move(placeholderImage);
    // From here on layout no longer builds ahead, even when the picture is null and the screen
    // stays empty.
    started_ = true;
    if (loadingView_) loadingView_->stopAnimating();
    // What was built ahead is kept only for a picture, at the width it was built at.
    if (builtAhead_ && (!image_ || view()->bounds().width() != builtAheadWidth_)) dropBuiltAhead();
    // Cleared before the two init calls because they read it: when it is false they add the views
    // they make to the screen themselves. Views kept from building ahead make both calls return at
    // once, and the superview checks below add those instead.
    builtAhead_ = false;
    if (!image_) return;
    initPhoneView();
    if (photoPhoneView_->superview() != view().get()) view()->addSubview(photoPhoneView_);
    // The canvas takes the picture first, so that its blurred copy is made while the tools are built.
    photoPhoneView_->setImage(image_);
    initBottomView();
    if (bottomContainerView_->superview() != view().get()) view()->addSubview(bottomContainerView_);
    // Sets the strip's frame for the current bounds, which setupPhoneView reads further down to
    // centre the canvas.
    setupBottomView();
    // The export crops the full-size picture by the same fractions the screen shows.
    if (input_ && input_->fullSizeImage)
        photoPhoneView_->setFullSizeImage(input_->fullSizeImage);
    else if (input_ && !input_->fullSizeImageURL.empty())
        photoPhoneView_->setFullSizeSource(input_->fullSizeImageURL, std::max(input_->pixelSize.width, input_->pixelSize.height),
                                           std::move(input_->reducedDecode));
    setupPhoneView();
}

// The completion runs on the background queue on every path, never on the caller's thread, and
// receives null when there is no picture, when finishEdit yields nothing or when the file cannot
// be written.
void PhotoEditingViewController::finishContentEditing(
    std::function<void(std::shared_ptr<photos::ContentEditingOutput>)> completion) {
    if (!completion) return;
    auto output = std::make_shared<photos::ContentEditingOutput>(input_);
    if (!photoPhoneView_ || !image_) {
        // Nothing to render: no file, so the edit fails rather than completing empty.
        base::DispatchQueue::global().async([completion] { completion(nullptr); });
        return;
    }
    // The model is copied here; the rendering (which waits for a blur still missing) runs off the
    // main thread on the copies.
    PhoneExportJob job = photoPhoneView_->exportJob();
    // The job's reference to the decode made ahead is the only one left, so the picture goes when
    // the job does.
    photoPhoneView_->releaseFullSizePrefetch();
    // The block captures the job, the output and the completion but not the controller, so the
    // screen can close while the export is still running.
    base::DispatchQueue::global().async([job = std::move(job), output, completion]() mutable {
        // A canvas changed so that the export needs another size keeps none of it meanwhile.
        if (job.fullSizePrefetch && !job.prefetchFits()) job.fullSizePrefetch.reset();
        // Drawn and encoded in strips at once; the full-size picture and the job's copies go
        // before the file's copies are made.
        std::string why;
        // Read now because the job is emptied right after rendering, and its ratio goes with it.
        const gfx::Size size = PhoneExportJob::canvasSize(job.ratio);
        auto jpeg = job.renderJPEG(double(kResultJPEGQuality), &why);
        job = PhoneExportJob();
        // An empty result is only logged here. Whether the edit fails is decided by what
        // finishEdit returns for it.
        if (jpeg.empty()) base::log::warning("the edit could not be rendered: " + why);
        auto edit = finishEdit(std::move(jpeg), size, kAppBundleIdentifier);
        if (!edit) return completion(nullptr);
        // The file's bytes are the adjustment data's copy from here on.
        std::vector<std::uint8_t>().swap(edit->jpeg);
        // A scratch file of this process's temporary folder that the host reads back and removes:
        // written whole or not at all, with nothing to keep through a crash, so not flushed to disk.
        const auto& bytes = edit->adjustment.data;
        // The rendered file is written from the adjustment data's own bytes, so the two hold the
        // same content. The mode 0600 lets only the owning user read and write it.
        if (!base::files::writeFileAtomically(output->renderedContentURL(),
                                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                              0600, base::files::FolderFlush::Never)
                 .ok())
            return completion(nullptr);
        // Moved only after the write, because bytes refers into this very data.
        output->adjustmentData = std::move(edit->adjustment);
        completion(output);
    });
}

// --- Building ------------------------------------------------------------------------------------

void PhotoEditingViewController::initPhoneView() {
    if (photoPhoneView_) return;
    const double w = view()->bounds().width();
    photoPhoneView_ = ui::make<PhotoPhoneView>(gfx::Rect{0, 0, w, w * 0.75});
    photoPhoneView_->setFramePictureAhead(std::move(frameAhead_));
    if (!builtAhead_) view()->addSubview(photoPhoneView_);
    // The small picture behind the blur button follows the canvas's blurred copy. The image view
    // is checked because the canvas is built before the tools and may exist without them.
    photoPhoneView_->blurBgBlock = [weak = weakSelf()] {
        auto self = weak.lock();
        if (self && self->blurImgView_) self->blurImgView_->setImage(self->photoPhoneView_->blurImage());
    };
}

// The canvas must exist already, since the device picker is set up from the canvas's device. A
// second call does nothing. The frames given here are mostly provisional; setupBottomView sets the
// ones that depend on the view's size.
void PhotoEditingViewController::initBottomView() {
    if (bottomContainerView_) return;
    const double w = view()->bounds().width();
    bottomContainerView_ = ui::make<ui::ScrollView>(gfx::Rect{});
    bottomContainerView_->setClipsToBounds(true);
    bottomContainerView_->setBackgroundColor(toolAreaColor());
    if (!builtAhead_) view()->addSubview(bottomContainerView_);
    bottomHeaderView_ = ui::make<ui::View>(gfx::Rect{});
    bottomHeaderView_->setBackgroundColor(toolBarColor());
    bottomContainerView_->addSubview(bottomHeaderView_);

    // Places a button in the header and wires its tap. The four calls use x 0, 50, 100 and 150,
    // which leaves the right end of the bar for the orientation and blur buttons.
    auto addTool = [&](const std::shared_ptr<ui::Button>& button, double x, std::function<void(PhotoEditingViewController&)> action) {
        button->setFrame({x, 0, kToolSize, kToolSize});
        button->addTarget([weak = weakSelf(), action](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) action(*self);
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView_->addSubview(button);
    };
    phoneButton_ = ui::make<PIconButton>(gfx::Rect{0, 0, kToolSize, kToolSize});
    const auto phone = gfx::imageNamed("phone");
    phoneButton_->setImage(phone);
    phoneButton_->setImage(tinted(phone), ui::ControlState::Selected);
    phoneButton_->setPaddingInsets({13, 13, 13, 13});
    // The strip opens on the device tool: this button starts selected and its picker is the one
    // panel not hidden below.
    phoneButton_->setSelected(true);
    phoneButton_->setBackgroundColor(toolAreaColor());
    addTool(phoneButton_, 0, [](PhotoEditingViewController& c) { c.phoneAction(); });

    backgroundButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, kToolSize, kToolSize});
    bgShapeLayer_ = ui::ShapeLayer::make();
    // A 24-point swatch centred in the 50-point button (13 + 24 + 13), which colorPicked later
    // fills with the chosen colour.
    bgShapeLayer_->setFrame({13, 13, 24, 24});
    bgShapeLayer_->setCornerRadius(6);
    bgShapeLayer_->setMasksToBounds(true);
    bgShapeLayer_->setBackgroundColor(gfx::Color::whiteColor());
    backgroundButton_->layer()->addSublayer(bgShapeLayer_);
    addTool(backgroundButton_, kToolSize, [](PhotoEditingViewController& c) { c.backgroundAction(); });

    ratioButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, kToolSize, kToolSize});
    ratioButton_->setTitle(std::string("4:3"));
    ratioButton_->titleLabel()->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    ratioButton_->setTitleColor(gfx::Color::whiteColor());
    ratioButton_->setTitleColor(accent(), ui::ControlState::Selected);
    addTool(ratioButton_, kToolSize * 2, [](PhotoEditingViewController& c) { c.ratioAction(); });

    scaleButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, kToolSize, kToolSize});
    const auto scale = gfx::imageNamed("scale");
    scaleButton_->setImage(scale);
    scaleButton_->setImage(tinted(scale), ui::ControlState::Selected);
    addTool(scaleButton_, kToolSize * 3, [](PhotoEditingViewController& c) { c.scaleAction(); });

    orientationButton_ = ui::make<PIconButton>(gfx::Rect{0, 0, kToolSize, kToolSize});
    orientationButton_->setImage(gfx::imageNamed("device-portrait"));
    orientationButton_->setImage(gfx::imageNamed("device-landscape"), ui::ControlState::Selected);
    // (50 - 24) / 2 = 13, the same inset as the phone button, so both icons are drawn in a
    // 24-point square.
    const double pad = (kToolSize - 24) / 2;
    orientationButton_->setPaddingInsets({pad, pad, pad, pad});
    orientationButton_->addTarget([weak = weakSelf()](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->orientationAction();
    }, ui::ControlEvents::TouchUpInside);
    bottomHeaderView_->addSubview(orientationButton_);

    blurImgView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, kToolSize, kToolSize});
    blurImgView_->setClipsToBounds(true);
    blurImgView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurImgView_->setHidden(true);
    // The blur button is a child of this image view, so the view has to accept touches for a tap
    // to reach it.
    blurImgView_->setUserInteractionEnabled(true);
    bottomHeaderView_->addSubview(blurImgView_);
    blurButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 30, 30});
    blurButton_->setCenter({kToolSize / 2, kToolSize / 2});
    blurButton_->setBackgroundColor(accent());
    // Half of the button's 30 points, which makes it a circle.
    blurButton_->layer()->setCornerRadius(15);
    blurButton_->setImage(gfx::imageNamed("check"), ui::ControlState::Selected);
    blurButton_->setSelected(true);
    blurButton_->addTarget([weak = weakSelf()](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->blurAction();
    }, ui::ControlEvents::TouchUpInside);
    blurImgView_->addSubview(blurButton_);

    canvasSettingView_ = ui::make<ColorSettingView>(gfx::Rect{0, 50, w, 150});
    canvasSettingView_->setHidden(true);
    canvasSettingView_->setAllowClearColor(true);
    canvasSettingView_->setupWithSelectedColors({});
    bottomContainerView_->addSubview(canvasSettingView_);

    ratioSettingView_ = ui::make<RatioSettingView>(gfx::Rect{0, 100, w, 40});
    // The 3 is the position of "4:3" in ratioEntries, matching the ratio button's title.
    ratioSettingView_->setupRatioArray(ratioEntries(), 3, true);
    ratioSettingView_->setHidden(true);
    bottomContainerView_->addSubview(ratioSettingView_);

    devicePickerView_ = ui::make<DevicePickerView>(gfx::Rect{0, 50, w, 150});
    const auto& device = photoPhoneView_->device();
    devicePickerView_->setupWithSelectedMid(device ? device->mId : 0, device ? device->colorSelectedIndex : 0);
    bottomContainerView_->addSubview(devicePickerView_);

    scaleSliderView_ = ui::make<CustomSliderView>(gfx::Rect{15, 0, w - 30, 35});
    scaleSliderView_->setNumberType(2);
    // The float literals are widened, so the minimum is about 0.200000003 and the starting value
    // about 0.800000012, not exactly 0.2 and 0.8. Comparing them with double literals would fail.
    scaleSliderView_->setMinimumValue(double(0.2f));
    scaleSliderView_->setMaximumValue(3);
    scaleSliderView_->setValue(double(0.8f));
    scaleSliderView_->setHidden(true);
    bottomContainerView_->addSubview(scaleSliderView_);

    // The handlers are attached after the panels have their starting values, so setting those up
    // cannot run a handler and change the canvas.
    canvasSettingView_->selectedBlock = [weak = weakSelf()](const ColorValue& colors, long index) {
        if (auto self = weak.lock()) self->colorPicked(colors, index);
    };
    ratioSettingView_->ratioBlock = [weak = weakSelf()](std::int64_t index, bool, double ratio) {
        if (auto self = weak.lock()) self->ratioPicked(index, ratio);
    };
    devicePickerView_->setSelectedBlock([weak = weakSelf()](DeviceModelPtr device) {
        if (auto self = weak.lock()) self->devicePicked(std::move(device));
    });
    scaleSliderView_->valueChangedBlock = [weak = weakSelf()](double value) {
        if (auto self = weak.lock()) self->scaleChanged(value);
    };
}

// Set before the init calls, so that they leave the new views off the screen. The width is kept
// because startContentEditing discards the views if the screen has another width by then.
void PhotoEditingViewController::buildAhead() {
    builtAhead_ = true;
    builtAheadWidth_ = view()->bounds().width();
    initPhoneView();
    initBottomView();
    setupBottomView();
    // Laid out now too (its labels measured, its lists' first cells made), so that the screen's
    // layout once the picture is in has little left to do.
    bottomContainerView_->layoutIfNeeded();
}

// Clears every view that the two init functions make. Both return early when their main view
// exists, so a pointer left over here would mix old views with rebuilt ones. None of these were
// added to the screen, so nothing has to be removed from it.
void PhotoEditingViewController::dropBuiltAhead() {
    photoPhoneView_ = nullptr;
    bottomContainerView_ = nullptr;
    bottomHeaderView_ = nullptr;
    phoneButton_ = nullptr;
    backgroundButton_ = ratioButton_ = scaleButton_ = nullptr;
    bgShapeLayer_ = nullptr;
    orientationButton_ = nullptr;
    blurImgView_ = nullptr;
    blurButton_ = nullptr;
    canvasSettingView_ = nullptr;
    devicePickerView_ = nullptr;
    ratioSettingView_ = nullptr;
    scaleSliderView_ = nullptr;
}

// Can be called again at any time, as it only recomputes frames from the current bounds and
// insets. It does nothing before the tools are built.
void PhotoEditingViewController::setupBottomView() {
    if (!bottomContainerView_) return;
    const gfx::Rect b = view()->bounds();
    const double w = b.width();
    bottomHeaderView_->setFrame({0, 0, w, kBarHeight});
    orientationButton_->setCenter({w - 25, 25});
    // The blur and orientation buttons share the right end of the bar. This works because the tool
    // actions never show both: one belongs to the background panel, the other to the device panel.
    blurImgView_->setCenter(orientationButton_->center());
    canvasSettingView_->setFrame({0, 50, w, 150});
    devicePickerView_->setFrame({0, 50, w, 150});
    ratioSettingView_->setFrame({0, 100, w, 40});
    scaleSliderView_->setFrame({15, 105, w - 30, 35});
    // The container reaches down behind the bottom inset while the panels end at 200. With an
    // inset of 34 and a view 844 high it is 234 high and starts at y 610.
    const double height = kPanelBottom + view()->safeAreaInsets().bottom;
    bottomContainerView_->setFrame({0, b.height() - height, w, height});
    // The two branches join in a temporary pointer, which the const reference keeps alive until
    // the function ends.
    const auto& device = photoPhoneView_ ? photoPhoneView_->device() : nullptr;
    orientationButton_->setHidden(devicePickerView_->isHidden() || !device || device->mId <= 10);
}

void PhotoEditingViewController::setupPhoneView() {
    if (!photoPhoneView_) return;
    const double w = view()->bounds().width();
    photoPhoneView_->setupViewWithMaxSize({w, maxHeight_});
    const double toolTop = bottomContainerView_ ? bottomContainerView_->frame().y() : view()->bounds().height();
    // Centres the canvas between the bar-high gap under the top inset and the tool strip. With the
    // strip at y 570 and a top inset of 20, the centre is (570 + 50 + 20) / 2 = 320, the middle of
    // the space from 70 to 570.
    photoPhoneView_->setCenter({w / 2, (toolTop + kBarHeight + view()->safeAreaInsets().top) / 2});
}

// For edits that change the canvas's shape while the screen stays the same: it reuses the
// maxHeight_ from the last layout and sets no centre itself.
void PhotoEditingViewController::refitCanvas() {
    photoPhoneView_->setupViewWithMaxSize({view()->bounds().width(), maxHeight_});
}

// --- Tools ---------------------------------------------------------------------------------------

void PhotoEditingViewController::selectTool(ui::Button& button) {
    // The cast gives the list one element type, since phoneButton_ is a PIconButton. Buttons are
    // matched by address, so exactly one ends up selected, and its background takes the panel's
    // colour so that the two join visually.
    for (ui::Button* b : {static_cast<ui::Button*>(phoneButton_.get()), backgroundButton_.get(), ratioButton_.get(), scaleButton_.get()}) {
        const bool chosen = b == &button;
        b->setSelected(chosen);
        b->setBackgroundColor(chosen ? std::optional<gfx::Color>(toolAreaColor()) : std::optional<gfx::Color>(gfx::Color::clear()));
    }
}

// The panels occupy the same area under the bar, so each of the four tool actions shows its own
// and hides the other three.
void PhotoEditingViewController::phoneAction() {
    if (!phoneButton_) return;
    phoneButton_->setEnabled(false);
    selectTool(*phoneButton_);
    devicePickerView_->setHidden(false);
    canvasSettingView_->setHidden(true);
    ratioSettingView_->setHidden(true);
    scaleSliderView_->setHidden(true);
    const auto& device = photoPhoneView_->device();
    orientationButton_->setHidden(!device || device->mId <= 10);
    blurImgView_->setHidden(true);
    phoneButton_->setEnabled(true);
}

void PhotoEditingViewController::backgroundAction() {
    if (!backgroundButton_) return;
    backgroundButton_->setEnabled(false);
    selectTool(*backgroundButton_);
    devicePickerView_->setHidden(true);
    canvasSettingView_->setHidden(false);
    ratioSettingView_->setHidden(true);
    scaleSliderView_->setHidden(true);
    orientationButton_->setHidden(true);
    // The blur choice is an alternative to a colour, so its button appears together with the
    // colour panel.
    blurImgView_->setHidden(false);
    backgroundButton_->setEnabled(true);
}

void PhotoEditingViewController::ratioAction() {
    if (!ratioButton_) return;
    ratioButton_->setEnabled(false);
    selectTool(*ratioButton_);
    devicePickerView_->setHidden(true);
    canvasSettingView_->setHidden(true);
    ratioSettingView_->setHidden(false);
    scaleSliderView_->setHidden(true);
    // Neither right-end button applies to ratios, so that corner of the bar stays empty here, as
    // it does for the scale tool.
    orientationButton_->setHidden(true);
    blurImgView_->setHidden(true);
    ratioButton_->setEnabled(true);
}

void PhotoEditingViewController::scaleAction() {
    if (!scaleButton_) return;
    scaleButton_->setEnabled(false);
    selectTool(*scaleButton_);
    devicePickerView_->setHidden(true);
    canvasSettingView_->setHidden(true);
    ratioSettingView_->setHidden(true);
    scaleSliderView_->setHidden(false);
    orientationButton_->setHidden(true);
    blurImgView_->setHidden(true);
    scaleButton_->setEnabled(true);
}

void PhotoEditingViewController::orientationAction() {
    if (!orientationButton_ || !photoPhoneView_) return;
    orientationButton_->setEnabled(false);
    // The button's selected state means landscape, so the new orientation is the opposite of what
    // it shows now.
    const bool landscape = !orientationButton_->isSelected();
    orientationButton_->setSelected(landscape);
    // The canvas's own device: the catalogue stays as it is.
    if (const auto& device = photoPhoneView_->device()) {
        // The flag is set before contentRatio() is read, so the ratio passed on is taken after the
        // turn.
        device->landscape = landscape;
        photoPhoneView_->setupImageWithTargetRatio(device->contentRatio());
    }
    refitCanvas();
    orientationButton_->setEnabled(true);
}

void PhotoEditingViewController::blurAction() {
    if (!blurButton_) return;
    blurButton_->setEnabled(false);
    blurButton_->setBackgroundColor(accent());
    blurButton_->setSelected(true);
    photoPhoneView_->showBlurBackground();
    // Blur replaces a plain colour, so the colour panel is reset to no selection. colorPicked does
    // the reverse and unticks the blur button.
    canvasSettingView_->setupWithSelectedColors({});
    blurButton_->setEnabled(true);
}

void PhotoEditingViewController::colorPicked(const ColorValue& colors, long) {
    blurButton_->setSelected(false);
    blurButton_->setBackgroundColor(gfx::Color::clear());
    // An empty selection means a clear canvas; of several colours only the first is used.
    const gfx::Color color = colors.empty() ? gfx::Color::clear() : colors.front();
    photoPhoneView_->setCanvasColor(color);
    bgShapeLayer_->setBackgroundColor(color);
}

void PhotoEditingViewController::ratioPicked(std::int64_t index, double ratio) {
    // Entry 0 ignores the ratio passed in and uses the picture's own: 4000 by 3000 gives about
    // 1.333. Without a picture, or with a height of zero, it falls back to 1 rather than dividing
    // by zero.
    if (index == 0) {
        const gfx::Size s = image_ ? image_->size() : gfx::Size{};
        ratio = s.height == 0 ? 1 : s.width / s.height;
    }
    photoPhoneView_->setRatio(ratio);
    refitCanvas();
    const auto entries = ratioEntries();
    // An index outside the list still changes the canvas but leaves the button's title as it was.
    if (index >= 0 && index < std::int64_t(entries.size())) ratioButton_->setTitle(entries[std::size_t(index)]);
}

void PhotoEditingViewController::devicePicked(DeviceModelPtr device) {
    if (!device) return;
    // The canvas takes the device first, because the refit, the orientation button and the slider
    // below all depend on what it then holds.
    photoPhoneView_->setDevice(device);
    selectTool(*phoneButton_);
    canvasSettingView_->setupWithSelectedColors({});
    refitCanvas();
    // Read back from the canvas instead of using the argument, so the button reflects the device
    // that orientationAction will change.
    const auto& shown = photoPhoneView_->device();
    orientationButton_->setHidden(shown->mId < 100);
    orientationButton_->setSelected(shown->landscape);
    // Moves the slider to the scale the canvas now uses; otherwise the next drag would start from
    // the previous device's value.
    scaleSliderView_->setValue(photoPhoneView_->contentRatio);
}

void PhotoEditingViewController::scaleChanged(double value) {
    // Stored before the reload, so that the device view is rebuilt with the new scale. The slider
    // limits the value to roughly 0.2 to 3; nothing here checks it again.
    photoPhoneView_->contentRatio = value;
    photoPhoneView_->reloadDeviceView();
}

}  // namespace vl::photoedit
