// Text views: line breaks through the delegate, notifications naming the view, composition, undo
// kept apart from a field's, caret geometry over lines, and scrolling to the caret.
#include "platform/ui/testing/text_input_fixture.h"
#include "platform/ui/text_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/text.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"

namespace {

using ui::TextView;

class TextViewTest : public ui::testing::TextInputTest {
protected:
    static std::shared_ptr<TextView> makeView(gfx::Rect frame = {0, 0, 200, 100}) {
        auto view = ui::make<TextView>(frame);
        view->setFont(gfx::Font::systemFont(16));
        return view;
    }
};

// Refuses a second line break in a row, counts what it is told.
struct NoBlankLines : ui::TextViewDelegate {
    int changed = 0, began = 0, ended = 0;
    bool shouldChangeTextInRange(TextView& v, ui::Utf16Range, const std::string& replacement) override {
        return !(replacement == "\n" && base::text::hasSuffix(v.text(), "\n"));
    }
    void textViewDidChange(TextView&) override { ++changed; }
    void textViewDidBeginEditing(TextView&) override { ++began; }
    void textViewDidEndEditing(TextView&) override { ++ended; }
};

TEST_F(TextViewTest, ReturnIsALineBreakTheDelegateMayRefuseAndChangesNameTheView) {
    auto view = makeView();
    auto other = makeView();
    auto delegate = std::make_shared<NoBlankLines>();
    view->setDelegate(delegate);
    std::vector<const TextView*> senders;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, nullptr,
        [&](const base::Notification& n) { senders.push_back(TextView::fromNotification(n)); });

    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    view->insertText("a");
    view->insertText("\n");
    view->insertText("\n");   // refused
    view->insertText("b\r\nc");
    other->insertText("z");
    EXPECT_EQ(view->text(), "a\nb\nc");
    EXPECT_EQ(delegate->changed, 3);
    EXPECT_EQ(senders, (std::vector<const TextView*>{view.get(), view.get(), view.get(), other.get()}));
    ASSERT_TRUE(view->resignFirstResponder());
    EXPECT_EQ(delegate->began, 1);
    EXPECT_EQ(delegate->ended, 1);

    // Not editable: no first responder, no typing.
    view->setEditable(false);
    EXPECT_FALSE(view->becomeFirstResponder());
    view->insertText("x");
    EXPECT_EQ(view->text(), "a\nb\nc");
}

TEST_F(TextViewTest, CompositionAndUndoStayWithTheirOwnInput) {
    auto view = makeView();
    auto field = ui::make<ui::TextField>(gfx::Rect{0, 0, 200, 40});
    int changes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, view.get(), [&](const base::Notification&) { ++changes; });

    view->insertText("ab");
    base::MainLoop::drain();
    view->setMarkedText("ni", {2, 0});
    EXPECT_EQ(view->text(), "abni");
    EXPECT_EQ(view->markedTextRange(), (gfx::CharacterRange{2, 2}));
    EXPECT_EQ(changes, 1);
    view->insertText("\xE4\xBD\xA0");
    EXPECT_EQ(view->text(), "ab\xE4\xBD\xA0");
    EXPECT_EQ(changes, 2);
    base::MainLoop::drain();
    field->insertText("1");
    base::MainLoop::drain();

    view->undoManager()->undo();   // the committed composition, as one step
    EXPECT_EQ(view->text(), "ab");
    EXPECT_EQ(field->text(), "1");
    field->undoManager()->removeAllActions();
    EXPECT_TRUE(view->undoManager()->canUndo());
    EXPECT_TRUE(view->undoManager()->canRedo());

    // Resigning commits what is still marked.
    ASSERT_TRUE(view->becomeFirstResponder());
    view->setMarkedText("x", {1, 0});
    ASSERT_TRUE(view->resignFirstResponder());
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->text(), "abx");
}

