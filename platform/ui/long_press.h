#pragma once
// The long press: a continuous gesture that begins when the required fingers have rested for
// minimumPressDuration (default 0.5 s, on base::Clock) without wandering more than
// allowableMovement (10 pt, window points) from where they landed; it changes as they move
// (without limit, once begun) and ends when one of them lifts. Lifting or wandering off before the
// duration fails it; more fingers than required fail it.

#include "platform/ui/gesture.h"

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds > 0 ? seconds : 0; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points > 0 ? points : 0; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10.0;
    int touchesRequired_ = 1;
    std::vector<std::pair<const Touch*, gfx::Point>> starts_;
    std::uint64_t timerGeneration_ = 0;
};

}  // namespace ui
