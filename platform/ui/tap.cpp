#include "platform/ui/tap.h"

#include <algorithm>

#include "platform/base/dispatch.h"

namespace ui {

namespace {

std::size_t fingersDown(const TouchSet& touches) {
    return static_cast<std::size_t>(std::count_if(touches.begin(), touches.end(), [](const TouchPtr& t) {
        return t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled;
    }));
}

}  // namespace

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    ++timerGeneration_;   // the next tap came in time
    for (const auto& t : touches) starts_.push_back({t.get(), t->windowLocation()});
    const std::size_t n = fingersDown(trackedTouches());
    mostDown_ = std::max(mostDown_, n);
    if (n > static_cast<std::size_t>(touchesRequired_)) return setState(State::Failed);
    if (taps_ > 0) {
        for (const auto& t : touches) {
            if (gfx::distance(t->windowLocation(), firstTap_) > kMaximumTapDistance) return setState(State::Failed);
        }
    }
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    for (const auto& t : touches) {
        for (const auto& [touch, start] : starts_) {
            if (touch == t.get() && gfx::distance(t->windowLocation(), start) > kAllowableMovement) {
                return setState(State::Failed);
            }
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    if (fingersDown(trackedTouches()) > 0) return;
    if (mostDown_ != static_cast<std::size_t>(touchesRequired_)) return setState(State::Failed);
    if (++taps_ == 1) firstTap_ = centroidInWindow();
    mostDown_ = 0;
    starts_.clear();
    if (taps_ >= tapsRequired_) return setState(State::Ended);
    startIntervalTimer();
}

void TapGestureRecognizer::startIntervalTimer() {
    const std::uint64_t generation = ++timerGeneration_;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    base::DispatchQueue::main().asyncAfter(kMaximumTapInterval, [weak, generation] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self || self->timerGeneration_ != generation || self->requestedState() != State::Possible) return;
        self->setState(State::Failed);
    });
}

void TapGestureRecognizer::reset() {
    taps_ = 0;
    mostDown_ = 0;
    starts_.clear();
    ++timerGeneration_;
}

}  // namespace ui
