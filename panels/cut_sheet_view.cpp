/*
 * Runs a sheet that starts below the bottom edge of its view, springs up, swaps its spinner for a
 * result, then slides out and removes itself. initView builds the subviews, setupViews places them
 * without animation, and show moves the body into place. The result and failure updates go through
 * finish, which reveals the buttons and lets relayoutViews animate the new size. animated_ tells
 * setupViews whether the body belongs above or below the edge, forbidLayout_ keeps layout passes
 * out of running slides, and closing_ lets one close through.
 */
#include "panels/cut_sheet_view.h"

#include <algorithm>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "platform/base/localization.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"

namespace vl {

// The handlers hold the sheet weakly, because the sheet owns the buttons and the recognizer that
// own the handlers; a strong reference would form a cycle and keep it alive.
void CutSheetView::initView() {
    ui::View::initView();
    setBackgroundColor(std::nullopt);
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    auto weak = weakSelf<CutSheetView>();

    bodyView_ = ui::make<ui::View>(gfx::Rect{});
    bodyView_->layer()->setCornerRadius(25);
    bodyView_->setClipsToBounds(true);
    bodyView_->layer()->setBorderWidth(1);
    bodyView_->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
    blurView_ = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
    bodyView_->addSubview(blurView_);
    addSubview(bodyView_);

    loadingView_ = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 20, 20});
    loadingView_->setColor(gfx::Color::p3(4, 178, 106));
    loadingView_->setLineWidth(3);
    loadingView_->setRadius(8);
    loadingView_->startAnimating();
    bodyView_->addSubview(loadingView_);

    closeButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    closeButton_->setImage(gfx::imageNamed("close-3"));
    closeButton_->setHidden(true);
    closeButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->closeAction();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(closeButton_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Medium));
    titleLabel_->setTextColor(gfx::Color::p3(239, 239, 239));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(base::localized("Saving..."));
    bodyView_->addSubview(titleLabel_);

    moreButton_ = ui::make<ui::Button>(gfx::Rect{10, 0, 50, 50});
    moreButton_->setImage(gfx::imageNamed("more-3"));
    moreButton_->setHidden(true);
    moreButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            // A copy runs, so the block may replace moreBlock while it is running.
            if (auto run = self->moreBlock) run();
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(moreButton_);

    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->closeAction();
    });
    tapGesture_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    // Off until show has finished its spring, so a tap outside cannot close a sheet that is still
    // coming in.
    tapGesture_->setEnabled(false);
    addGestureRecognizer(tapGesture_);
}

double CutSheetView::bottomInset() const { return std::max(WindowManager::sharedInstance().safeBottom(), 10.0); }

gfx::Size CutSheetView::titleSize(double m) const {
    gfx::Size size = titleLabel_->sizeThatFits({m - 20, 999});
    size.height = std::max(size.height, 25.0);
    return size;
}

void CutSheetView::layoutSubviews() {
    if (!forbidLayout_) setupViews();
}

// Until show has finished, the body's centre is H + bh / 2, which puts its top edge on the sheet's
// bottom edge. On a phone with a 390 by 844 view and an inset of 34, the body is 350 by 120 and
// waits at y 904; once animated_ is set it rests at 844 - 60 - 34 = 750.
void CutSheetView::setupViews() {
    if (!bodyView_) return;
    const double W = bounds().width(), H = bounds().height();
    double m = std::min(W, H);
    if (SDiPhoneVersion::iPad()) m *= 0.7;
    const double b = bottomInset();
    const double bw = m - 40, bh = 120;
    bodyView_->setBounds({0, 0, bw, bh});
    blurView_->setFrame({0, 0, bw, bh});
    closeButton_->setBounds({0, 0, 50, 50});
    closeButton_->setCenter({bw - 25, 25});
    bodyView_->setCenter({W / 2, animated_ ? H - bh / 2 - b : H + bh / 2});
    const gfx::Size t = titleSize(m);
    titleLabel_->setBounds({0, 0, t.width, t.height});
    // For a finished grid result the title's top edge stays at 50, so more lines grow downwards;
    // otherwise its centre is at 50.
    titleLabel_->setCenter({bw / 2, finished_ && moment_ ? 50 + t.height / 2 : 50});
    // Must follow the title, whose new frame it reads.
    loadingView_->setCenter({titleLabel_->frame().x() - 15, titleLabel_->center().y});
}

