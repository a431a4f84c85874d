/*
 * Shows the camera arrangements as tiles and pushes the capture screen of the tapped one. Tiles
 * and bar are created at load; the first layout pass sizes each tile and then has it draw a small
 * mock-up of its arrangement. A tap goes from the tile's covering button through clickBlock to
 * open(), which looks up a factory by shot type in a process-wide table filled through
 * registerCaptureScreen. The shutter is drawn here too, as a gradient seen through a mask.
 */
#include "capture/take_mode_view_controller.h"

#include <cmath>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "controls/custom_blur_button.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/media/capture.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

gfx::Color accentGreen() { return gfx::Color::p3(4, 178, 106); }
gfx::Color secondGreen() { return gfx::Color::p3(0, 166, 118); }
gfx::Color lightGrey() { return gfx::Color::p3(226, 232, 234); }
gfx::Color paleGrey() { return gfx::Color::p3(235, 239, 242); }

// The single-precision factors of the tile layout, as doubles.
constexpr double kMargin = double(0.08f);
constexpr double kFourBody = double(0.76f);
constexpr double k06 = double(0.6f), k01 = double(0.1f), k03 = double(0.3f), k015 = double(0.15f),
                 k055 = double(0.55f);

// Created on first use, so registrations made during static initialisation work in whatever order
// they run; it is never deleted, so it is still there during exit.
std::map<long, TakeModeViewController::CaptureScreenFactory>& captureScreens() {
    static auto* m = new std::map<long, TakeModeViewController::CaptureScreenFactory>();
    return *m;
}

}  // namespace

// ---- ShotModeView ---------------------------------------------------------------------------------

