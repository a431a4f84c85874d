#include "controls/gradient_text_button.h"

#include "app/shell/control_colors.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

const std::shared_ptr<ui::GradientLayer>& GradientTextButton::gradientLayer() {
    if (!gradientLayer_) {
        gradientLayer_ = makeAccentGradientLayer();
        layer()->addSublayer(gradientLayer_);
    }
    return gradientLayer_;
}

void GradientTextButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const gfx::Rect b = bounds();
    ui::Label& label = *titleLabel();
    const gfx::Size fit = label.sizeThatFits(b.size);
    const double y = (b.height() - fit.height) / 2;
    switch (effectiveContentHorizontalAlignment()) {
        case ui::ContentHorizontalAlignment::Center:
            label.setFrame({(b.width() - fit.width) / 2, y, fit.width, fit.height});
            break;
        case ui::ContentHorizontalAlignment::Left:
            label.setFrame({0, y, fit.width, fit.height});
            break;
        case ui::ContentHorizontalAlignment::Right:
            label.setFrame({b.width() - fit.width, y, fit.width, fit.height});
            break;
        default:
            label.setFrame({label.frame().x(), label.frame().y(), fit.width, fit.height});
            break;
    }

    const auto& gradient = gradientLayer();
    gradient->setFrame(label.frame());
    if (!maskLabel_) maskLabel_ = ui::make<ui::Label>();
    maskLabel_->setAttributedText(label.attributedText());
    maskLabel_->setFont(label.font());
    maskLabel_->setTextColor(gfx::Color::black());
    maskLabel_->setTextAlignment(label.textAlignment());
    maskLabel_->setNumberOfLines(label.numberOfLines());
    maskLabel_->setLineBreakMode(label.lineBreakMode());
    maskLabel_->setFrame({0, 0, fit.width, fit.height});
    maskLabel_->setContentScaleFactor(ui::Screen::main().scale());
    gradient->setMask(maskLabel_->layer());
    label.setHidden(true);
}

}  // namespace vl
