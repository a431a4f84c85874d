#pragma once
// TextNodeView: the on-screen form of one TextNode: a text box placed on its container (the
// template canvas, a list, a cell body), centred at the node's ratioCenter of the container,
// rotated by the node's angle, with the node's fill, border, corner, paddings, font and text, and
// an editable text view inside. A dashed grey frame marks the box while the host's text tool is
// open (setEditing), a solid green one the box being typed in (setHighlighted).
//
// The view reads its node and never writes it: hosts change the node and call updateWithNode.
// Its place comes from the delegate's container: a scroll view (the canvas) by its content size,
// any other view by its frame size; without one the box is centred at (0, 0).
//
// Main thread only.

#include <memory>

#include "platform/gfx/color.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"
#include "toolkit/text_node.h"

namespace ui {
class ShapeLayer;
}

namespace vl {

class TextNodeView;

class TextNodeViewDelegate {
public:
    virtual ~TextNodeViewDelegate() = default;
    // The view's own text view is about to start editing.
    virtual void beginEditingAction(TextNodeView& view) { (void)view; }
    // The view the box is placed in; nullptr: none.
    virtual ui::View* getContainerView() { return nullptr; }
    virtual void endEditingAction(TextNodeView& view) { (void)view; }
};

class TextNodeView : public ui::View, public ui::TextViewDelegate {
public:
    // ui::make<TextNodeView>(gfx::Rect{}, node).
    explicit TextNodeView(std::shared_ptr<TextNode> node);

    const std::shared_ptr<TextNode>& node() const { return node_; }
    std::shared_ptr<ui::View> innerView;
    std::shared_ptr<ui::View> fillView;
    std::shared_ptr<ui::TextView> textView;
    std::shared_ptr<ui::ShapeLayer> dashLayer;
    std::weak_ptr<TextNodeViewDelegate> delegate;

    // The dash colour of the editing look, Display P3 (168, 174, 176), and the typing green.
    static gfx::Color dashColor();
    static gfx::Color accentColor();

    // Lays the view out from its node.
    void setupViews() override;
    // Lays out the bound node again; the argument is not stored.
    void updateWithNode(const std::shared_ptr<TextNode>& node);
    // The editing look: the dashed frame shows; ending it also drops the highlight.
    void setEditing(bool editing);
    bool isEditingLook() const { return editing_; }
    bool highlighted() const { return highlighted_; }
    // The typing look: solid green frame, text editable.
    void setHighlighted(bool highlighted);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool textViewShouldBeginEditing(ui::TextView& view) override;

protected:
    void initView() override;

private:
    std::shared_ptr<TextNode> node_;
    bool highlighted_ = false;
    bool editing_ = false;
};

using TextNodeViewPtr = std::shared_ptr<TextNodeView>;

}  // namespace vl
