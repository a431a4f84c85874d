// The in-place caption: tap, typing, Return and end, with the frame's colours and widths; typing
// into another field of the screen is not heard and keeps that field's undo history.

#include <gtest/gtest.h>

#include "canvas/in_place_caption.h"
#include "platform/host/harness.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"

namespace {

class ReturnDelegate : public ui::TextFieldDelegate {
public:
    vl::InPlaceCaption* caption = nullptr;
    bool textFieldShouldReturn(ui::TextField& field) override {
        if (caption) caption->commitReturn(field);
        return true;
    }
};

vl::TextNodePtr captionNode(const std::string& wording) {
    auto node = vl::TextNode::make();
    node->wording = wording;
    node->fontSize = 20;
    node->alignment = 1;
    return node;
}

TEST(InPlaceCaption, TapTypeReturnAndEnd) {
    host::testing::Harness h("phone-390");
    auto delegate = std::make_shared<ReturnDelegate>();
    vl::InPlaceCaption caption(captionNode("Hello"), delegate);
    delegate->caption = &caption;
    h.window()->addSubview(caption.itemView);
    caption.layout(1, {195, 100}, 3);
    const gfx::Size size = caption.node->bounds.size;
    ASSERT_GT(size.width, 0);
    EXPECT_DOUBLE_EQ(caption.itemView->bounds().width(), size.width);
    EXPECT_DOUBLE_EQ(caption.dashLayer->lineWidth(), 2);
    EXPECT_EQ(caption.dashLayer->lineDashPattern(), (std::vector<double>{3, 3}));
    EXPECT_TRUE(caption.textField->isHidden());
    EXPECT_EQ(caption.textField->returnKeyType(), ui::ReturnKeyType::Done);

    int taps = 0, changes = 0;
    caption.tapBlock = [&] { ++taps; caption.beginEditing(); };
    caption.changeBlock = [&] { ++changes; };
    caption.tapBlock();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(caption.editing());
    EXPECT_TRUE(caption.label->isHidden());
    EXPECT_TRUE(caption.textField->isFirstResponder());
    EXPECT_EQ(caption.dashLayer->strokeColor(), vl::InPlaceCaption::editingColor());

    caption.textField->insertText("!");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(caption.node->wording.value_or(""), "Hello!");
    EXPECT_FALSE(caption.textField->undoManager()->canUndo());

    caption.textField->insertText("\n");
    EXPECT_FALSE(caption.editing());
    EXPECT_FALSE(caption.label->isHidden());
    EXPECT_EQ(caption.node->wording.value_or(""), "Hello!");

    caption.tapBlock();
    caption.endEditing();
    EXPECT_FALSE(caption.editing());
    EXPECT_FALSE(caption.textField->isFirstResponder());
    EXPECT_EQ(caption.dashLayer->strokeColor(), vl::InPlaceCaption::dashColor());
    EXPECT_DOUBLE_EQ(caption.dashLayer->lineWidth(), 1);
}

TEST(InPlaceCaption, OtherFieldsAreNotHeardAndKeepTheirUndo) {
    host::testing::Harness h("phone-390");
    auto delegate = std::make_shared<ReturnDelegate>();
    int changes = 0;
    {
        vl::InPlaceCaption caption(captionNode("Title"), delegate);
        caption.changeBlock = [&] { ++changes; };
        h.window()->addSubview(caption.itemView);
        caption.layout(1, {195, 100}, 3);

        auto other = ui::make<ui::TextField>(gfx::Rect{10, 300, 200, 40});
        h.window()->addSubview(other);
        ASSERT_TRUE(other->becomeFirstResponder());
        other->insertText("abc");
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(caption.node->wording.value_or(""), "Title");
        EXPECT_TRUE(other->undoManager()->canUndo());
        caption.itemView->removeFromSuperview();
    }
    // The caption is gone: its field's later changes reach no one.
    EXPECT_EQ(changes, 0);
}

TEST(InPlaceCaption, ScaledBoxKeepsTheBodyAtTheNodesSize) {
    host::testing::Harness h("phone-390");
    auto delegate = std::make_shared<ReturnDelegate>();
    vl::InPlaceCaption caption(captionNode("A rather long caption"), delegate);
    h.window()->addSubview(caption.itemView);
    caption.layout(0.5, {100, 50}, 2);
    const gfx::Size size = caption.node->bounds.size;
    EXPECT_DOUBLE_EQ(caption.itemView->bounds().width(), 0.5 * size.width);
    EXPECT_DOUBLE_EQ(caption.itemView->bounds().height(), 0.5 * size.height);
    EXPECT_DOUBLE_EQ(caption.itemView->center().x, 100);
    EXPECT_DOUBLE_EQ(caption.bodyView->bounds().width(), size.width);
    EXPECT_DOUBLE_EQ(caption.bodyView->center().x, 0.25 * size.width);
    EXPECT_DOUBLE_EQ(caption.label->frame().width(), size.width);
}

}  // namespace