void CutSheetView::show() {
    if (animated_) return;
    // animated_ stays false until the spring ends, so a layout pass before then would put the body
    // back below the edge.
    forbidLayout_ = true;
    auto weak = weakSelf<CutSheetView>();
    setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));
    ui::animate(0.2, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.6)); });
    const double bh = bodyView_->bounds().height();
    // The height comes from the body's current bounds, so setupViews must have run before.
    const gfx::Point target{bounds().width() / 2, bounds().height() - bh / 2 - bottomInset()};
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->animated_ = true;
                    self->forbidLayout_ = false;
                    // A close can begin during the spring, through the close button of an early
                    // result; the tap must then stay off.
                    if (!self->closing_) self->tapGesture_->setEnabled(true);
                });
}

void CutSheetView::finish(bool moment, bool showMore) {
    moment_ = moment;
    closeButton_->setHidden(false);
    loadingView_->stopAnimating();
    loadingView_->setHidden(true);
    finished_ = true;
    moreButton_->setHidden(!showMore);
    relayoutViews();
}

void CutSheetView::updateWithText(const std::string& text, bool moment) {
    titleLabel_->setText(text);
    failed_ = false;
    finish(moment, true);
}

void CutSheetView::updateWithAttrString(const gfx::AttributedString& text, bool moment) {
    titleLabel_->setAttributedText(text);
    failed_ = false;
    finish(moment, true);
}

void CutSheetView::updateWithFailureText(const std::string& text) {
    titleLabel_->setText(text);
    failed_ = true;
    finish(false, false);
}

void CutSheetView::updateProgressText(const std::string& text) {
    if (finished_) return;
    titleLabel_->setText(text);
}

// In a 390 by 844 view with an inset of 34, a grid result gets a body of 370 by 235 centred at y
// 692.5; other results get 370 by 120 centred at 750, with the title in its middle.
void CutSheetView::relayoutViews() {
    const double W = bounds().width(), H = bounds().height();
    const double m = std::min(W, H);
    const double bh = moment_ ? 235 : 120, bw = m - 20;
    const gfx::Size t = titleSize(m);
    const double b = bottomInset();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [&] {
        bodyView_->setBounds({0, 0, bw, bh});
        blurView_->setFrame({0, 0, bw, bh});
        closeButton_->setCenter({bw - 25, 25});
        bodyView_->setCenter({W / 2, H - bh / 2 - b});
        titleLabel_->setBounds({0, 0, t.width, t.height});
        titleLabel_->setCenter({bw / 2, moment_ ? 50 + t.height / 2 : 60});
        loadingView_->setCenter({titleLabel_->frame().x() - 15, titleLabel_->center().y});
    });
}

void CutSheetView::dismissWithCompletion(std::function<void()> completion) {
    forbidLayout_ = true;
    ui::animate(0.1, 0.1, ui::AnimationOptions::None, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0)); });
    const double bh = bodyView_->bounds().height();
    const gfx::Point target{bounds().width() / 2, bounds().height() + bh / 2};
    auto weak = weakSelf<CutSheetView>();
    ui::animate(0.3, 0, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [weak, completion = std::move(completion)](bool) {
                    // The weak reference guards only the flag; the completion runs even if the
                    // sheet is gone.
                    if (auto self = weak.lock()) self->forbidLayout_ = false;
                    if (completion) completion();
                });
}

void CutSheetView::closeAction() {
    if (closing_) return;
    // Nothing resets this flag, so a sheet closes once and closeBlock runs at most once, however
    // many taps arrive during the slide.
    closing_ = true;
    tapGesture_->setEnabled(false);
    auto self = weakSelf<CutSheetView>().lock();  // kept until it has left its superview
    dismissWithCompletion([self] {
        self->removeFromSuperview();
        if (auto run = self->closeBlock) run();
    });
}

bool CutSheetView::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    // Frame and touch position are both in this view's coordinates. A touch on the body is
    // refused, and so is a null touch.
    return touch && !bodyView_->frame().contains(touch->locationInView(this));
}

}  // namespace vl
