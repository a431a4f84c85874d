#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/path.h"

namespace ui {

Slider::Slider() = default;
Slider::~Slider() = default;

void Slider::initView() {
    Control::initView();
    enableDrawRect();
}

void Slider::setValue(double value, bool) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, min_, max_);
    if (value == value_) return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    if (max_ < min_) max_ = min_;
    value_ = std::clamp(value_, min_, max_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(double v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    if (min_ > max_) min_ = max_;
    value_ = std::clamp(value_, min_, max_);
    setNeedsDisplay();
}

gfx::Color Slider::minimumTrackTintColor() const { return minTint_ ? *minTint_ : tintColor(); }
void Slider::setMinimumTrackTintColor(std::optional<gfx::Color> c) {
    minTint_ = std::move(c);
    setNeedsDisplay();
}
gfx::Color Slider::maximumTrackTintColor() const {
    return maxTint_ ? *maxTint_ : gfx::Color::srgb255(120, 120, 128, 0.2);
}
void Slider::setMaximumTrackTintColor(std::optional<gfx::Color> c) {
    maxTint_ = std::move(c);
    setNeedsDisplay();
}
gfx::Color Slider::thumbTintColor() const { return thumbTint_ ? *thumbTint_ : gfx::Color::whiteColor(); }
void Slider::setThumbTintColor(std::optional<gfx::Color> c) {
    thumbTint_ = std::move(c);
    setNeedsDisplay();
}

void Slider::tintColorDidChange() {
    Control::tintColorDidChange();
    setNeedsDisplay();
}

gfx::Size Slider::sizeThatFits(gfx::Size size) const {
    return {size.width > 0 && size.width < 1e6 ? size.width : bounds().width(), kHeight};
}

gfx::Rect Slider::trackRect() const {
    const gfx::Rect b = bounds();
    return gfx::Rect(b.x(), b.y() + (b.height() - kTrackHeight) / 2, b.width(), kTrackHeight);
}

gfx::Rect Slider::thumbRect() const {
    const gfx::Rect b = bounds();
    const double span = std::max(0.0, b.width() - kThumbSide);
    const double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    const double cx = b.x() + kThumbSide / 2 + span * f;
    return gfx::Rect(cx - kThumbSide / 2, b.y() + (b.height() - kThumbSide) / 2, kThumbSide, kThumbSide);
}

double Slider::valueForThumbCenter(double x) const {
    const gfx::Rect b = bounds();
    const double span = b.width() - kThumbSide;
    if (!(span > 0) || !(max_ > min_)) return min_;
    const double f = std::clamp((x - b.x() - kThumbSide / 2) / span, 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

void Slider::drawRect(gfx::BitmapContext& ctx, const gfx::Rect&) {
    const gfx::Rect track = trackRect();
    const gfx::Rect thumb = thumbRect();
    const double split = thumb.midX();
    ctx.save();
    ctx.clip(gfx::Path::roundedRect(track, kTrackHeight / 2));
    ctx.setFillColor(minimumTrackTintColor());
    ctx.fillRect(gfx::Rect(track.x(), track.y(), std::max(0.0, split - track.x()), track.height()));
    ctx.setFillColor(maximumTrackTintColor());
    ctx.fillRect(gfx::Rect(split, track.y(), std::max(0.0, track.maxX() - split), track.height()));
    ctx.restore();

    ctx.save();
    ctx.setShadow({0, 0}, 4, gfx::Color::black().withAlpha(0.25));
    ctx.setFillColor(thumbTintColor());
    ctx.fillEllipse(thumb);
    ctx.restore();
}

bool Slider::beginTracking(const Touch& touch, const Event*) {
    const gfx::Point p = touch.locationInView(this);
    const gfx::Rect grab = thumbRect().insetBy(-kThumbTouchSlop, -kThumbTouchSlop);
    dragging_ = grab.contains(p);
    changedWhileDragging_ = false;
    grabOffset_ = dragging_ ? p.x - thumbRect().midX() : 0;
    return dragging_;
}

bool Slider::continueTracking(const Touch& touch, const Event* event) {
    if (!dragging_) return false;
    const double before = value_;
    setValue(valueForThumbCenter(touch.locationInView(this).x - grabOffset_));
    if (value_ != before) {
        changedWhileDragging_ = true;
        if (continuous_) sendActions(ControlEvents::ValueChanged, event);
    }
    return true;
}

void Slider::endTracking(const Touch* touch, const Event* event) {
    if (dragging_ && touch) continueTracking(*touch, event);
    if (dragging_ && !continuous_ && changedWhileDragging_) sendActions(ControlEvents::ValueChanged, event);
    dragging_ = false;
}

}  // namespace ui
