#include "app/shell/base_view_controller.h"

#include <cmath>

#include "app/shell/window_manager.h"
#include "app/shell/control_colors.h"
#include "app/shell/view_frame.h"
#include "platform/base/notification_center.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "app/shell/sd_iphone_version.h"

namespace vl {

void BaseViewController::init() {
    ui::ViewController::init();
    iPadX = SDiPhoneVersion::iPadX();
    iPhoneX = SDiPhoneVersion::iPhoneX();
}

void BaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    initScreenData();
    view()->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    forbidLayoutSubviews = true;
}

void BaseViewController::initScreenData() {
    const gfx::Size size = view()->bounds().size;
    screenWidth = size.width;
    screenHeight = size.height;
    minWidth = screenWidth > screenHeight ? screenHeight : screenWidth;
    iPad = SDiPhoneVersion::iPad();
    if (screenWidth <= 414) iPad = false;
    deviceRatio = (screenWidth < 375 && !iPad) ? 0.8 : 1;
    screenScale = ui::Screen::main().scale();
}

void BaseViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The first screen laid out with a real top inset fixes the recorded insets for the process.
    WindowManager& manager = WindowManager::sharedInstance();
    if (manager.safeInsets().top <= 1) manager.setSafeInsets(view()->safeAreaInsets());
    initScreenData();
    layoutLoadingView();
}

void BaseViewController::viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    const double w = std::trunc(size.width);
    const double h = std::trunc(size.height);
    if (std::fabs(w - screenWidth) > 1 || std::fabs(h - screenHeight) > 1) {
        forbidLayoutSubviews = false;
        screenWidth = w;
        screenHeight = h;
        if (!presentingViewController()) WindowManager::sharedInstance().doLayoutSubviews(w > h);
        base::NotificationCenter::defaultCenter().post(kNotificationScreenSize);
    } else {
        forbidLayoutSubviews = true;
    }
}

unsigned BaseViewController::supportedInterfaceOrientations() const {
    if (iPad) return ui::InterfaceOrientationMask::All;
    return ui::InterfaceOrientationMask::Portrait | ui::InterfaceOrientationMask::PortraitUpsideDown;
}

double BaseViewController::safeTop() const { return WindowManager::sharedInstance().safeTop(); }

double BaseViewController::safeBottom() const { return WindowManager::sharedInstance().safeBottom(); }

void BaseViewController::showLoadingView() {
    if (!loadingAnimatedView_) {
        loadingAnimatedView_ = ui::make<ui::ActivityIndicator>();
        loadingAnimatedView_->setColor(accentGreen());
        loadingAnimatedView_->setLineWidth(4);
        loadingAnimatedView_->setRadius(16);
        loadingAnimatedView_->setBounds({{0, 0}, loadingAnimatedView_->intrinsicContentSize()});
        view()->addSubview(loadingAnimatedView_);
    }
    loadingAnimatedView_->startAnimating();  // shows it
    layoutLoadingView();
}

void BaseViewController::hideLoadingView() {
    if (loadingAnimatedView_) loadingAnimatedView_->stopAnimating();  // hides it
}

void BaseViewController::layoutLoadingView() {
    if (!loadingAnimatedView_ || !isViewLoaded()) return;
    const gfx::Rect b = view()->bounds();
    loadingAnimatedView_->setCenter({b.width() / 2, b.height() / 2});
}

void BaseViewController::showTip(const std::string& text) {
    if (tipBodyView_) {
        tipBodyView_->removeFromSuperview();
    } else {
        tipBodyView_ = ui::make<ui::View>();
        tipBodyView_->setClipsToBounds(true);
        tipBodyView_->layer()->setCornerRadius(8);
        tipBlurView_ = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
        tipBodyView_->addSubview(tipBlurView_);
        tipLabel_ = ui::make<ui::Label>();
        tipLabel_->setNumberOfLines(0);
        tipLabel_->setTextAlignment(gfx::TextAlignment::Center);
        tipLabel_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
        tipLabel_->setTextColor(gfx::Color::whiteColor());
        tipBodyView_->addSubview(tipLabel_);
    }
    view()->addSubview(tipBodyView_);

    tipLabel_->setText(text);
    const gfx::Size fit = tipLabel_->sizeThatFits({minWidth - 60, 999});
    tipLabel_->setFrame({15, 8, fit.width, fit.height});
    tipBodyView_->setBounds({0, 0, fit.width + 30, fit.height + 16});
    tipBlurView_->setFrame(tipBodyView_->bounds());
    frame::setCenterX(*tipBodyView_, frame::width(view()) / 2);
    frame::setY(*tipBodyView_, bottomY - 10 - frame::height(*tipBodyView_));
}

void BaseViewController::hideTip() {
    if (tipLabel_) tipLabel_->removeFromSuperview();
    if (tipBlurView_) tipBlurView_->removeFromSuperview();
    if (tipBodyView_) tipBodyView_->removeFromSuperview();
    tipLabel_.reset();
    tipBlurView_.reset();
    tipBodyView_.reset();
}

}  // namespace vl
