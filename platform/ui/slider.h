#pragma once
// ui::Slider: the platform's horizontal slider. A thin track across the bounds (filled with the
// minimum-track colour up to the value, the maximum-track colour after it) and a round thumb
// (kThumbSide points) whose centre moves from thumbSide / 2 to width - thumbSide / 2 as the value
// goes from the minimum to the maximum.
//
// Dragging: a touch that lands on the thumb (within kThumbTouchSlop points of it) grabs it and moves
// it with the finger along x (in the slider's own space, so a slider turned by a transform follows
// the finger along its own axis), keeping the offset where it was grabbed; the value changes
// continuously and ValueChanged is sent at each change (or once when the finger lifts, when
// continuous is off). Touches elsewhere do nothing but the control's touch events. setValue() from
// code sends nothing.

#include <optional>

#include "platform/gfx/color.h"
#include "platform/ui/control.h"

namespace ui {

class Slider : public Control {
public:
    static constexpr double kThumbSide = 28;
    static constexpr double kTrackHeight = 4;
    static constexpr double kHeight = 31;
    static constexpr double kThumbTouchSlop = 10;

    Slider();
    ~Slider() override;

    double value() const { return value_; }
    // Clamped to [minimumValue, maximumValue].
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    // Setting a bound moves the other one when they would cross, and clamps the value.
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    // nullopt: the tint colour (minimum track), a light grey (maximum track), white (thumb).
    gfx::Color minimumTrackTintColor() const;
    void setMinimumTrackTintColor(std::optional<gfx::Color> c);
    gfx::Color maximumTrackTintColor() const;
    void setMaximumTrackTintColor(std::optional<gfx::Color> c);
    gfx::Color thumbTintColor() const;
    void setThumbTintColor(std::optional<gfx::Color> c);

    // Where the track and the thumb are drawn (bounds space).
    gfx::Rect trackRect() const;
    gfx::Rect thumbRect() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override { return {NoIntrinsicMetric, kHeight}; }

protected:
    void initView() override;
    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;
    void tintColorDidChange() override;
    bool beginTracking(const Touch& touch, const Event* event) override;
    bool continueTracking(const Touch& touch, const Event* event) override;
    void endTracking(const Touch* touch, const Event* event) override;

private:
    double valueForThumbCenter(double x) const;

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    bool dragging_ = false;
    bool changedWhileDragging_ = false;
    double grabOffset_ = 0;
    std::optional<gfx::Color> minTint_, maxTint_, thumbTint_;
};

}  // namespace ui
