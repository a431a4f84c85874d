#pragma once
// ui::ActivityIndicator: an indefinite-progress spinner.
//
// Styles. Arc (the default) is a three-quarter circle of `radius` (0: the largest that fits the
// bounds) stroked `lineWidth` wide with round ends in `color`, turning clockwise once per
// kArcPeriod seconds. Medium and Large are the platform's activity indicators: eight rounded
// spokes fading round the circle, stepping an eighth of a turn at a time, once round per
// kSpokePeriod seconds, 20 and 37 points across.
//
// The spinner turns in the middle of its bounds on base::Clock (a layer animation, so a manual clock
// drives it in tests). startAnimating() shows it and starts the turn from its current angle 0;
// stopAnimating() stops it and, with hidesWhenStopped (the default), hides it. A new indicator
// is stopped (and so hidden).

#include <optional>

#include "platform/gfx/color.h"
#include "platform/ui/view.h"

namespace ui {

// Numbered as the platform numbers its medium and large styles.
enum class ActivityIndicatorStyle { Arc = -1, Medium = 100, Large = 101 };

class ActivityIndicator : public View {
public:
    static constexpr double kArcPeriod = 1.0;
    static constexpr double kSpokePeriod = 1.0;
    static constexpr double kArcSweep = 1.5 * 3.14159265358979323846;   // three quarters of a turn

    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::Arc);
    ~ActivityIndicator() override;

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);

    // nullopt: the tint colour for Arc, a mid grey for Medium and Large.
    gfx::Color color() const;
    void setColor(std::optional<gfx::Color> color);
    // Arc only: the stroke width (default 2) and the radius of the stroke's middle line (0: fit).
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    double radius() const { return radius_; }
    void setRadius(double radius);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // The angle (radians, clockwise on screen) the spinner is drawn at now; 0 when stopped.
    double rotationAngle() const;

    // Arc: the circle with its stroke; Medium 20 x 20, Large 37 x 37.
    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override { return intrinsicContentSize(); }

protected:
    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    void rebuild();
    double effectiveRadius() const;

    ActivityIndicatorStyle style_;
    std::optional<gfx::Color> color_;
    double lineWidth_ = 2;
    double radius_ = 0;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double startTime_ = 0;
    LayerPtr spinner_;   // the turning layer
};

}  // namespace ui
