#pragma once
// ColorPaperView: one colour value filling its bounds, a solid colour (one colour) or a gradient
// (two or more) in bgDirection. It is the page of the colour wallpaper editor and the picture of
// the hub's colour tiles. Every layout pass applies the value again, so a host may set the
// properties and rely on the next layout; setupBackground() applies them at once.
//
// ColorPaperCell: the paging cell of the colour wallpaper editor, one ColorPaperView filling it.
//
// Main thread only.

#include <memory>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl {

class ColorPaperView : public ui::View {
public:
    std::vector<gfx::Color> bgColorArray;
    long bgDirection = 0;  // GradientDirection

    const std::shared_ptr<ui::GradientLayer>& bgGradientLayer() const { return bgGradientLayer_; }
    void setBgColorArray(std::vector<gfx::Color> colors) { bgColorArray = std::move(colors); }
    void setBgDirection(long direction) { bgDirection = direction; }
    // The background colour becomes the first colour; two or more colours show the gradient.
    void setupBackground();
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::GradientLayer> bgGradientLayer_;
};

class ColorPaperCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ColorPaperCell";
    const std::shared_ptr<ColorPaperView>& colorView() const { return colorView_; }
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ColorPaperView> colorView_;
};

}  // namespace vl
