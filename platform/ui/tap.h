#pragma once
// The tap: a discrete gesture, recognised when the required number of fingers have touched down
// together and lifted, the required number of times.
//
//   - Each finger may wander up to allowableMovement (10 pt, in window points) from where it
//     landed; further, and the tap fails.
//   - More fingers than required at once fail it; fewer (all lifted before the required number
//     were down together) fail it too.
//   - For several taps, each next tap must land within maximumTapInterval (0.35 s on base::Clock)
//     of the previous lift, within 45 pt of the first tap; otherwise the tap fails at that time.
//     So a single-tap recogniser that requires a double-tap recogniser to fail fires 0.35 s
//     after the lift, when the double tap has failed.
//   - How long a finger rests before lifting does not matter (a long press and a tap on one view
//     are told apart by the long press recognising first and failing the tap).
// locationInView() is the centroid of the last tap's fingers.

#include "platform/ui/gesture.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10.0;
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kMaximumTapDistance = 45.0;

    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    void startIntervalTimer();

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;                    // taps completed in this sequence
    std::size_t mostDown_ = 0;        // fingers down together during the current tap
    std::vector<std::pair<const Touch*, gfx::Point>> starts_;   // landing points of the current tap
    gfx::Point firstTap_;
    std::uint64_t timerGeneration_ = 0;
};

}  // namespace ui