void ShotModeView::initView() {
    bodyView_ = ui::make<ui::View>(gfx::Rect{});
    bodyView_->setClipsToBounds(true);
    addSubview(bodyView_);
    // One view per drawn element, not per photo: the pano's two are the lines that part three
    // rows, and a dual tile needs one because the body itself stands for the other picture.
    const int items = type_ == kShotTypePano ? 2 : (type_ == kShotTypeFour ? 4 : 1);
    for (int i = 0; i < items; ++i) {
        auto item = ui::make<ui::ImageView>(gfx::Rect{});
        item->setContentMode(ui::ContentMode::ScaleAspectFill);
        item->setClipsToBounds(true);
        bodyView_->addSubview(item);
        itemViewArray_.push_back(item);
    }
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(titleLabel_);
    mskButton_ = ui::make<ui::Button>(gfx::Rect{});
    mskButton_->addTarget(
        [weak = weakSelf<ShotModeView>()](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            sender.setEnabled(false);
            if (self->clickBlock) self->clickBlock(*self);
            sender.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(mskButton_);
}

void ShotModeView::setTitle(const std::string& title) {
    title_ = title;
    if (titleLabel_) titleLabel_->setText(title);
}

// Needs initView to have run, and belongs before setSelected: it resets the border to 0, and
// setSelected picks border or colours by thumb_. Nothing is laid out here, so setupViews must
// follow.
void ShotModeView::setThumb(bool thumb) {
    thumb_ = thumb;
    if (thumb) {
        bodyView_->layer()->setCornerRadius(6);
        bodyView_->layer()->setBorderColor(accentGreen());
        bodyView_->layer()->setBorderWidth(0);
    }
    titleLabel_->setHidden(thumb);
}

void ShotModeView::setSelected(bool selected) {
    selected_ = selected;
    if (thumb_) {
        bodyView_->layer()->setBorderWidth(selected ? 3 : 0);
    } else {
        // layoutFull also writes the body's colour, so for a full tile the later of the two calls
        // wins.
        bodyView_->setBackgroundColor(selected ? accentGreen() : paleGrey());
        titleLabel_->setTextColor(selected ? accentGreen() : gfx::Color::whiteColor());
    }
}

void ShotModeView::setupViews() {
    if (!bodyView_) return;
    if (thumb_) layoutThumb();
    else layoutFull();
}

void ShotModeView::layoutFull() {
    const double W = bounds().width(), H = bounds().height();
    titleLabel_->setFrame({0, H - 30, W, 30});
    titleLabel_->setHidden(false);
    mskButton_->setFrame({0, 0, W, H});

    int c = 1, r = 1;
    if (type_ == kShotTypeDualLinear) c = 2;
    if (type_ == kShotTypePano) r = 3;
    if (type_ == kShotTypeFour) c = r = 2;
    // Whole points, cut from a single-precision factor: W = 165 gives 13.2 and e = 13, but W = 150
    // gives 11.9999997 and e = 11, where a double 0.08 would give 12.
    double e = std::trunc(W * kMargin);
    // Taken from e before the switch can zero it, so the pano keeps its spacing: 13 * 0.4 = 5.2
    // gives 5.
    const double f = std::trunc(static_cast<float>(e) * 0.4f);
    // The title takes the bottom 30 and a gap of 10 stays above it; the drawing must fit in the
    // rest.
    const double A = H - 40;
    double bw = 0, iw = 0;
    // The width is chosen first and the height follows from itemRaio_, which is width / height.
    // For four shots at W = 165: bw = 125.4, iw = (125.4 - 26 - 5) / 2 = 47.2 and bh = 94.4 + 5 +
    // 26 = 125.4.
    switch (type_) {
        case kShotTypeDualStack: bw = A * itemRaio_; iw = bw; e = 0; break;
        case kShotTypeDualLinear: bw = W; iw = (W - 2 * e - f * (c - 1)) / c; break;
        case kShotTypePano: bw = A / 3 * itemRaio_; iw = bw; e = 0; break;
        default: bw = W * kFourBody; iw = (bw - 2 * e - f * (c - 1)) / c; break;
    }
    double ih = iw / itemRaio_;
    double bh = ih * r + f * (r - 1) + 2 * e;
    // Too tall, so the sizes are worked out again from the height. A pano with W = 165 and A = 165
    // has cells of 55 and bh = 175; ih becomes (165 - 10) / 3 = 51.67 and the body ends at exactly
    // A.
    if (bh > A) {
        ih = (A - 2 * e - f * (r - 1)) / r;
        iw = ih * itemRaio_;
        bw = iw * c + f * (c - 1) + 2 * e;
        bh = A;
    }
    bodyView_->setBounds({0, 0, bw, bh});
    bodyView_->setCenter({W / 2, A / 2});
    bodyView_->layer()->setCornerRadius(0.15 * std::min(bw, bh));
    const bool dual = type_ == kShotTypeDualStack || type_ == kShotTypeDualLinear;
    bodyView_->setBackgroundColor(dual ? gfx::Color::whiteColor() : lightGrey());
    for (size_t i = 0; i < itemViewArray_.size(); ++i) {
        ui::ImageView& item = *itemViewArray_[i];
        item.setBackgroundColor(dual ? lightGrey() : gfx::Color::whiteColor());
        switch (type_) {
            case kShotTypeDualStack:
                // The top offset is a share of the width too, so the inset scales as one piece: bw
                // = 123.75 puts it near (74.3, 12.4) at 37.1 by 49.5.
                item.setFrame({k06 * bw, k01 * bw, k03 * bw, k03 * bw / 0.75});
                item.layer()->setCornerRadius(k015 * (k03 * bw / 0.75));
                break;
            case kShotTypeDualLinear:
                item.setFrame({0, 0, bw / 2, bh});
                item.layer()->setCornerRadius(0);
                break;
            case kShotTypePano:
                item.setFrame({0, ih * double(i + 1) - 1, iw, 2});
                item.layer()->setCornerRadius(0);
                break;
            default:
                item.setFrame({e + (iw + f) * double(i % c), e + (ih + f) * double(i / c), iw, ih});
                item.layer()->setCornerRadius(k015 * ih);
                break;
        }
    }
}

// The compact form serves the dual screen's arrangement switch; the compact pano and four tiles
// are not made (no screen shows them).
void ShotModeView::layoutThumb() {
    const double W = bounds().width(), H = bounds().height();
    bodyView_->setFrame({0, 0, W, H});
    mskButton_->setFrame({0, 0, W, H});
    titleLabel_->setHidden(true);
    const double bw = W;
    if (itemViewArray_.empty()) return;
    ui::ImageView& item = *itemViewArray_[0];
    if (type_ == kShotTypeDualStack) {
        // With W = 60 the inset is at (33, 9) and 18 by 24; itemRaio_ plays no part in this form.
        item.setFrame({k055 * bw, k015 * bw, k03 * bw, k03 * bw / 0.75});
        item.layer()->setCornerRadius(k015 * (k03 * bw));
    } else if (type_ == kShotTypeDualLinear) {
        item.setFrame({0, 0, bw / 2, H});
    }
}

// ---- PtTakeButton ---------------------------------------------------------------------------------

void PtTakeButton::initView() {
    // The bounds are read once, so the button must be made at its final size, and square for the
    // ring to be round.
    const gfx::Rect b = bounds();
    const double scale = ui::Screen::main().scale();
    shapeLayer_ = ui::Layer::make();
    shapeLayer_->setContentsScale(scale);
    shapeLayer_->setFrame(b);
    shapeLayer_->setMasksToBounds(true);
    shapeLayer_->setBorderWidth(4);
    shapeLayer_->setBorderColor(gfx::Color::whiteColor());
    shapeLayer_->setCornerRadius(b.height() / 2);
    innerLayer_ = ui::Layer::make();
    // Inset by 6: the border's 4 and the clear gap of 2. A button of 72 gets a disc of 60.
    innerLayer_->setFrame({6, 6, b.width() - 12, b.height() - 12});
    innerLayer_->setCornerRadius((b.height() - 12) / 2);
    innerLayer_->setBackgroundColor(gfx::Color::whiteColor());
    innerLayer_->setMasksToBounds(true);
    shapeLayer_->addSublayer(innerLayer_);
    outsideLayer_ = ui::Layer::make();
    gradientLayer_ = ui::GradientLayer::make();
    gradientLayer_->setContentsScale(scale);
    gradientLayer_->setStartPoint({0, 0});
    gradientLayer_->setEndPoint({1, 1});
    gradientLayer_->setColors({accentGreen(), secondGreen()});
    gradientLayer_->setLocations({0, 1});
    gradientLayer_->setFrame(b);
    layer()->addSublayer(gradientLayer_);
    // A mask lends only its opacity, so the white ring and disc do not appear as white; they are
    // where the gradient shows through.
    gradientLayer_->setMask(shapeLayer_);
}

// ---- TakeModeViewController -------------------------------------------------------------------------

void TakeModeViewController::registerCaptureScreen(long shotType, CaptureScreenFactory factory) {
    // An empty factory removes the entry, so open() never calls an empty function; a second
    // registration replaces the first.
    if (factory) captureScreens()[shotType] = std::move(factory);
    else captureScreens().erase(shotType);
}

void TakeModeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The scroll view fills the whole screen, so it is added first and the bar lies above it.
    setupContentViews();
    setupNavigationView();
    forbidLayoutSubviews = false;
}

void TakeModeViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void TakeModeViewController::setupContentViews() {
    contentScrollView_ = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    // setupViews leaves room for the safe area and the bar itself; an automatic inset would add to
    // that.
    contentScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(contentScrollView_);

    auto weak = ui::weakSelf(this);
    auto tile = [&](long type, double ratio, const char* title) {
        auto t = ui::make<ShotModeView>(gfx::Rect{}, type);
        t->setItemRaio(ratio);
        t->setTitle(base::localized(title));
        t->clickBlock = [weak](ShotModeView& tapped) {
            if (auto self = weak.lock()) self->open(tapped);
        };
        contentScrollView_->addSubview(t);
        return t;
    };
    // Without multi-camera support both dual tiles stay null, and setupViews passes over them.
    if (media::CaptureMultiCamSession::isMultiCamSupported()) {
        dualStackView_ = tile(kShotTypeDualStack, 0.75, "Dual Camera");
        dualLinearView_ = tile(kShotTypeDualLinear, 0.75, "Dual Camera");
    }
    panoLinearView_ = tile(kShotTypePano, 1, "Take");
    fourGridView_ = tile(kShotTypeFour, 1, "Take 4");
}

void TakeModeViewController::setupNavigationView() {
    navigationView_ = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(navigationView_);
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Semibold));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setText(base::localized("Take"));
    navigationView_->addSubview(titleLabel_);
    auto weak = ui::weakSelf(this);
    // Only one of the two buttons is made, and setupViews places the title by which one exists.
    // Close dismisses the whole navigation controller, back pops this screen alone.
    if (SDiPhoneVersion::iPad()) {
        closeButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        closeButton_->setIcon(pictureNamed("close-2"));
        closeButton_->bgBlurView()->setHidden(true);
        closeButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController()) nav->dismiss(true);
        };
        navigationView_->addSubview(closeButton_);
    } else {
        backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton_->setIcon(pictureNamed("back"));
        backButton_->setIconSize({18, 18});
        backButton_->bgBlurView()->setHidden(true);
        backButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController()) nav->popViewControllerAnimated(true);
        };
        navigationView_->addSubview(backButton_);
        navigationView_->bringSubviewToFront(backButton_.get());
    }
}

