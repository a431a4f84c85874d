#pragma once
// Colour gradients for axial and radial fills (see BitmapContext::drawLinearGradient and
// drawRadialGradient).

#include <vector>

#include "platform/gfx/color.h"

namespace gfx {

// Options of a gradient draw (bit values as the platform numbers them). Without them nothing is
// painted before the start (t < 0) or after the end (t > 1) of the gradient.
enum GradientDrawingOptions : unsigned {
    GradientDrawsBeforeStartLocation = 1,
    GradientDrawsAfterEndLocation = 2,
};

// Colour stops at locations 0..1. Colours may be in any space; they are converted to the space of
// the context that draws the gradient and interpolated there (components not premultiplied).
class Gradient {
public:
    struct Stop {
        double location = 0;
        Color color;
    };

    Gradient() = default;
    // Locations beside the colours; with no locations the colours are spread evenly from 0 to 1.
    // Extra colours or locations are ignored; locations are clamped to 0..1 and sorted.
    Gradient(std::vector<Color> colors, std::vector<double> locations = {});
    explicit Gradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return stops_; }
    bool isEmpty() const { return stops_.empty(); }

private:
    void normalise();
    std::vector<Stop> stops_;
};

}  // namespace gfx
