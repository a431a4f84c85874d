#include "platform/ui/pinch.h"

#include <cmath>

#include "platform/base/clock.h"

namespace ui {

namespace {

constexpr double kVelocityWindow = 0.1;

bool isDown(const TouchPtr& t) { return t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled; }

std::size_t fingersDown(const TouchSet& touches) {
    std::size_t n = 0;
    for (const auto& t : touches) n += isDown(t) ? 1 : 0;
    return n;
}

}  // namespace

bool PinchGestureRecognizer::measure() {
    const TouchPtr* a = nullptr;
    const TouchPtr* b = nullptr;
    for (const auto& t : trackedTouches()) {
        if (!isDown(t)) continue;
        if (!a) {
            a = &t;
        } else if (!b) {
            b = &t;
        }
    }
    if (!a || !b) return false;
    span_ = gfx::distance((*a)->windowLocation(), (*b)->windowLocation());
    if (reference_ <= 0 && span_ >= kMinimumSpan) {
        reference_ = span_ / pendingScale_;
        start_ = span_;
        pendingScale_ = 1;
    }
    return true;
}

void PinchGestureRecognizer::sample(double time) {
    samples_.push_back({time, span_});
    std::size_t firstKept = 0;
    while (firstKept + 1 < samples_.size() && samples_[firstKept + 1].time <= time - kVelocityWindow) ++firstKept;
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(firstKept));
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    for (const auto& t : touches) {
        if (fingersDown(trackedTouches()) > 2) ignoreTouch(t);
    }
    if (requestedState() != State::Possible || reference_ > 0) return;
    if (measure()) {
        start_ = span_;
        samples_.clear();
        sample(base::Clock::now());
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    if (!measure()) return;
    sample(base::Clock::now());
    if (requestedState() == State::Possible) {
        if (reference_ > 0 && std::fabs(span_ - start_) >= kHysteresis) setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    if (fingersDown(trackedTouches()) >= 2) return;
    setState(requestedState() == State::Possible ? State::Failed : State::Ended);
}

void PinchGestureRecognizer::reset() {
    span_ = start_ = reference_ = 0;
    pendingScale_ = 1;
    samples_.clear();
}

double PinchGestureRecognizer::scale() const {
    if (reference_ > 0) return span_ / reference_;
    return pendingScale_;
}

void PinchGestureRecognizer::setScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return;
    if (reference_ > 0 && span_ > 0) {
        reference_ = span_ / scale;
    } else {
        pendingScale_ = scale;
    }
}

double PinchGestureRecognizer::velocity() const {
    if (samples_.size() < 2 || !(reference_ > 0)) return 0;
    const Sample& a = samples_.front();
    const Sample& b = samples_.back();
    const double dt = b.time - a.time;
    if (!(dt > 0)) return 0;
    return (b.span - a.span) / reference_ / dt;
}

}  // namespace ui
