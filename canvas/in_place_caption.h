#pragma once
// InPlaceCaption: one caption of a template canvas that the user edits where it stands.
//
// The caption is a box (itemView, clipping) holding a body view at the node's own size (bodyView,
// clipping, scaled by a transform to fit the box) with the label that shows the node's attributed
// text and a hidden text field at the same place (return key Done). A dashed frame ([3, 3], grey
// 192/255 while shown, the editing green while edited) lies on the box's layer.
//
// A tap on the label calls tapBlock; the template then calls beginEditing (the field appears and
// becomes first responder) and opens its text panel. Each change typed into the caption's own
// field goes into the node at once and calls changeBlock; changes typed into any other field of
// the screen are not heard (the observer is registered with this field as the sender) and the
// observer goes with the caption. Return (commitReturn) and endEditing finish.
//
// Main thread only.

#include <functional>
#include <memory>

#include "platform/base/notification_center.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "toolkit/text_node.h"

namespace ui {
class Label;
class ShapeLayer;
class TextField;
class TextFieldDelegate;
class View;
}  // namespace ui

namespace vl {

class InPlaceCaption {
public:
    // Stroke of a frame that is not being edited, and of the one being edited.
    static gfx::Color dashColor();
    static gfx::Color editingColor();

    // Builds the views; the field's delegate is `delegate` (the template answers Return).
    InPlaceCaption(TextNodePtr node, std::weak_ptr<ui::TextFieldDelegate> delegate, double lineWidth = 2);
    InPlaceCaption(const InPlaceCaption&) = delete;
    InPlaceCaption& operator=(const InPlaceCaption&) = delete;

    TextNodePtr node;
    std::shared_ptr<ui::View> itemView, bodyView;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::TextField> textField;
    std::shared_ptr<ui::ShapeLayer> dashLayer;
    std::function<void()> tapBlock;     // the label was tapped
    std::function<void()> changeBlock;  // the wording changed while typing

    // Sizes the box to `factor` × the node's bounds, centred at `center` in its parent; the body
    // keeps the node's size under the scale `factor`; the frame is a rounded rectangle of the box
    // (corner `corner`); label and field show the node. Runs the node's setupBounds first.
    void layout(double factor, gfx::Point center, double corner);
    // Puts the box at `frame` in its parent with the body, label and field filling it unscaled (a
    // wording wider than the box is cut by the label); the frame is a rounded rectangle of the box.
    void layoutFilling(const gfx::Rect& frame, double corner);
    // The node's bounds size after setupBounds.
    gfx::Size measure();

    void beginEditing();
    // Return on `field`: when it is this caption's, the wording is kept, the label shown again
    // and true returned.
    bool commitReturn(ui::TextField& field);
    // Ends editing: field resigned and hidden, label shown, the grey frame `lineWidth` wide.
    void endEditing(double lineWidth = 1);
    // Only the frame's colour (another caption of the same template is being edited).
    void showIdle();
    bool editing() const;
    void setFrameHidden(bool hidden);

private:
    void fieldChanged();
    void reloadViews();

    std::shared_ptr<InPlaceCaption*> alive_;
    base::ObserverToken changeObserver_;
};

}  // namespace vl
