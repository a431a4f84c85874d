#pragma once
// TextSettingView: the full text-style panel of the editors' tool areas. A sideways-scrolling strip
// of 250 pt columns (font and style, size, text colour, opacity, rotation, shadow, stroke, fill,
// border, corner) edits the bound TextNode in place and hands that same node to updateBlock after
// every change. Seven switches, fixed at creation, decide which columns exist (alignment and mask
// build none).
//
// Three choices raise a sheet over the host's tool area: the font list, the five styles and the
// full colour strip. The sheet goes into the panel's third ancestor and takes the height of its
// second ancestor, so the panel must sit three levels deep; a panel with fewer ancestors logs a
// warning and raises nothing. The sheet's contents are made once and kept between openings.
//
// When the panel goes away and its full colour strip was last opened for the text colour, the text
// colour strip's shown items are stored as the recent text colours.
//
//     auto panel = ui::make<TextSettingView>(gfx::Rect{0, 0, width, 150}, false, true, false, true, true, true, true);
//     panel->updateBlock = [weak](const TextNodePtr& node) { ... };   // the host redraws the node
//     panel->setTextNode(node);
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/custom_blur_button.h"
#include "controls/custom_slider_view.h"
#include "panels/font_collection_view.h"
#include "panels/text_panel_parts.h"
#include "panels/text_panel_types.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/pan.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace vl {

class TextSettingView : public ui::View {
public:
    TextSettingView(bool allowAlignment = false, bool allowFontSize = false, bool allowMask = false,
                    bool allowShadow = false, bool allowStroke = false, bool allowFill = false, bool allowRotate = false)
        : allowAlignment_(allowAlignment), allowFontSize_(allowFontSize), allowMask_(allowMask),
          allowShadow_(allowShadow), allowStroke_(allowStroke), allowFill_(allowFill), allowRotate_(allowRotate) {}
    ~TextSettingView() override;

    TextNodeUpdateHandler updateBlock;
    // Kept for the host; the panel never calls it.
    std::function<void()> maskMoreBlock;
    // The family last picked in the font list.
    std::string fontName = "HelveticaNeue";
    // Kept for the host; the panel does not read it.
    std::int64_t fontSize = 0;

    bool allowAlignment() const { return allowAlignment_; }
    bool allowFontSize() const { return allowFontSize_; }
    bool allowMask() const { return allowMask_; }
    bool allowShadow() const { return allowShadow_; }
    bool allowStroke() const { return allowStroke_; }
    bool allowFill() const { return allowFill_; }
    bool allowRotate() const { return allowRotate_; }

    const TextNodePtr& textNode() const { return textNode_; }
    // Binds the node and loads every control from it; calls no block. nullptr is ignored.
    void setTextNode(TextNodePtr node);

    // The preset titles of the size, opacity and rotation columns.
    static const std::vector<std::string>& fontSizeArray();
    static const std::vector<std::string>& textAlphaArray();
    static const std::vector<std::string>& angleArray();
    // An angle in whole degrees as the rotation slider shows it: 0 to 360, a negative a as
    // 360 - (-a mod 360), so -360 shows 360.
    static std::int64_t sliderAngle(std::int64_t angle);

    // --- The sheet ----------------------------------------------------------------------------------
    // Raises the sheet (making it when there is none); false when the panel lacks three ancestors.
    bool initExtraView();
    void extraCloseAction();
    void fontNameAction();
    void moreStyleAction();
    void moreColorWithType(MoreColorType type, bool gradient);
    void extraPanAction(ui::PanGestureRecognizer& pan);

