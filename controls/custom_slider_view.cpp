#include "controls/custom_slider_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/shell/control_colors.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

// The value truncated toward zero, kept inside the range of a 64-bit integer (NaN reads 0).
long long truncated(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0 ? INT64_MAX : INT64_MIN);
    v = std::trunc(v);
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<long long>(v);
}

bool moving(ui::GestureRecognizerState s) {
    return s == ui::GestureRecognizerState::Changed || s == ui::GestureRecognizerState::Cancelled;
}

bool finished(ui::GestureRecognizerState s) {
    return s == ui::GestureRecognizerState::Ended || s == ui::GestureRecognizerState::Failed;
}

}  // namespace

// --- CustomSliderView -----------------------------------------------------------------------------

std::string CustomSliderView::valueText(double value, std::int64_t numberType, const std::string& unit) {
    char buffer[64] = {0};
    switch (numberType) {
        case 0: std::snprintf(buffer, sizeof buffer, "%lld", truncated(value)); break;
        case 1: std::snprintf(buffer, sizeof buffer, "%lld%%", truncated(value * 100)); break;
        case 2: std::snprintf(buffer, sizeof buffer, "%.1f", value); break;
        default: break;
    }
    std::string text = buffer;
    if (!unit.empty()) text += unit;
    return text;
}

void CustomSliderView::initView() {
    ui::View::initView();
    setBackgroundColor(darkTrack());
    setClipsToBounds(true);

    progressView_ = ui::make<ui::View>(gfx::Rect{});
    progressView_->setBackgroundColor(accentGreen());
    progressView_->setClipsToBounds(true);
    addSubview(progressView_);

    dotTextField_ = ui::make<ui::TextField>(gfx::Rect{});
    dotTextField_->setFont(gfx::Font::systemFont(15));
    dotTextField_->setTextColor(gfx::Color::whiteColor());
    dotTextField_->setTextAlignment(gfx::TextAlignment::Center);
    dotTextField_->setEnabled(false);
    progressView_->addSubview(dotTextField_);

    dotView_ = ui::make<ui::View>(gfx::Rect{});
    dotView_->setBackgroundColor(std::nullopt);
    dotView_->setUserInteractionEnabled(true);
    dotView_->setMultipleTouchEnabled(true);
    addSubview(dotView_);

    auto weak = weakSelf<CustomSliderView>();
    pan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handlePan(static_cast<ui::PanGestureRecognizer&>(g));
    });
    dotView_->addGestureRecognizer(pan_);

    // Kept for hosts that want taps on the track; no screen turns it on.
    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>();
    tapGesture_->setEnabled(false);
    tapGesture_->setDelegate(std::static_pointer_cast<CustomSliderView>(weakSelf<CustomSliderView>().lock()));
    addGestureRecognizer(tapGesture_);
}

double CustomSliderView::length() const {
    const gfx::Rect b = bounds();
    return vertical_ ? b.height() : b.width();
}

double CustomSliderView::thickness() const {
    const gfx::Rect b = bounds();
    return vertical_ ? b.width() : b.height();
}

double CustomSliderView::handleLength() const {
    return (thickness() - 2 * double(padding_)) * double(1.2f);
}

double CustomSliderView::fraction() const {
    const double span = maximumValue() - minimumValue_;
    if (!(span != 0) || !std::isfinite(span)) return 0;  // an empty range keeps the handle at the start
    const double f = (value_ - minimumValue_) / span;
    return std::isfinite(f) ? f : 0;
}

void CustomSliderView::setupViews() {
    if (!progressView_) return;
    const gfx::Rect b = bounds();
    vertical_ = b.width() < b.height();
    const double t = thickness();
    const double p = double(padding_);
    layer()->setCornerRadius(t / 2);
    dotTextField_->setBounds(vertical_ ? gfx::Rect{0, 0, t, 1.5 * t} : gfx::Rect{0, 0, 1.5 * t, t});
    const double d = handleLength();
    dotView_->setBounds(vertical_ ? gfx::Rect{0, 0, t - 2 * p, d} : gfx::Rect{0, 0, d, t - 2 * p});
}

void CustomSliderView::placeFill() {
    const gfx::Rect b = bounds();
    const double p = double(padding_);
    const gfx::Rect dot = dotView_->frame();
    gfx::Rect fill = vertical_ ? gfx::Rect{p, p, b.width() - 2 * p, std::max(0.0, dot.y() + dot.height() - p)}
                               : gfx::Rect{p, p, std::max(0.0, dot.x() + dot.width() - p), b.height() - 2 * p};
    progressView_->setFrame(fill);
    progressView_->layer()->setCornerRadius((vertical_ ? fill.width() : fill.height()) / 2);
}

void CustomSliderView::writeText(double value) {
    dotTextField_->setText(valueText(value, numberType_, unitString_));
    const gfx::Rect f = progressView_->bounds();
    dotTextField_->setCenter({f.width() / 2, f.height() / 2});
}

void CustomSliderView::setValue(double value) {
    value_ = value;
    const gfx::Rect b = bounds();
    const double p = double(padding_), d = handleLength();
    const double travel = length() - d - 2 * p;
    const double along = travel * fraction() + d / 2 + p;
    dotView_->setCenter(vertical_ ? gfx::Point{b.width() / 2, along} : gfx::Point{along, b.height() / 2});
    placeFill();
    writeText(value_);
}

