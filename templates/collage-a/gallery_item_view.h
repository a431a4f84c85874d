#pragma once
// GalleryItemView: one captioned card of the gallery strip: the photo on top at the photo's own
// ratio (photoView) and a one-line caption at the bottom (titleView). The caption is edited in
// place: a tap on its label hides the label and shows a text field over it, with the dashed
// outline turned to the highlight colour; Return commits the wording; endEditingStatus returns to
// the label and the grey outline. The caption is the node's titleNode, set in the node's caption
// font (textFontName) at titleFontSize.

#include <functional>
#include <memory>

#include "canvas/lab_item_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace ui {
class Label;
class ShapeLayer;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

class GalleryItemView;
using GalleryItemHandler = std::function<void(GalleryItemView* card)>;

class GalleryItemView : public ui::View, public ui::TextFieldDelegate {
public:
    // The caption outline: grey (0.753) at 1 point, the highlight colour at 2 while edited.
    static gfx::Color outlineColor();
    static gfx::Color highlightColor();

    std::shared_ptr<LabItemView> photoView;
    std::shared_ptr<ui::View> titleView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::TextField> titleTextField;
    std::shared_ptr<ui::ShapeLayer> titleDashLayer;
    std::int64_t titleFontSize = 20;
    LabNodePtr node;
    long index = 0;
    bool thumb = false;
    std::int64_t itemCorner() const { return itemCorner_; }
    void setItemCorner(std::int64_t corner);
    GalleryItemHandler tapBlock;    // the photo was tapped
    GalleryItemHandler editBlock;   // the caption label was tapped

    void configWithNode(const LabNodePtr& node, long index, bool thumb, bool loadImage);
    void setupTitleView();
    void reloadTitleView();
    void titleTapAction();
    void endEditingStatus();
    bool editing() const;

    bool textFieldShouldReturn(ui::TextField& field) override;
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    void framePhoto();
    std::int64_t itemCorner_ = 0;
};

using GalleryItemViewPtr = std::shared_ptr<GalleryItemView>;

}  // namespace vl
