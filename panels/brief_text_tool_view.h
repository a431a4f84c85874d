#pragma once
// BriefTextToolView: the compact text panel that edits one TextNode while the keyboard is up. A
// rounded header bar (topView) holds the panel's own text input (a field, or a growing text view
// when multiLine); below it a sideways-scrolling strip of columns sets the font and style, the size,
// optionally the text colour and opacity, the rotation and the stroke. Every change is written into
// the node the host shares with its canvas and announced by one updateBlock call with that node.
// The font list, the five styles and the full colour strip open in a rounded sheet that slides up
// from the bottom of the application window.
//
// TextMaskToolView is the same panel with a fixed set of columns (font, size, rotation, stroke),
// for the text whose letters cut the photo in the text-mask templates.
//
// Typing is observed on the panel's own input only, and in both input modes the typed text goes to
// the node's wording; other inputs of the application keep their undo history.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/custom_blur_button.h"
#include "controls/custom_slider_view.h"
#include "panels/font_collection_view.h"
#include "panels/text_panel_parts.h"
#include "panels/text_panel_types.h"
#include "platform/base/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/pan.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

namespace vl {

class BriefTextToolView : public ui::View, public ui::TextFieldDelegate, public ui::TextViewDelegate {
public:
    BriefTextToolView(bool multiLine = false, bool allowTextColor = false, bool allowRotate = false,
                      bool allowStroke = false)
        : multiLine_(multiLine), allowTextColor_(allowTextColor), allowRotate_(allowRotate), allowStroke_(allowStroke) {}
    ~BriefTextToolView() override;

    TextNodeUpdateHandler updateBlock;
    // Called after the panel re-laid itself out (the multi-line input grew or shrank).
    std::function<void()> frameBlock;

    bool multiLine() const { return multiLine_; }
    bool allowTextColor() const { return allowTextColor_; }
    bool allowRotate() const { return allowRotate_; }
    bool allowStroke() const { return allowStroke_; }

    const TextNodePtr& textNode() const { return textNode_; }
    // Shows the node (wording, font, style, size, rotation, stroke width); calls no block and does
    // not re-lay out. nullptr is ignored.
    void setTextNode(TextNodePtr node);

    static const std::vector<std::string>& fontSizeArray();
    static const std::vector<std::string>& textAlphaArray();
    static const std::vector<std::string>& angleArray();

    // Forwarded to the text field when there is one, else to the text view.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The text view's answer first, else the text field's; false without either.
    bool isFirstResponder() const;

    // --- Actions --------------------------------------------------------------------------------------
    void fontNameAction();
    void moreStyleAction();
    void moreColorWithType(MoreColorType type, bool gradient);
    void initExtraView();
    void extraCloseAction();
    void extraPanAction(ui::PanGestureRecognizer& pan);
    // Sizes the header to the text view's text, moves the strip under it and calls frameBlock.
    void updateView();

    // --- Text delegates -----------------------------------------------------------------------------
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;

    // --- Views (nullptr for what was not built) -----------------------------------------------------
    const std::shared_ptr<ui::View>& topView() const { return topView_; }
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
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
    const std::shared_ptr<TextColorThumbs>& strokeColorThumbView() const { return strokeColorThumbView_; }
    const std::shared_ptr<CustomSliderView>& strokeWidthSlider() const { return strokeWidthSlider_; }

    const std::shared_ptr<ui::View>& extraView() const { return extraView_; }
    const std::shared_ptr<ui::View>& extraHeaderView() const { return extraHeaderView_; }
    const std::shared_ptr<CustomBlurButton>& extraCloseButton() const { return extraCloseButton_; }
    const std::shared_ptr<TextSegmentedControl>& fontTypeControl() const { return fontTypeControl_; }
    const std::shared_ptr<FontCollectionView>& fontCollectionView() const { return fontCollectionView_; }
    const std::shared_ptr<TextSegmentedControl>& fontStyleControl() const { return fontStyleControl_; }
    const std::shared_ptr<TextColorStrip>& colorMoreView() const { return colorMoreView_; }

protected:
    void initView() override;

private:
    double addColumnLabel(double x, const std::string& key);
    std::shared_ptr<TextSegmentedControl> addSegments(std::vector<TextSegmentedControl::Item> items,
                                                      const gfx::Rect& frame, std::int64_t selected);
    std::shared_ptr<CustomSliderView> addSlider(const gfx::Rect& frame, double minimum, double maximum,
                                                std::int64_t numberType, const std::string& unit);
    void changed();
    void textDidChange(ui::EditableText& input, const std::string& text, bool relayout);
    ui::View* sheetWindow() const;

    bool multiLine_, allowTextColor_, allowRotate_, allowStroke_;
    TextNodePtr textNode_;

    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::TextView> textView_;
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
    std::shared_ptr<TextColorThumbs> strokeColorThumbView_;
    std::shared_ptr<CustomSliderView> strokeWidthSlider_;

    std::shared_ptr<ui::View> extraView_;
    std::shared_ptr<ui::View> extraHeaderView_;
    std::shared_ptr<CustomBlurButton> extraCloseButton_;
    std::shared_ptr<TextSegmentedControl> fontTypeControl_;
    std::shared_ptr<FontCollectionView> fontCollectionView_;
    std::shared_ptr<TextSegmentedControl> fontStyleControl_;
    std::shared_ptr<TextColorStrip> colorMoreView_;

    base::ObserverToken textObserver_;
};

// The brief text panel with the font, size, rotation and stroke columns, for the text-mask
// templates' large text: ui::make<TextMaskToolView>(frame, multiLine).
class TextMaskToolView : public BriefTextToolView {
public:
    explicit TextMaskToolView(bool multiLine = false) : BriefTextToolView(multiLine, false, true, true) {}
};

}  // namespace vl
