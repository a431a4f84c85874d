#include "app/shell/control_colors.h"

#include "platform/ui/screen.h"

namespace vl {

std::shared_ptr<ui::GradientLayer> makeAccentGradientLayer() {
    auto gradient = ui::GradientLayer::make();
    gradient->setColors({accentGreen(), accentGreenEnd()});
    gradient->setLocations({0, 1});
    gradient->setStartPoint({0, 0});
    gradient->setEndPoint({1, 1});
    gradient->setContentsScale(ui::Screen::main().scale());
    return gradient;
}

}  // namespace vl
