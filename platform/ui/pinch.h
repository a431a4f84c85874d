#pragma once
// The pinch: a continuous gesture of two fingers moving apart or together.
//
// scale() is the fingers' span divided by a reference span: the span when the second finger
// landed, until setScale() moves the reference (setScale(1) makes the current span the reference,
// so a handler that multiplies each step's scale into a transform and then calls setScale(1) ends
// with the product of the whole pinch, exactly the final span over the starting one). A pair
// that lands closer than kMinimumSpan (the desktop's mirrored finger lands on the press point)
// takes as reference the span at which they first reach kMinimumSpan apart.
//
// It begins once the span has changed by kHysteresis (5 pt) from the reference, changes at every
// move, and ends when a finger lifts (failing instead when that happens before it began). Fingers
// beyond two are ignored. locationInView() is the midpoint of the two. velocity() is the rate of
// change of the scale, per second, over the last 0.1 s.

#include <vector>

#include "platform/ui/gesture.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 5.0;
    static constexpr double kMinimumSpan = 10.0;

    using GestureRecognizer::GestureRecognizer;

    double scale() const;
    // Takes effect from the current span on; values that are not positive are refused.
    void setScale(double scale);
    double velocity() const;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    struct Sample {
        double time;
        double span;
    };

    bool measure();   // updates span_ from the two fingers; false unless two are down
    void sample(double time);

    double span_ = 0;        // the latest span of two fingers
    double start_ = 0;       // the span the hysteresis is measured from
    double reference_ = 0;   // the span at which the scale is 1 (0: not yet known)
    double pendingScale_ = 1;
    std::vector<Sample> samples_;
};

}  // namespace ui
