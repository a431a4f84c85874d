#include "controls/p_icon_button.h"

namespace vl {

PIconButton::PIconButton() : ui::Button(ui::ButtonType::Custom) {
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
}

gfx::Size PIconButton::iconSize() const {
    if (iconSize_.width <= 1) return {20, 20};
    return iconSize_;
}

void PIconButton::setIconSize(gfx::Size size) {
    iconSize_ = size;
    setNeedsLayout();
}

void PIconButton::setPaddingInsets(const gfx::EdgeInsets& insets) {
    paddingInsets_ = insets;
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The standard layout places the image inside the padded rectangle, so uneven insets move it.
    setImageEdgeInsets(insets);
    const gfx::Size s = bounds().size;
    iconSize_ = {s.width - insets.left - insets.right, s.height - insets.top - insets.bottom};
    sizeImageView();
}

void PIconButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    sizeImageView();
}

void PIconButton::sizeImageView() {
    const gfx::Size s = iconSize();
    imageView()->setBounds({0, 0, s.width, s.height});  // keeps the centre
}

}  // namespace vl
