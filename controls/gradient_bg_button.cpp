#include "controls/gradient_bg_button.h"

#include "app/shell/control_colors.h"

namespace vl {

const std::shared_ptr<ui::GradientLayer>& GradientBgButton::gradientLayer() {
    if (!gradientLayer_) {
        gradientLayer_ = makeAccentGradientLayer();
        layer()->addSublayer(gradientLayer_);
    }
    return gradientLayer_;
}

void GradientBgButton::setIconSize(gfx::Size size) {
    iconSize_ = size;
    setNeedsLayout();
}

void GradientBgButton::setOnlyText(bool onlyText) {
    onlyText_ = onlyText;
    setNeedsLayout();
}

void GradientBgButton::setAlignCenter(bool alignCenter) {
    alignCenter_ = alignCenter;
    setNeedsLayout();
}

void GradientBgButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    gradientLayer()->setFrame({0, 0, w, h});

    if (iconSize_.width <= 0) iconSize_ = {20, 20};
    ui::ImageView& image = *imageView();
    ui::Label& label = *titleLabel();
    image.setBounds({0, 0, iconSize_.width, iconSize_.height});

    const bool hasTitle = !label.text().empty() || !label.attributedText().string().empty();
    double imageY = h / 2;
    if (hasTitle) imageY = alignCenter_ ? h / 2 - 10 : iconSize_.height / 2;
    image.setCenter({w / 2, imageY});

    label.setTextAlignment(gfx::TextAlignment::Center);
    if (image.image() && !onlyText_) {
        const double lh = label.bounds().height();
        label.setBounds({0, 0, w, lh});
        label.setCenter({w / 2, alignCenter_ ? h / 2 + 10 + lh / 2 : h - lh / 2});
    } else {
        label.setFrame({0, 0, w, h});
    }
    bringSubviewToFront(imageView());
    bringSubviewToFront(titleLabel());
}

}  // namespace vl
