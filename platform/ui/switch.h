#pragma once
// ui::Switch: an on/off control of the classic fixed size, 51 x 31 points (its intrinsic size and
// the size that fits; the track is drawn at that size at the top-left of its bounds whatever the
// frame says).
//
// A tap (touch up inside) flips it, animated, and sends ValueChanged (with PrimaryActionTriggered);
// setOn() from code sends nothing. The track is onTintColor when on (a green by default) and a light
// translucent grey when off; the thumb is a round white knob (thumbTintColor) with a soft shadow.
// The animation moves the knob over kToggleDuration on base::Clock; the model value changes at once.

#include <optional>

#include "platform/gfx/color.h"
#include "platform/ui/control.h"

namespace ui {

class Switch : public Control {
public:
    static constexpr double kWidth = 51, kHeight = 31;
    static constexpr double kToggleDuration = 0.25;

    Switch();
    ~Switch() override;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);

    // nullopt: the default green (sRGB 52, 199, 89).
    gfx::Color onTintColor() const;
    void setOnTintColor(std::optional<gfx::Color> color);
    // nullopt: white.
    gfx::Color thumbTintColor() const;
    void setThumbTintColor(std::optional<gfx::Color> color);

    gfx::Size sizeThatFits(gfx::Size size) const override { return {kWidth, kHeight}; }
    gfx::Size intrinsicContentSize() const override { return {kWidth, kHeight}; }

    // The knob's centre x in bounds space as it is drawn now (moves while the animation runs).
    double thumbCenterX() const;

protected:
    ControlEvents eventsForTouchUpInside() const override;
    void endTracking(const Touch* touch, const Event* event) override;
    void traitCollectionDidChange(const TraitCollection& previous) override;

private:
    void updateLook();

    bool on_ = false;
    std::optional<gfx::Color> onTint_;
    std::optional<gfx::Color> thumbTint_;
    LayerPtr track_;
    LayerPtr thumb_;
};

}  // namespace ui
