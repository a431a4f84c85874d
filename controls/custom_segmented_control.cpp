#include "controls/custom_segmented_control.h"

#include <cstdlib>

#include "app/shell/control_colors.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

// k + 0.5 in single precision, as the mark's position has always been computed.
double half(std::int64_t k) { return double(float(k) + 0.5f); }

}  // namespace

std::shared_ptr<CustomSegmentedControl> CustomSegmentedControl::initWithItems(std::vector<Item> items) {
    const double n = double(items.size());
    return ui::make<CustomSegmentedControl>(gfx::Rect{0, 0, 35 * n, 30}, std::move(items));
}

void CustomSegmentedControl::initView() {
    ui::View::initView();
    enabled_ = true;
    bgBlurView_ = ui::make<ui::VisualEffectView>(bounds(), ui::BlurStyle::SystemThinMaterialDark);
    bgBlurView_->setHidden(true);
    addSubview(bgBlurView_);
    setBackgroundColor(darkTrack());
    setClipsToBounds(true);

    selectedView_ = ui::make<ui::View>(gfx::Rect{});
    selectedView_->setBackgroundColor(accentGreen());
    addSubview(selectedView_);

    auto weak = weakSelf<CustomSegmentedControl>();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = ui::make<PIconButton>(gfx::Rect{});
        button->titleLabel()->setFont(itemFont_);
        button->setTitleColor(gfx::Color::whiteColor(), ui::ControlState::Normal);
        button->setTitleColor(gfx::Color::whiteColor(), ui::ControlState::Selected);
        if (const auto* image = std::get_if<gfx::ImagePtr>(&items_[i])) {
            button->setImage(*image, ui::ControlState::Normal);
            button->setImage(*image, ui::ControlState::Selected);
            button->setContentMode(ui::ContentMode::ScaleAspectFit);
            button->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
        } else {
            button->setTitle(std::get<std::string>(items_[i]), ui::ControlState::Normal);
        }
        const auto index = std::int64_t(i);
        button->addTarget(
            [weak, index](ui::Control&, const ui::Event*) {
                if (auto self = weak.lock()) self->tapSegment(index);
            },
            ui::ControlEvents::TouchUpInside);
        addSubview(button);
        itemViewArray_.push_back(button);
    }
    if (!itemViewArray_.empty()) itemViewArray_.front()->setSelected(true);
    layoutIfNeeded();
}

double CustomSegmentedControl::iconSide() const {
    const gfx::Size s = bounds().size;
    return s.width <= 34 || s.height <= 34 ? 20 : 24;
}

void CustomSegmentedControl::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!selectedView_) return;
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    const std::size_t n = items_.size();
    layer()->setCornerRadius(h / 2);
    bgBlurView_->setFrame(b);
    itemWidth_ = n < 2 ? w : w / double(n);
    itemHeight_ = h;
    const double e = iconSide();

    selectedView_->setBounds({0, 0, itemWidth_ - 8, itemHeight_ - 8});
    selectedView_->layer()->setCornerRadius((itemHeight_ - 8) / 2);
    selectedView_->setCenter({itemWidth_ * half(selectedSegmentIndex_), h / 2});

    for (std::size_t i = 0; i < itemViewArray_.size(); ++i) {
        const auto& button = itemViewArray_[i];
        button->setFrame({itemWidth_ * double(i), 0, itemWidth_, itemHeight_});
        if (std::holds_alternative<gfx::ImagePtr>(items_[i])) {
            const double v = (itemHeight_ - e) / 2, s = (itemWidth_ - e) / 2;
            button->setPaddingInsets({v, s, v, s});
        }
        bringSubviewToFront(button);
    }
}

gfx::Point CustomSegmentedControl::markCenter(std::int64_t k) const {
    const gfx::Size s = bounds().size;
    if (k < 0) return {-itemWidth_ / 2, -itemHeight_ / 2};
    if (s.width < s.height) return {s.width / 2, itemHeight_ * half(k)};
    return {itemWidth_ * half(k), s.height / 2};
}

void CustomSegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
    selectedSegmentIndex_ = index;
    for (std::size_t i = 0; i < itemViewArray_.size(); ++i) itemViewArray_[i]->setSelected(std::int64_t(i) == index);
    if (selectedView_) selectedView_->setCenter(markCenter(index));
}

void CustomSegmentedControl::setItemFont(const gfx::Font& font) {
    itemFont_ = font;
    for (const auto& button : itemViewArray_) {
        button->titleLabel()->setFont(font);
        button->setNeedsLayout();
    }
}

void CustomSegmentedControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    setUserInteractionEnabled(enabled);
    setAlpha(enabled ? 1 : 0.5);
}

void CustomSegmentedControl::tapSegment(std::int64_t a) {
    if (!enabled_ || a < 0 || a >= std::int64_t(itemViewArray_.size())) return;
    const std::int64_t b = selectedSegmentIndex_;
    if (a == b) {
        if (!allowDeselect) return;
        setSelectedSegmentIndex(-1);
        if (auto block = valueChangedBlock) block(-1);
        return;
    }
    const auto button = itemViewArray_[std::size_t(a)];
    button->setEnabled(false);
    for (std::size_t i = 0; i < itemViewArray_.size(); ++i) itemViewArray_[i]->setSelected(std::int64_t(i) == a);

    auto finish = [weak = weakSelf<CustomSegmentedControl>(), button, a](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (auto block = self->valueChangedBlock) block(a);
        self->selectedSegmentIndex_ = a;
        button->setEnabled(true);
    };
    const gfx::Point target{itemWidth_ * half(a), bounds().height() / 2};
    if (b >= 0 && std::llabs(b - a) == 1) {
        ui::animate(0.2, 0, ui::AnimationOptions::None, [&] { selectedView_->setCenter(target); }, finish);
    } else {
        selectedView_->setCenter(target);
        finish(true);
    }
}

}  // namespace vl
