/*
 * Shows one web page under a title bar, with a back button and a loading bar driven by the page's
 * progress reports. viewDidLoad builds the views, sets their callbacks and starts the load; the
 * next layout pass gives them their frames. The latest fraction stays in progress_, which both the
 * layout and the progress handler use to size the bar, so the two agree whichever runs last.
 */
#include "app/web_view_controller.h"

#include "app/shell/control_colors.h"
#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_blur_button.h"
#include "platform/services/web_page.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"

namespace vl {

WebViewController::WebViewController(std::string webURL, std::string navigationTitle)
    : webURL_(std::move(webURL)), navigationTitle_(std::move(navigationTitle)) {}

void WebViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    progress_ = 0.2;
    const double width = view()->bounds().width();

    navigationView_ = ui::make<ui::View>(gfx::Rect{0, 0, width, safeTop() + 44});
    navigationView_->setBackgroundColor(gfx::Color::clear());
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{0, safeTop(), width, 44});
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setText(navigationTitle_);
    navigationView_->addSubview(titleLabel_);

    backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton_->setIcon(pictureNamed("back"));
    backButton_->setIconSize({18, 18});
    backButton_->bgBlurView()->setHidden(true);
    // The controller owns the button and the button keeps this block, so a strong capture would
    // hold both alive. Locking keeps the controller alive while it is popped.
    backButton_->clickBlock = [weak = ui::weakSelf(this)](CustomBlurButton&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->popViewControllerAnimated(true);
    };

    progressView_ = ui::make<ui::View>(gfx::Rect{});
    progressView_->setBackgroundColor(accentGreen());

    wkWebView_ = ui::make<services::WebView>(gfx::Rect{});
    wkWebView_->estimatedProgressChanged = [weak = ui::weakSelf(this)](double estimate) {
        if (auto self = weak.lock()) self->observeEstimatedProgress(estimate);
    };
    // A failed load shows no message of ours: the page stays as the web view leaves it.
    wkWebView_->didFailNavigation = [](const std::string&) {};

    view()->addSubview(wkWebView_);
    view()->addSubview(progressView_);
    view()->addSubview(navigationView_);
    view()->addSubview(backButton_);
    // The load starts after the callback is set and the views exist: a report may come at once,
    // and its handler reads the bottom edge of navigationView_.
    wkWebView_->loadURL(webURL_);
    forbidLayoutSubviews = false;
}

void WebViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // wkWebView_ is the last view made, so when it is set the others are too. The flag lets one
    // pass through; later passes leave the frames alone until it is cleared again.
    if (forbidLayoutSubviews || !wkWebView_) return;
    const double w = view()->bounds().width(), h = view()->bounds().height();
    navigationView_->setFrame({0, 0, w, safeTop() + 44});
    titleLabel_->setFrame({0, safeTop(), w, 44});
    backButton_->setCenter({5 + frame::width(*backButton_) / 2, frame::centerY(*titleLabel_)});
    const double top = frame::maxY(*navigationView_);
    progressView_->setFrame(services::loadingBarFrame(top, w, progress_));
    wkWebView_->setFrame({0, top, w, h - top});
    forbidLayoutSubviews = true;
}

void WebViewController::observeEstimatedProgress(double estimate) {
    // A report that comes before viewDidLoad is dropped, and progress_ keeps its starting value.
    if (!progressView_) return;
    progressView_->setHidden(services::loadingBarHidden(estimate));
    progress_ = estimate;
    progressView_->setFrame(
        services::loadingBarFrame(frame::maxY(*navigationView_), view()->bounds().width(), progress_));
}

void WebViewController::closeAction(ui::Control* sender) {
    // Disabled first, so that a second tap during the animation cannot ask to close again.
    if (sender) sender->setEnabled(false);
    ui::NavigationController* nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) {
        nav->popViewControllerAnimated(true);
    } else if (nav) {
        nav->dismiss(true);
    } else {
        dismiss(true);
    }
}

}  // namespace vl