void TakeModeViewController::setupViews() {
    const double W = view()->bounds().width(), Hv = view()->bounds().height(), S = safeTop();
    navigationView_->setFrame({0, 0, W, S + 44});
    const gfx::Size title = titleLabel_->sizeThatFits({W, 999});
    titleLabel_->setBounds({0, 0, title.width, title.height});
    if (closeButton_) {
        closeButton_->setCenter({W - 15 - frame::width(*closeButton_) / 2, S + 22});
        titleLabel_->setCenter({W / 2, S + 22});
    } else if (backButton_) {
        backButton_->setCenter({5 + frame::width(*backButton_) / 2, S + 22});
        titleLabel_->setCenter({frame::maxX(*backButton_) + title.width / 2, S + 22});
    }
    contentScrollView_->setFrame(view()->bounds());

    const int n = iPad && W > Hv ? 4 : 2;
    // W = 375 gives (375 - 30 - 15) / 2 = 165. The extra 40 equals what layoutFull keeps for the
    // title, which leaves a square drawing area.
    const double tw = (W - 30 - 15.0 * (n - 1)) / n, th = tw + 40;
    double x = 15, y = S + 44 + 15;
    for (const auto& t : {dualStackView_, dualLinearView_, panoLinearView_, fourGridView_}) {
        if (!t) continue;
        t->setFrame({x, y, tw, th});
        t->setupViews();
        x += tw + 15;
        // With two columns of 165, x is 195 after the first tile and 375 after the second, past
        // the limit of 360, so a new row starts. Without the dual tiles the other two share one
        // row.
        if ((t->type() == kShotTypeDualLinear || t->type() == kShotTypePano) && x >= W - 15) {
            x = 15;
            y += th + 30;
        }
    }
    // The four-shot tile is made on every device and comes last, so its bottom edge ends the
    // content.
    contentScrollView_->setContentSize({W, frame::maxY(*fourGridView_)});
}

void TakeModeViewController::open(ShotModeView& tile) {
    const long type = tile.type();
    auto it = captureScreens().find(type);
    // The factory gets the type, so one factory can serve several tiles. A missing entry and a
    // factory that returns null end alike: a warning is logged and the chooser stays.
    std::shared_ptr<ui::ViewController> screen = it != captureScreens().end() ? it->second(type) : nullptr;
    if (!screen) {
        base::log::warning("the camera mode " + std::to_string(type) + " opens nothing: its capture screen is not built");
        return;
    }
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

}  // namespace vl
