// The caption component on a host of its own (no editor): adding, the handles around the selected
// caption, drawing a box on the canvas, deleting, the text panel's header and the tool opening on
// a tap — what any screen gets by answering the host questions.
#include <gtest/gtest.h>

#include <memory>

#include "canvas/caption_canvas.h"
#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace {

// The smallest host the component can run on. Container and content are both 300 × 200 with no
// scroll offset, so container points equal content points and a new caption's middle is (150,
// 100). It has to be owned by a shared_ptr, because captionSelf relies on shared_from_this.
class Host : public vl::CaptionCanvas, public std::enable_shared_from_this<Host> {
public:
    std::shared_ptr<ui::View> canvas = ui::make<ui::View>(gfx::Rect{0, 0, 300, 200});
    std::shared_ptr<ui::View> header = ui::make<ui::View>(gfx::Rect{0, 0, 390, 50});
    std::shared_ptr<ui::View> body = ui::make<ui::View>(gfx::Rect{0, 0, 390, 150});
    // Stands in for the start of a real touch: the component asks the host for it while a box is
    // drawn, so a test sets it itself.
    gfx::Point origin;
    // Counts of the calls the component makes to its host.
    int toolOpens = 0, changes = 0, addButtons = 0, panels = 0;

    ui::View* captionContainer() override { return canvas.get(); }
    gfx::Size captionContentSize() override { return {300, 200}; }
    gfx::Point captionTouchOrigin() override { return origin; }
    std::weak_ptr<vl::CaptionCanvas> captionSelf() override { return shared_from_this(); }
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override {
        ++panels;
        EXPECT_EQ(bodyHeight, 150);
        // 340 is the close button's left edge and 50 the header's height; the button positions
        // checked in the panel test follow from them.
        return CaptionPanel{header, body, 340, 50};
    }
    void openCaptionTool() override { ++toolOpens; }
    void captionsChanged() override { ++changes; }
    void captionAddButtonShown() override { ++addButtons; }
};

TEST(CaptionCanvas, AddsSelectsAndDeletesThroughItsHost) {
    auto host = std::make_shared<Host>();
    host->initCaptionHandles();
    // Without an open text tool the handles would not be placed and would stay hidden.
    host->editingText = true;
    host->addTextAction(nullptr);
    ASSERT_EQ(host->textNodeArray.size(), 1u);
    const vl::TextNodePtr node = host->textNodeArray[0];
    EXPECT_EQ(node->ratioCenter, gfx::Point(0.5, 0.5));
    EXPECT_EQ(host->etid, node->tid);
    ASSERT_TRUE(host->editingTextView);
    EXPECT_EQ(host->editingTextView->superview(), host->canvas.get());
    EXPECT_EQ(host->changes, 1);
    // The three handles sit on the box's corners in the canvas, shown.
    const double w = node->bounds.size.width, h = node->bounds.size.height;
    struct Handle {
        std::shared_ptr<vl::CustomBlurButton> button;
        gfx::Point at;
    };
    // A caption that has not been turned has its handles exactly on the corners of its box, so
    // plain offsets from (150, 100) are enough.
    for (const Handle& handle : {Handle{host->deleteButton, {150 - w / 2, 100 - h / 2}},
                                 Handle{host->panButton, {150 + w / 2, 100 - h / 2}},
                                 Handle{host->dragButton, {150 + w / 2, 100 + h / 2}}}) {
        ASSERT_TRUE(handle.button);
        EXPECT_EQ(handle.button->superview(), host->canvas.get());
        EXPECT_FALSE(handle.button->isHidden());
        EXPECT_NEAR(handle.button->center().x, handle.at.x, 1e-9);
        EXPECT_NEAR(handle.button->center().y, handle.at.y, 1e-9);
    }
    // Two captions made at once never share an id.
    host->addTextAction(nullptr);
    ASSERT_EQ(host->textNodeArray.size(), 2u);
    EXPECT_NE(host->textNodeArray[0]->tid, host->textNodeArray[1]->tid);
    EXPECT_EQ(host->textViewDictionary.size(), 2u);

    // Removes the second caption, since the latest one added is the selected one.
    host->deleteAction();
    EXPECT_EQ(host->textNodeArray.size(), 1u);
    EXPECT_TRUE(host->etid.empty());
    EXPECT_TRUE(host->deleteButton->isHidden());
    // Two additions and one deletion.
    EXPECT_EQ(host->changes, 3);

    // A tap on a caption while the text tool is closed asks the host to open it.
    host->endEditingText();
    // The first caption is the only one left, so begin() is its view. endEditingText left etid
    // empty, so the tap selects it rather than ending its typing.
    host->textTapAction(*host->textViewDictionary.begin()->second);
    EXPECT_EQ(host->toolOpens, 1);
    EXPECT_TRUE(host->editingText);
    EXPECT_EQ(host->etid, node->tid);
}

// Goes from the first touch straight to the last with no move between them, so it also checks that
// the end of the touch sizes the box by itself.
TEST(CaptionCanvas, ABoxDrawnOnTheCanvasIsKeptWhenLargerThan15Points) {
    struct Case {
        gfx::Point from, to;
        bool kept;
    };
    // The boxes are 100 × 60, then 10 × 100, which is tall enough but too narrow, and 100 × 110
    // drawn up and to the left.
    for (const Case& c : {Case{{20, 20}, {120, 80}, true}, Case{{20, 20}, {30, 120}, false},
                          Case{{200, 150}, {100, 40}, true}}) {
        auto host = std::make_shared<Host>();
        host->initCaptionHandles();
        host->editingText = true;
        host->origin = c.from;
        host->canvasTouchBegan(c.from);
        EXPECT_TRUE(host->touchNewText);
        host->canvasTouchEnded(c.to);
        EXPECT_FALSE(host->touchNewText);
        ASSERT_EQ(host->textNodeArray.size(), c.kept ? 1u : 0u) << c.to.x;
        // A dropped box leaves no node to look at.
        if (!c.kept) continue;
        const vl::TextNodePtr& node = host->textNodeArray[0];
        EXPECT_EQ(node->bounds.size, gfx::Size(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y)));
        // The box's middle as a fraction of the content; the third case gives (150 / 300, 95 /
        // 200) = (0.5, 0.475).
        EXPECT_EQ(node->ratioCenter, gfx::Point((c.from.x + c.to.x) / 2 / 300, (c.from.y + c.to.y) / 2 / 200));
        EXPECT_FALSE(host->dragButton->isHidden());
    }
}

// The second call must return false before it reaches the host, which is why `panels` stays at 1.
TEST(CaptionCanvas, TheTextPanelOpensOnceInTheHostsPlace) {
    auto host = std::make_shared<Host>();
    host->allowMultiText = true;
    ASSERT_TRUE(host->textActionWithAllowAlignment(false, true, true, true, true, true, true));
    EXPECT_FALSE(host->textActionWithAllowAlignment(false, true, true, true, true, true, true));
    EXPECT_EQ(host->panels, 1);
    EXPECT_EQ(host->addButtons, 1);
    ASSERT_TRUE(host->addTextButton && host->textDoneButton && host->textSettingView);
    EXPECT_EQ(host->addTextButton->superview(), host->header.get());
    // Half of a 50-point button left of the close button: 340 - 25.
    EXPECT_EQ(host->addTextButton->center(), gfx::Point(315, 25));
    // The add button starts at 290, and the done button ends there: 290 - 25.
    EXPECT_EQ(host->textDoneButton->center(), gfx::Point(265, 25));
    EXPECT_EQ(host->textSettingView->superview(), host->body.get());
}

}  // namespace
