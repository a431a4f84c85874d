#include "platform/ui/long_press.h"

#include "platform/base/dispatch.h"

namespace ui {

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    if (requestedState() != State::Possible) return;
    for (const auto& t : touches) starts_.push_back({t.get(), t->windowLocation()});
    const auto n = trackedTouches().size();
    if (n > static_cast<std::size_t>(touchesRequired_)) {
        ++timerGeneration_;
        return setState(State::Failed);
    }
    if (n < static_cast<std::size_t>(touchesRequired_)) return;
    const std::uint64_t generation = ++timerGeneration_;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    base::DispatchQueue::main().asyncAfter(minimumPressDuration_, [weak, generation] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self || self->timerGeneration_ != generation || self->requestedState() != State::Possible) return;
        self->setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    if (requestedState() == State::Began || requestedState() == State::Changed) return setState(State::Changed);
    for (const auto& t : touches) {
        for (const auto& [touch, start] : starts_) {
            if (touch == t.get() && gfx::distance(t->windowLocation(), start) > allowableMovement_) {
                ++timerGeneration_;
                return setState(State::Failed);
            }
        }
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    ++timerGeneration_;
    setState(requestedState() == State::Possible ? State::Failed : State::Ended);
}

void LongPressGestureRecognizer::reset() {
    starts_.clear();
    ++timerGeneration_;
}

}  // namespace ui
