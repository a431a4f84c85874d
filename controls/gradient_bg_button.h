#pragma once
// GradientBgButton: a button on the accent gradient with its icon above its title (the Next, Save
// and Done buttons of the editors). Hosts create it at its size (typically 34 x 28 with a corner
// radius of half the height), set a normal image, iconSize and a touch-up-inside target.
//
// Layout: with a title the icon touches the top edge and the title the bottom edge (alignCenter
// puts them 10 points above and below the middle instead); without a title the icon is centred;
// without an icon (or with onlyText) the title fills the button.

#include <memory>

#include "platform/gfx/geometry.h"
#include "platform/ui/button.h"
#include "platform/ui/layer.h"

namespace vl {

class GradientBgButton : public ui::Button {
public:
    GradientBgButton() : ui::Button(ui::ButtonType::Custom) {}

    // The accent gradient, added as the button layer's last sublayer when first asked for.
    const std::shared_ptr<ui::GradientLayer>& gradientLayer();

    // Taken as 20 x 20 when its width is 0 or less at layout.
    gfx::Size iconSize() const { return iconSize_; }
    void setIconSize(gfx::Size size);
    bool onlyText() const { return onlyText_; }
    void setOnlyText(bool onlyText);
    bool alignCenter() const { return alignCenter_; }
    void setAlignCenter(bool alignCenter);

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::GradientLayer> gradientLayer_;
    gfx::Size iconSize_;
    bool onlyText_ = false;
    bool alignCenter_ = false;
};

}  // namespace vl
