#pragma once
// ColorSettingView: the horizontally scrolling strip of round swatches from which the editors pick
// a solid colour, a gradient or transparency (the canvas, background, border, frame and shadow
// colour panels, the text panels' full colour list, the colour wallpaper editor's own list). It
// reports a tap through selectedBlock and never changes the edited object; the host tells it which
// item is current (setupWithSelectedColors, insertColors).
//
// ColorCell is the swatch cell of this strip and of the recent colour thumbs: a filled circle, a
// gradient or the transparency picture, with the selection dot on top.
//
// Neither flag setter resets selectedIndex: after switching lists the mark stays on the same
// position until the host calls setupWithSelectedColors or insertColors. A change of selection
// re-marks the visible cells only; it never reloads the list.
//
// No application singletons here: the photo-editing plug-in builds this file too. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "controls/touch_views.h"
#include "panels/color_value.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl {

class ColorCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ColorCellIdentifier";

    // Carrier of the selection mark and its shadow, and the green dot inside it (16 x 16 pt).
    const std::shared_ptr<ui::View>& checkShadowView() const { return checkShadowView_; }
    const std::shared_ptr<ui::View>& checkBodyView() const { return checkBodyView_; }
    const std::shared_ptr<ui::View>& colorView() const { return colorView_; }
    const std::shared_ptr<ui::ImageView>& clearColorView() const { return clearColorView_; }
    const std::shared_ptr<ui::GradientLayer>& bgGradientLayer() const { return bgGradientLayer_; }

    // GradientDirection; diagonal when created. Takes effect at the next configWithColorArray.
    long gradientDirection = 2;
    const ColorValue& colorArray() const { return colorArray_; }

    // Stores the value and draws it: the transparency picture for the clear colour, a fill for one
    // colour (nothing but the border for none), a gradient for two or more.
    void configWithColorArray(const ColorValue& colors);
    void showSelectedStatus(bool selected);
    bool selectedStatus() const { return !checkShadowView_->isHidden(); }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::View> checkShadowView_;
    std::shared_ptr<ui::View> checkBodyView_;
    std::shared_ptr<ui::View> colorView_;
    std::shared_ptr<ui::ImageView> clearColorView_;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer_;
    ColorValue colorArray_;
};

class ColorSettingView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    // The tapped item and its index in the list.
    using ColorSelectionHandler = std::function<void(const ColorValue& colors, long index)>;

    // The 232 solid colours, no transparent item.
    ColorSettingView();
    // The given list; its items may hold any number of colours.
    explicit ColorSettingView(std::vector<ColorValue> dataSource);
    ~ColorSettingView() override;

    std::vector<ColorValue> dataSource;
    // The colours of the current item, as last set by a tap, setupWithSelectedColors or insertColors.
    ColorValue selectedColorArray;
    gfx::Color clearColor = gfx::Color::clear();
    ColorSelectionHandler selectedBlock;
    // Called once when the strip is destroyed, before it is torn down.
    std::function<void()> deallocBlock;

    bool showGradient() const { return showGradient_; }
    // YES: the 93 gradients (never the transparent item); NO: the solid list, with the transparent
    // item first when allowClearColor is on. Reloads.
    void setShowGradient(bool show);
    bool allowClearColor() const { return allowClearColor_; }
    // The solid list, with the transparent item first when YES, whatever the list held before. Reloads.
    void setAllowClearColor(bool allow);

    long selectedIndex() const { return selectedIndex_; }
    // Stores only: the marks follow at the next reload or setupWithSelectedColors.
    void setSelectedIndex(long index) { selectedIndex_ = index; }

    // Marks the first item whose colours have the same text forms as `colors`, position by
    // position, and scrolls it to the horizontal centre; no match (or an empty list) marks nothing
    // and does not scroll.
    void setupWithSelectedColors(const ColorValue& colors);
    // Puts `colors` first and makes it the current item; reloads, does not scroll or call the block.
    void insertColors(const ColorValue& colors);
    // Scrolls the item to the horizontal centre, animated; an index outside the list does nothing.
    void scrollToIndex(long index);

    const std::shared_ptr<HorizontalFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    // How many times a cell has been configured for display (tests: a selection change reloads nothing).
    long cellConfigurationCount() const { return cellConfigurations_; }

    // The built-in lists as values: each colour of ColorFunction::allColorList() alone, and the 93
    // two-colour gradients.
    static std::vector<ColorValue> solidList(bool withClearItem);
    static std::vector<ColorValue> gradientList();

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void remarkVisibleCells();

    std::shared_ptr<HorizontalFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    long selectedIndex_ = -1;
    bool showGradient_ = false;
    bool allowClearColor_ = false;
    long cellConfigurations_ = 0;
};

}  // namespace vl