TEST_F(TextViewTest, CaretFollowsLinesAndMovesBetweenThem) {
    auto view = makeView({0, 0, 200, 300});
    view->setTextContainerInset({0, 0, 0, 0});
    view->setLineFragmentPadding(0);
    view->setText("one\ntwo\n");
    EXPECT_EQ(view->lineCount(), 3);
    const gfx::Rect c0 = view->caretRectForPosition(0), c4 = view->caretRectForPosition(4),
                    c8 = view->caretRectForPosition(8);
    EXPECT_EQ(c0.x(), 0);
    EXPECT_EQ(c4.x(), 0);
    EXPECT_GT(c4.y(), c0.y());
    EXPECT_GT(c8.y(), c4.y());   // below the final line break
    EXPECT_EQ(view->characterIndexAtPoint({1000, c4.y() + 1}), 7u);   // end of "two"
    EXPECT_EQ(view->characterIndexAtPoint({-5, c8.y() + 1}), 8u);

    // A fitted height grows by a line per line.
    view->setText("one");
    const double one = view->sizeThatFits({200, 999}).height;
    view->setText("one\ntwo\nthree");
    EXPECT_NEAR(view->sizeThatFits({200, 999}).height, 3 * one, 1.5);

    struct Case {
        std::size_t from;
        ui::CaretMovement move;
        std::size_t to;
    };
    const Case cases[] = {
        {2, ui::CaretMovement::Down, 6},        {6, ui::CaretMovement::Up, 2},
        {1, ui::CaretMovement::Up, 0},          {9, ui::CaretMovement::Down, 13},
        {6, ui::CaretMovement::LineStart, 4},   {5, ui::CaretMovement::LineEnd, 7},
        {5, ui::CaretMovement::DocumentEnd, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        view->setSelectedTextRange({c.from, 0});
        view->moveCaret(c.move, false);
        EXPECT_EQ(view->selectedTextRange(), (gfx::CharacterRange{c.to, 0}));
    }
    view->setSelectedTextRange({1, 0});
    view->moveCaret(ui::CaretMovement::Right, true);
    view->moveCaret(ui::CaretMovement::Right, true);
    EXPECT_EQ(view->selectedText(), "ne");
}

TEST_F(TextViewTest, TypingScrollsToTheCaretOnlyWhenScrollingIsOn) {
    for (bool scrolls : {true, false}) {
        SCOPED_TRACE(scrolls);
        auto view = makeView({0, 0, 200, 60});
        view->setScrollEnabled(scrolls);
        ASSERT_TRUE(view->becomeFirstResponder());
        for (int i = 0; i < 8; ++i) view->insertText("line\n");
        view->insertText("end");
        const gfx::Rect caret = view->caretRectForPosition(view->length());
        const gfx::Rect shown = view->bounds();
        if (scrolls) {
            EXPECT_GT(view->contentOffset().y, 0);
            EXPECT_GE(caret.y(), shown.y());
            EXPECT_LE(caret.maxY(), shown.maxY() + 0.5);
            EXPECT_LE(view->contentOffset().y, view->contentSize().height - shown.height() + 0.5);
        } else {
            EXPECT_EQ(view->contentOffset().y, 0);
        }
        view->resignFirstResponder();
    }
}

// The first pixel row (scale 1) with ink.
int firstInkedRow(const gfx::Image& image) {
    for (int y = 0; y < int(image.pixelSize().height); ++y) {
        for (int x = 0; x < int(image.pixelSize().width); ++x) {
            if (image.pixelAt(x, y).a > 0) return y;
        }
    }
    return -1;
}

TEST_F(TextViewTest, ContentInsetMovesTheDrawnText) {
    auto view = makeView({0, 0, 200, 100});
    view->setText("Your Text");
    const auto before = view->snapshotImage(1);
    view->setContentInset({20, 0, 0, 0});
    EXPECT_EQ(view->contentOffset(), (gfx::Point{0, -20}));
    const auto after = view->snapshotImage(1);
    ASSERT_TRUE(before && after);
    const int top = firstInkedRow(*before);
    ASSERT_GE(top, 0);
    EXPECT_NEAR(firstInkedRow(*after) - top, 20, 1);
}

}  // namespace
