#include "platform/ui/spinner.h"

#include <algorithm>
#include <cmath>

#include "platform/base/clock.h"
#include "platform/gfx/path.h"
#include "platform/ui/animation_base.h"

namespace ui {

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr int kSpokes = 8;
constexpr const char* kSpinKey = "spinner.turn";

double sideFor(ActivityIndicatorStyle style) { return style == ActivityIndicatorStyle::Large ? 37 : 20; }

// The angle of a turn that started at `start`, one turn per `period`, in `steps` steps per turn
// (0: smoothly), at `now`.
double turnAngle(double start, double now, double period, int steps) {
    if (!(period > 0)) return 0;
    double turns = (now - start) / period;
    turns -= std::floor(turns);
    if (steps > 0) turns = std::floor(turns * steps + 1e-9) / steps;
    return turns * kTwoPi;
}

class Spin : public Animation {
public:
    Spin(double start, double period, int steps) : start_(start), period_(period), steps_(steps) {}
    void apply(Layer& presentation, double now) const override {
        presentation.setAffineTransform(gfx::AffineTransform::rotation(turnAngle(start_, now, period_, steps_)));
    }

private:
    double start_, period_;
    int steps_;
};

}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
    rebuild();
}

ActivityIndicator::~ActivityIndicator() = default;

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    if (style == style_) return;
    style_ = style;
    rebuild();
}

gfx::Color ActivityIndicator::color() const {
    if (color_) return *color_;
    return style_ == ActivityIndicatorStyle::Arc ? tintColor() : gfx::Color::white(0.56);
}

void ActivityIndicator::setColor(std::optional<gfx::Color> color) {
    color_ = std::move(color);
    rebuild();
}

void ActivityIndicator::setLineWidth(double width) {
    if (!std::isfinite(width) || width < 0) return;
    lineWidth_ = width;
    rebuild();
}

void ActivityIndicator::setRadius(double radius) {
    if (!std::isfinite(radius) || radius < 0) return;
    radius_ = radius;
    rebuild();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_) setHidden(hides);
}

void ActivityIndicator::tintColorDidChange() {
    View::tintColorDidChange();
    if (!color_) rebuild();
}

double ActivityIndicator::effectiveRadius() const {
    if (radius_ > 0) return radius_;
    const gfx::Rect b = bounds();
    return std::max(0.0, std::min(b.width(), b.height()) / 2 - lineWidth_ / 2);
}

gfx::Size ActivityIndicator::intrinsicContentSize() const {
    if (style_ != ActivityIndicatorStyle::Arc) {
        const double s = sideFor(style_);
        return {s, s};
    }
    if (radius_ > 0) {
        const double s = 2 * radius_ + lineWidth_;
        return {s, s};
    }
    return {NoIntrinsicMetric, NoIntrinsicMetric};
}

void ActivityIndicator::rebuild() {
    if (spinner_) spinner_->removeFromSuperlayer();
    const gfx::Color c = color();
    if (style_ == ActivityIndicatorStyle::Arc) {
        auto shape = ShapeLayer::make();
        const double r = effectiveRadius();
        const double side = 2 * r + lineWidth_;
        shape->setBounds({0, 0, side, side});
        gfx::Path arc;
        arc.addArc({side / 2, side / 2}, r, -M_PI / 2, -M_PI / 2 + kArcSweep, true);
        shape->setPath(arc);
        shape->setFillColor(std::nullopt);
        shape->setStrokeColor(c);
        shape->setLineWidth(lineWidth_);
        shape->setLineCap(gfx::LineCap::Round);
        spinner_ = shape;
    } else {
        const double side = sideFor(style_);
        auto layer = Layer::make();
        layer->setBounds({0, 0, side, side});
        // Eight spokes, the one at 12 o'clock strongest, fading clockwise behind the turn.
        layer->drawBlock = [side, c](gfx::BitmapContext& ctx) {
            const double width = side * 0.09, inner = side * 0.24, outer = side * 0.48;
            ctx.save();
            ctx.setLineWidth(width);
            ctx.setLineCap(gfx::LineCap::Round);
            for (int i = 0; i < kSpokes; ++i) {
                const double angle = -M_PI / 2 - i * kTwoPi / kSpokes;
                const double dx = std::cos(angle), dy = std::sin(angle);
                ctx.setStrokeColor(c.withAlpha(c.alpha() * (1.0 - 0.85 * i / (kSpokes - 1))));
                ctx.strokeLine({side / 2 + dx * inner, side / 2 + dy * inner},
                               {side / 2 + dx * outer, side / 2 + dy * outer});
            }
            ctx.restore();
        };
        spinner_ = layer;
    }
    layer()->addSublayer(spinner_);
    const gfx::Rect b = bounds();
    spinner_->setPosition({b.midX(), b.midY()});
    if (animating_) {
        const bool arc = style_ == ActivityIndicatorStyle::Arc;
        spinner_->addAnimation(std::make_shared<Spin>(startTime_, arc ? kArcPeriod : kSpokePeriod, arc ? 0 : kSpokes),
                               kSpinKey);
    }
}

void ActivityIndicator::layoutSubviews() {
    View::layoutSubviews();
    if (style_ == ActivityIndicatorStyle::Arc && radius_ <= 0) {
        rebuild();   // the fitted radius follows the bounds
        return;
    }
    const gfx::Rect b = bounds();
    spinner_->setPosition({b.midX(), b.midY()});
}

void ActivityIndicator::startAnimating() {
    setHidden(false);
    if (animating_) return;
    animating_ = true;
    startTime_ = base::Clock::now();
    rebuild();
}

void ActivityIndicator::stopAnimating() {
    if (animating_) {
        animating_ = false;
        spinner_->removeAnimation(kSpinKey);
    }
    if (hidesWhenStopped_) setHidden(true);
}

double ActivityIndicator::rotationAngle() const {
    if (!animating_) return 0;
    const bool arc = style_ == ActivityIndicatorStyle::Arc;
    return turnAngle(startTime_, base::Clock::now(), arc ? kArcPeriod : kSpokePeriod, arc ? 0 : kSpokes);
}

}  // namespace ui
