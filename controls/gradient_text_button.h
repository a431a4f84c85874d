#pragma once
// GradientTextButton: a button whose title is painted with the accent gradient. The title label is
// sized to fit and placed by the horizontal content alignment (centre, left or right edge,
// vertically centred; any other alignment keeps the standard place); the gradient covers the
// title's rectangle and shows only through the title's glyphs.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"

namespace vl {

class GradientTextButton : public ui::Button {
public:
    GradientTextButton() : ui::Button(ui::ButtonType::Custom) {}

    // The accent gradient, added as the button layer's last sublayer when first asked for.
    const std::shared_ptr<ui::GradientLayer>& gradientLayer();

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::GradientLayer> gradientLayer_;
    // A copy of the title that is the gradient's mask. The title label itself stays in the button's
    // tree (hidden): a layer used as a mask would leave its view's layer tree.
    std::shared_ptr<ui::Label> maskLabel_;
};

}  // namespace vl
