#pragma once
// CustomBlurButton: a round-ended button on the thin dark blur, showing an icon (with an optional
// selected icon) or a title (on the accent gradient while selected), with a click block. The back,
// close and tool buttons of the editors and the pill-shaped tabs of tab strips and pickers.
//
// Create it at its size (ui::make<CustomBlurButton>(frame)), then set icon and iconSize or title,
// font and colours, and clickBlock. Pressing dims the whole button to alpha 0.75; lifting inside
// restores it and calls clickBlock once, lifting outside (or a cancelled touch) only restores it.

#include <functional>
#include <memory>
#include <string>

#include "controls/p_icon_button.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl {

class CustomBlurButton : public ui::View {
public:
    // Called on a tap with the button. The host captures itself weakly.
    std::function<void(CustomBlurButton& button)> clickBlock;

    // The accent gradient, shown only while a title-only button is selected.
    const std::shared_ptr<ui::GradientLayer>& gradientLayer() const { return gradientLayer_; }
    // The clipping container, rounded by half the height.
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    // The thin dark blur; hosts hide it for flat buttons.
    const std::shared_ptr<ui::VisualEffectView>& bgBlurView() const { return bgBlurView_; }
    // The touch target covering the whole view.
    const std::shared_ptr<PIconButton>& customButton() const { return customButton_; }

    const gfx::ImagePtr& icon() const { return icon_; }
    // Makes the icon the inner button's image for the normal and disabled states, and lays out.
    void setIcon(gfx::ImagePtr icon);
    const gfx::ImagePtr& selectedIcon() const { return selectedIcon_; }
    void setSelectedIcon(gfx::ImagePtr icon) { selectedIcon_ = std::move(icon); }
    // The inner button's normal title.
    std::string title() const;
    void setTitle(const std::string& title);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    const gfx::Font& font() const { return font_; }                 // system 15 regular
    void setFont(const gfx::Font& font);
    const gfx::Color& normalTextColor() const { return normalTextColor_; }     // white
    void setNormalTextColor(const gfx::Color& color);
    const gfx::Color& selectedTextColor() const { return selectedTextColor_; } // white
    void setSelectedTextColor(const gfx::Color& color);
    // 0 width (the default): the icon's own size.
    gfx::Size iconSize() const { return iconSize_; }
    void setIconSize(gfx::Size size);
    // Turns touches on or off; the look does not change.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

protected:
    void initView() override;
    // The layout: runs on every layout pass and after setIcon.
    void setupViews() override;
    void layoutSubviews() override { setupViews(); }

private:
    std::shared_ptr<ui::GradientLayer> gradientLayer_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::VisualEffectView> bgBlurView_;
    std::shared_ptr<PIconButton> customButton_;
    gfx::ImagePtr icon_;
    gfx::ImagePtr selectedIcon_;
    bool selected_ = false;
    gfx::Font font_ = gfx::Font::systemFont(15);
    gfx::Color normalTextColor_ = gfx::Color::whiteColor();
    gfx::Color selectedTextColor_ = gfx::Color::whiteColor();
    gfx::Size iconSize_;
    bool enabled_ = true;
};

}  // namespace vl
