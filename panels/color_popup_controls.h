#pragma once
// The small views of the custom colour popup: ColorOptionView, one row of the choice between a
// solid colour, a gradient and colours from a photo; ColorItemView, one swatch with its hex text,
// check mark and delete mark; ColorSliderView, the slider that sets one colour component and
// yields whole numbers only. Each reports what the user does through its blocks and changes
// nothing outside itself. Main thread only.

#include <functional>
#include <memory>

#include "controls/custom_blur_button.h"
#include "platform/gfx/color.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/pan.h"
#include "platform/ui/view.h"

namespace vl {

class ColorOptionView : public ui::View {
public:
    std::function<void(ColorOptionView& row)> clickBlock;

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    // The round 24 pt swatch at the right end, the picture shown in its place, and its gradient
    // fill (top to bottom).
    const std::shared_ptr<ui::View>& colorView() const { return colorView_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::GradientLayer>& gradLayer() const { return gradLayer_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::View> colorView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::GradientLayer> gradLayer_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> lineView_;
};

class ColorItemView : public ui::View {
public:
    std::function<void(ColorItemView& swatch)> clickBlock;
    std::function<void(ColorItemView& swatch)> deleteBlock;

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::Button>& checkedButton() const { return checkedButton_; }
    // The colour area (the full width, the height less the 30 pt text line) and the text line.
    const std::shared_ptr<ui::View>& colorView() const { return colorView_; }
    const std::shared_ptr<ui::Label>& colorLabel() const { return colorLabel_; }
    // The red delete mark at the top-right corner; the owner shows it by its alpha.
    const std::shared_ptr<CustomBlurButton>& deleteButton() const { return deleteButton_; }

    bool selected() const { return selected_; }
    // Shows or hides the check mark.
    void setSelected(bool selected);
    // The sRGB colour of the whole components (each / 255 in single precision) and its text
    // "0x%02lx%02lx%02lx".
    void updateWithRed(long red, long green, long blue);
    // The colour the swatch shows (white until updated).
    gfx::Color fillColor() const;

    // The text of the components: two lower-case hexadecimal digits each ("0x04b26a").
    static std::string hexText(long red, long green, long blue);
    // sRGB (r / 255, g / 255, b / 255), the divisions in single precision, alpha 1.
    static gfx::Color srgbColor(long red, long green, long blue);

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Button> checkedButton_;
    std::shared_ptr<ui::View> colorView_;
    std::shared_ptr<ui::Label> colorLabel_;
    std::shared_ptr<CustomBlurButton> deleteButton_;
    bool selected_ = false;
};

// Horizontal when at least as wide as high, else vertical. The handle's centre sits at
// d / 2 + (len - d) x (value - min) / (max - min) from the start; a drag recomputes the value from
// the handle, truncated to a whole number. A slider whose range is empty or reversed, or whose
// handle is as long as the slider, keeps its value at the minimum and its handle at the start.
class ColorSliderView : public ui::View {
public:
    std::function<void(double value)> valueChangedBlock;
    std::function<void(double value)> valueEndBlock;

    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    const std::shared_ptr<ui::View>& dotView() const { return dotView_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGesture() const { return pan_; }
    bool vertical() const { return vertical_; }

    double minimumValue() const { return minimumValue_; }
    void setMinimumValue(double v) { minimumValue_ = v; }
    // A stored maximum of 0 or less reads as 100.
    double maximumValue() const { return maximumValue_ > 0 ? maximumValue_ : 100; }
    void setMaximumValue(double v) { maximumValue_ = v; }
    double value() const { return value_; }
    // Stores the value and moves the handle.
    void setValue(double value);

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    double length() const;
    double handleSide() const;
    bool degenerate() const;
    void placeHandle(double along);
    double handleAlong() const;
    void panned(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ui::View> dotView_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    bool vertical_ = false;
    double minimumValue_ = 0;
    double maximumValue_ = 0;
    double value_ = 0;
    double along_ = -1;  // the handle centre along the axis; below 0 until first placed
};

}  // namespace vl