void CustomSliderView::handlePan(ui::PanGestureRecognizer& pan) {
    const auto state = pan.state();
    const gfx::Rect b = bounds();
    const double p = double(padding_), d = handleLength(), w = length();
    if (moving(state)) {
        const gfx::Point move = pan.translationInView(this);
        gfx::Point c = dotView_->center();
        double along = (vertical_ ? c.y : c.x) + (vertical_ ? move.y : move.x);
        if (along + d / 2 + p > w)
            along = w - d / 2 - p;
        else if (along - d / 2 - p < 0)
            along = d / 2 + p;
        dotView_->setCenter(vertical_ ? gfx::Point{b.width() / 2, along} : gfx::Point{along, b.height() / 2});
        pan.setTranslation({0, 0}, this);
    }
    placeFill();
    const gfx::Rect dot = dotView_->frame();
    const double travel = w - d - 2 * p;
    const double span = maximumValue() - minimumValue_;
    double f = travel > 0 ? ((vertical_ ? dot.y() : dot.x()) - p) / travel : 0;
    if (!std::isfinite(f)) f = 0;
    double value = span != 0 && std::isfinite(span) ? f * span + minimumValue_ : minimumValue_;
    if (numberType_ == 0) value = std::trunc(value);
    value_ = value;
    if (valueChangedBlock) valueChangedBlock(value);
    writeText(value);
    if (finished(state) && valueEndBlock) valueEndBlock(value);
}

// --- GradientSliderView ---------------------------------------------------------------------------

void GradientSliderView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);

    progressView_ = ui::make<ui::View>(gfx::Rect{});
    progressView_->setClipsToBounds(true);
    progressView_->layer()->setBorderWidth(0.5);
    progressView_->layer()->setBorderColor(gfx::Color::whiteColor().withAlpha(double(0.35f)));
    progressView_->layer()->setCornerRadius(6);
    addSubview(progressView_);

    auto makeHandle = [this](bool start) {
        auto handle = ui::make<ui::View>(gfx::Rect{});
        handle->setBackgroundColor(gfx::Color::whiteColor());
        handle->setClipsToBounds(true);
        handle->layer()->setCornerRadius(5);
        handle->layer()->setBorderWidth(1);
        handle->layer()->setBorderColor(lineGrey());
        handle->setUserInteractionEnabled(true);
        handle->setMultipleTouchEnabled(true);
        auto weak = weakSelf<GradientSliderView>();
        handle->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak, start](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handlePan(static_cast<ui::PanGestureRecognizer&>(g), start);
        }));
        addSubview(handle);
        return handle;
    };
    endDotView_ = makeHandle(false);
    startDotView_ = makeHandle(true);

    gradientLayer_ = ui::GradientLayer::make();
    gradientLayer_->setContentsScale(ui::Screen::main().scale());
    const gfx::Color white = gfx::Color::whiteColor();
    gradientLayer_->setColors({white.withAlpha(0), white, white});
    gradientLayer_->setStartPoint({0, 0.5});
    gradientLayer_->setEndPoint({1, 0.5});
    progressView_->layer()->addSublayer(gradientLayer_);
}

void GradientSliderView::setupViews() {
    if (!progressView_) return;
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    startDotView_->setBounds({0, 0, kHandleWidth, h});
    endDotView_->setBounds({0, 0, kHandleWidth, h});
    progressView_->setFrame({0, h / 4, w, h / 2});
    gradientLayer_->setFrame(progressView_->bounds());
    const double g = w - 2 * kHandleWidth;
    startDotView_->setCenter({g * startValue_ + 8, h / 2});
    endDotView_->setCenter({g * endValue_ + 24, h / 2});
    gradientLayer_->setLocations({startValue_, endValue_, 1});
}

void GradientSliderView::handlePan(ui::PanGestureRecognizer& pan, bool start) {
    const auto state = pan.state();
    const std::shared_ptr<ui::View>& handle = start ? startDotView_ : endDotView_;
    handle->setBackgroundColor(finished(state) ? gfx::Color::whiteColor() : accentGreen());
    const double w = bounds().width();
    if (moving(state)) {
        gfx::Point c = handle->center();
        c.x += pan.translationInView(this).x;
        if (start) {
            const double limit = endDotView_->frame().x();
            if (c.x + 8 > limit)
                c.x = limit - 8;
            else if (c.x - 8 < 0)
                c.x = 8;
        } else {
            const double limit = startDotView_->frame().x() + startDotView_->frame().width();
            if (c.x + 8 > w)
                c.x = w - 8;
            else if (c.x - 8 < limit)
                c.x = limit + 8;
        }
        handle->setCenter(c);
        pan.setTranslation({0, 0}, this);
    }
    const double g = w - 2 * kHandleWidth;
    if (start) {
        startValue_ = g > 0 ? startDotView_->frame().x() / g : 0;
        if (startValueBlock) startValueBlock(startValue_);
    } else {
        endValue_ = g > 0 ? (endDotView_->frame().x() - kHandleWidth) / g : 0;
        if (endValueBlock) endValueBlock(endValue_);
    }
    gradientLayer_->setLocations({startValue_, endValue_, 1});
}

}  // namespace vl
