#include "platform/ui/switch.h"

#include <algorithm>
#include <cmath>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animation_base.h"

namespace ui {

namespace {

constexpr double kThumbInset = 2;
constexpr double kThumbSide = Switch::kHeight - 2 * kThumbInset;
constexpr const char* kThumbAnimationKey = "switch.thumb";

double restingCenterX(bool on) {
    return on ? Switch::kWidth - kThumbInset - kThumbSide / 2 : kThumbInset + kThumbSide / 2;
}

// Moves a layer's position.x from `from` to its model value over `duration` (ease in and out),
// then holds the model value.
class ThumbSlide : public Animation {
public:
    ThumbSlide(double start, double duration, double from, double to)
        : start_(start), duration_(duration), from_(from), to_(to) {}
    void apply(Layer& presentation, double now) const override {
        double t = duration_ > 0 ? (now - start_) / duration_ : 1;
        t = std::clamp(t, 0.0, 1.0);
        const double e = t * t * (3 - 2 * t);
        gfx::Point p = presentation.position();
        p.x = from_ + (to_ - from_) * e;
        presentation.setPosition(p);
    }

private:
    double start_, duration_, from_, to_;
};

}  // namespace

Switch::Switch() {
    track_ = Layer::make();
    track_->setFrame({0, 0, kWidth, kHeight});
    track_->setCornerRadius(kHeight / 2);
    thumb_ = Layer::make();
    thumb_->setBounds({0, 0, kThumbSide, kThumbSide});
    thumb_->setPosition({restingCenterX(false), kHeight / 2});
    thumb_->setCornerRadius(kThumbSide / 2);
    thumb_->setShadowColor(gfx::Color::black());
    thumb_->setShadowOpacity(0.2);
    thumb_->setShadowRadius(4);
    thumb_->setShadowOffset({0, 2});
    layer()->addSublayer(track_);
    layer()->addSublayer(thumb_);
    updateLook();
}

Switch::~Switch() = default;

gfx::Color Switch::onTintColor() const { return onTint_ ? *onTint_ : gfx::Color::srgb255(52, 199, 89); }

void Switch::setOnTintColor(std::optional<gfx::Color> color) {
    onTint_ = std::move(color);
    updateLook();
}

gfx::Color Switch::thumbTintColor() const { return thumbTint_ ? *thumbTint_ : gfx::Color::whiteColor(); }

void Switch::setThumbTintColor(std::optional<gfx::Color> color) {
    thumbTint_ = std::move(color);
    updateLook();
}

void Switch::traitCollectionDidChange(const TraitCollection& previous) {
    Control::traitCollectionDidChange(previous);
    updateLook();
}

void Switch::updateLook() {
    const bool dark = traitCollection().isDark();
    track_->setBackgroundColor(on_ ? onTintColor() : gfx::Color::srgb255(120, 120, 128, dark ? 0.32 : 0.16));
    thumb_->setBackgroundColor(thumbTintColor());
}

void Switch::setOn(bool on, bool animated) {
    if (on == on_) return;
    const double from = thumbCenterX();
    on_ = on;
    const double to = restingCenterX(on);
    thumb_->setPosition({to, kHeight / 2});
    thumb_->removeAnimation(kThumbAnimationKey);
    if (animated) {
        auto slide = std::make_shared<ThumbSlide>(base::Clock::now(), kToggleDuration, from, to);
        thumb_->addAnimation(slide, kThumbAnimationKey);
        // Take the finished animation off (it only holds the model value by then).
        std::weak_ptr<Layer> weak = thumb_;
        base::DispatchQueue::main().asyncAfter(kToggleDuration, [weak, slide] {
            auto layer = weak.lock();
            if (layer && layer->animation(kThumbAnimationKey) == slide) layer->removeAnimation(kThumbAnimationKey);
        });
    }
    updateLook();
}

double Switch::thumbCenterX() const {
    if (!thumb_->hasAnimations()) return thumb_->position().x;
    return thumb_->presentationLayer()->position().x;
}

ControlEvents Switch::eventsForTouchUpInside() const {
    return ControlEvents::TouchUpInside | ControlEvents::ValueChanged | ControlEvents::PrimaryActionTriggered;
}

void Switch::endTracking(const Touch* touch, const Event* event) {
    Control::endTracking(touch, event);
    if (isTouchInside() && isEnabled()) setOn(!on_, true);
}

}  // namespace ui