    // --- Controls (nullptr for columns that were not built) ---------------------------------------
    const std::shared_ptr<ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
    const std::vector<std::shared_ptr<ui::Label>>& columnLabels() const { return labels_; }
    const std::shared_ptr<ui::Button>& fontNameButton() const { return fontNameButton_; }
    const std::shared_ptr<TextSegmentedControl>& styleControl() const { return styleControl_; }
    const std::shared_ptr<CustomSliderView>& fontSizeSlider() const { return fontSizeSlider_; }
    const std::shared_ptr<TextSegmentedControl>& fontSizeControl() const { return fontSizeControl_; }
    const std::shared_ptr<TextSegmentedControl>& colorTypeControl() const { return colorTypeControl_; }
    const std::shared_ptr<TextSegmentedControl>& colorDirectionControl() const { return colorDirectionControl_; }
    const std::shared_ptr<TextColorThumbs>& textColorThumbView() const { return textColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& textAlphaSlider() const { return textAlphaSlider_; }
    const std::shared_ptr<TextSegmentedControl>& textAlphaControl() const { return textAlphaControl_; }
    const std::shared_ptr<CustomSliderView>& rotateSlider() const { return rotateSlider_; }
    const std::shared_ptr<TextSegmentedControl>& rotateControl() const { return rotateControl_; }
    const std::shared_ptr<TextColorThumbs>& shadowColorThumbView() const { return shadowColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& shadowRadiusSlider() const { return shadowRadiusSlider_; }
    const std::shared_ptr<TextColorThumbs>& strokeColorThumbView() const { return strokeColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& strokeWidthSlider() const { return strokeWidthSlider_; }
    const std::shared_ptr<TextColorThumbs>& fillColorThumbView() const { return fillColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& fillAlphaSlider() const { return fillAlphaSlider_; }
    const std::shared_ptr<TextColorThumbs>& borderColorThumbView() const { return borderColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& borderWidthSlider() const { return borderWidthSlider_; }
    const std::shared_ptr<CustomSliderView>& cornerSlider() const { return cornerSlider_; }

    const std::shared_ptr<ui::View>& extraView() const { return extraView_; }
    const std::shared_ptr<ui::View>& extraHeaderView() const { return extraHeaderView_; }
    const std::shared_ptr<CustomBlurButton>& extraCloseButton() const { return extraCloseButton_; }
    const std::shared_ptr<TextSegmentedControl>& fontTypeControl() const { return fontTypeControl_; }
    const std::shared_ptr<FontCollectionView>& fontCollectionView() const { return fontCollectionView_; }
    const std::shared_ptr<TextSegmentedControl>& fontStyleControl() const { return fontStyleControl_; }
    const std::shared_ptr<TextColorStrip>& colorMoreView() const { return colorMoreView_; }
    // Where a raised sheet rests (its centre in its parent's space).
    gfx::Point extraRestingCenter() const { return restingCenter_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    double addColumnLabel(const std::string& key, bool regularWeight);
    std::shared_ptr<TextSegmentedControl> addSegments(std::vector<TextSegmentedControl::Item> items,
                                                      const gfx::Rect& frame, std::int64_t selected);
    std::shared_ptr<CustomSliderView> addSlider(const gfx::Rect& frame, double minimum, double maximum,
                                                std::int64_t numberType, const std::string& unit);
    std::shared_ptr<TextColorThumbs> addThumbs(const gfx::Rect& frame, bool allowClear, const char* key,
                                               MoreColorType role);
    void changed();
    ui::View* sheetParent() const;
    ui::View* sheetHeightSource() const;

    bool allowAlignment_, allowFontSize_, allowMask_, allowShadow_, allowStroke_, allowFill_, allowRotate_;
    TextNodePtr textNode_;
    long columns_ = 0;

    std::shared_ptr<ui::ScrollView> contentScrollView_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    std::shared_ptr<ui::Button> fontNameButton_;
    std::shared_ptr<TextSegmentedControl> styleControl_;
    std::shared_ptr<CustomSliderView> fontSizeSlider_;
    std::shared_ptr<TextSegmentedControl> fontSizeControl_;
    std::shared_ptr<TextSegmentedControl> colorTypeControl_;
    std::shared_ptr<TextSegmentedControl> colorDirectionControl_;
    std::shared_ptr<TextColorThumbs> textColorThumbView_;
    std::shared_ptr<CustomSliderView> textAlphaSlider_;
    std::shared_ptr<TextSegmentedControl> textAlphaControl_;
    std::shared_ptr<CustomSliderView> rotateSlider_;
    std::shared_ptr<TextSegmentedControl> rotateControl_;
    std::shared_ptr<TextColorThumbs> shadowColorThumbView_;
    std::shared_ptr<CustomSliderView> shadowRadiusSlider_;
    std::shared_ptr<TextColorThumbs> strokeColorThumbView_;
    std::shared_ptr<CustomSliderView> strokeWidthSlider_;
    std::shared_ptr<TextColorThumbs> fillColorThumbView_;
    std::shared_ptr<CustomSliderView> fillAlphaSlider_;
    std::shared_ptr<TextColorThumbs> borderColorThumbView_;
    std::shared_ptr<CustomSliderView> borderWidthSlider_;
    std::shared_ptr<CustomSliderView> cornerSlider_;

    std::shared_ptr<ui::View> extraView_;
    std::shared_ptr<ui::View> extraHeaderView_;
    std::shared_ptr<CustomBlurButton> extraCloseButton_;
    std::shared_ptr<TextSegmentedControl> fontTypeControl_;
    std::shared_ptr<FontCollectionView> fontCollectionView_;
    std::shared_ptr<TextSegmentedControl> fontStyleControl_;
    std::shared_ptr<TextColorStrip> colorMoreView_;
    gfx::Point restingCenter_;
};

}  // namespace vl
