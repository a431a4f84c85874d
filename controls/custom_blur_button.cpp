#include "controls/custom_blur_button.h"

#include "app/shell/control_colors.h"
#include "platform/ui/make.h"

namespace vl {

void CustomBlurButton::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();

    contentView_ = ui::make<ui::View>(b);
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);
    bgBlurView_ = ui::make<ui::VisualEffectView>(b, ui::BlurStyle::SystemThinMaterialDark);
    contentView_->addSubview(bgBlurView_);
    gradientLayer_ = makeAccentGradientLayer();
    gradientLayer_->setHidden(true);
    contentView_->layer()->addSublayer(gradientLayer_);

    customButton_ = ui::make<PIconButton>(b);
    customButton_->setTitleColor(normalTextColor_, ui::ControlState::Normal);
    customButton_->setTitleColor(selectedTextColor_, ui::ControlState::Selected);
    customButton_->titleLabel()->setFont(font_);
    addSubview(customButton_);

    auto weak = weakSelf<CustomBlurButton>();
    customButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->setAlpha(0.75);
        },
        ui::ControlEvents::TouchDown);
    // A touch that the system takes away must not leave the button dimmed either.
    customButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->setAlpha(1);
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    customButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            auto self = weak.lock();  // keeps the button alive while its block runs
            if (!self) return;
            self->customButton_->setEnabled(false);
            self->setAlpha(1);
            if (auto block = self->clickBlock) block(*self);
            self->customButton_->setEnabled(self->enabled_);
        },
        ui::ControlEvents::TouchUpInside);
}

void CustomBlurButton::setupViews() {
    if (!contentView_) return;
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    contentView_->setFrame(b);
    contentView_->layer()->setCornerRadius(h / 2);
    bgBlurView_->setFrame({0, 0, w, h});
    gradientLayer_->setFrame({0, 0, w, h});
    customButton_->setFrame(b);
    if (icon_) {
        gfx::Size s = iconSize_;
        if (s.width <= 0) s = icon_->size();
        customButton_->setPaddingInsets({(h - s.height) / 2, (w - s.width) / 2, (h - s.height) / 2, (w - s.width) / 2});
    } else {
        customButton_->setPaddingInsets({});
    }
}

void CustomBlurButton::setIcon(gfx::ImagePtr icon) {
    icon_ = std::move(icon);
    customButton_->setImage(icon_, ui::ControlState::Normal);
    customButton_->setImage(icon_, ui::ControlState::Disabled);
    setupViews();
}

std::string CustomBlurButton::title() const {
    return customButton_->title(ui::ControlState::Normal).value_or(std::string());
}

void CustomBlurButton::setTitle(const std::string& title) { customButton_->setTitle(title, ui::ControlState::Normal); }

void CustomBlurButton::setSelected(bool selected) {
    selected_ = selected;
    if (icon_) {
        customButton_->setImage(selected ? selectedIcon_ : icon_, ui::ControlState::Normal);
    } else {
        gradientLayer_->setHidden(!selected);
        bgBlurView_->setHidden(selected);
        customButton_->setSelected(selected);
    }
}

void CustomBlurButton::setFont(const gfx::Font& font) {
    font_ = font;
    customButton_->titleLabel()->setFont(font);
    customButton_->setNeedsLayout();
}

void CustomBlurButton::setNormalTextColor(const gfx::Color& color) {
    normalTextColor_ = color;
    customButton_->setTitleColor(color, ui::ControlState::Normal);
}

void CustomBlurButton::setSelectedTextColor(const gfx::Color& color) {
    selectedTextColor_ = color;
    customButton_->setTitleColor(color, ui::ControlState::Selected);
}

void CustomBlurButton::setIconSize(gfx::Size size) {
    iconSize_ = size;
    setNeedsLayout();
}

void CustomBlurButton::setEnabled(bool enabled) {
    enabled_ = enabled;
    setUserInteractionEnabled(enabled);
    setMultipleTouchEnabled(enabled);
    customButton_->setEnabled(enabled);
}

}  // namespace vl
