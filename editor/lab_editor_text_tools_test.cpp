// The template text editors on a real editor over fixture templates: the brief text editor of the
// shot-information template, the text-mask editor of the text-mask templates, the shared done
// button, the panel fit with and without the keyboard; and the set-up operations that hand a
// template's caption, palette colour or border model to the editor: the caption hand-off, the
// five-frame caption placement, the palette colours, the border take-over and the free collage's end
// of editing. Picture: text_mask_editor.png (build folder).
#include <gtest/gtest.h>

#include "app/shell/view_frame.h"
#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "editor/lab_frame_panels.h"
#include "editor/testing/panel_fixture.h"
#include "panels/brief_text_tool_view.h"
#include "panels/color_setting_view.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_field.h"

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
using vl::frame::height;
using vl::frame::maxY;
using vl::frame::width;
using vl::frame::y;

class TextTools : public vl::testing::PanelEditorTest {
protected:
    void TearDown() override {
        ui::Keyboard::shared().hide();
        PanelEditorTest::TearDown();
    }
    static void settle(Harness& h, double seconds = 0.7) {
        h.advance(seconds);
        h.runUntilIdle();
    }
    // The lower edge of a view in the editor's coordinates.
    static double bottomInEditor(LaboratoryViewController& e, const ui::View& v) {
        return v.convertRectTo(v.bounds(), e.view().get()).maxY();
    }
    // How many full rebuilds the fixture template went through.
    static int rebuilds(const LaboratoryViewController& e) {
        auto l = lab(e);
        return l && l->reloads.count(-1) ? l->reloads.at(-1) : 0;
    }
};

vl::TextNodePtr textNode(const std::string& wording) {
    auto node = std::make_shared<vl::TextNode>();
    node->wording = wording;
    node->fontSize = 20;
    node->setupBounds();
    return node;
}

// The brief text editor on the shot-information template: it edits the caption the template
// reports, every change re-reads the template's texts and rebuilds the canvas, text colour is offered
// only here, and a second tap on the same caption puts the keyboard away.
TEST_F(TextTools, BriefTextEditorOnTheShotInformationCaption) {
    auto caption = textNode("f/1.8");
    int reloads = 0;
    registerLab(7, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.briefTextNode = [&](vl::LabBaseView&) { return caption; };
        hooks.briefTextChanged = [&](vl::LabBaseView&) { ++reloads; };
    });
    Harness h("phone-390");
    auto e = push(h, 7);
    e->editBriefText(true);
    settle(h);
    ASSERT_TRUE(e->briefToolView);
    EXPECT_EQ(e->briefToolView->superview(), e->bottomBodyView.get());
    EXPECT_EQ(e->briefToolView->textNode(), caption);
    EXPECT_TRUE(e->briefToolView->allowTextColor());
    EXPECT_FALSE(e->briefToolView->allowRotate());
    EXPECT_TRUE(e->briefToolView->allowStroke());
    EXPECT_FALSE(e->briefToolView->multiLine());
    EXPECT_DOUBLE_EQ(height(e->bottomBodyView), 220 + e->safeBottom());
    // The panel took the keyboard as soon as it stood, and the done button shows.
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(e->briefToolView->isFirstResponder());
    ASSERT_TRUE(e->textDoneButton);
    EXPECT_EQ(e->textDoneButton->superview(), e->bottomHeaderView.get());
    EXPECT_FALSE(e->textDoneButton->isHidden());

    const int before = rebuilds(*e);
    ASSERT_TRUE(e->briefToolView->updateBlock);
    e->briefToolView->updateBlock(caption);
    e->briefToolView->updateBlock(caption);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(rebuilds(*e), before + 2);

    // The same caption again: the keyboard goes; the panel and its tool stay.
    e->editBriefText(false);
    settle(h);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(e->textDoneButton->isHidden());
    EXPECT_EQ(e->briefToolView->superview(), e->bottomBodyView.get());

    // Another caption: the same tool in the re-opened panel, with the keyboard.
    auto tool = e->briefToolView;
    e->editBriefText(true);
    settle(h);
    EXPECT_EQ(e->briefToolView, tool);
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    // The done button ends the brief text's typing.
    e->textDoneButton->sendActions(ui::ControlEvents::TouchUpInside);
    settle(h);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(e->textDoneButton->isEnabled());
}

// The text-mask editor per type: 93 re-targets and rebuilds, 94 and 110 only redraw the mask, a type
// without a masking text shows the panel empty; 93 and 94 take the keyboard at once, 110 on a tap.
TEST_F(TextTools, TextMaskEditorPerType) {
    struct Case {
        vl::LabType type;
        bool hasText, rebuilds, keyboard;
    };
    for (const Case& c : {Case{93, true, true, true}, Case{94, true, false, true}, Case{110, true, false, false},
                          Case{95, false, false, false}}) {
        SCOPED_TRACE(c.type);
        auto text = textNode("SUMMER");
        int changes = 0;
        registerLab(c.type, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
            if (!c.hasText) return;
            hooks.maskTextNode = [&](vl::LabBaseView&) { return text; };
            hooks.maskTextChanged = [&](vl::LabBaseView&, const vl::TextNodePtr& node) {
                EXPECT_EQ(node, text);
                ++changes;
                return c.rebuilds;
            };
        });
        Harness h("phone-390");
        auto e = push(h, c.type);
        e->editMaskAction(nullptr);
        settle(h);
        ASSERT_TRUE(e->maskToolView);
        EXPECT_TRUE(e->maskToolView->multiLine());
        EXPECT_EQ(e->maskToolView->superview(), e->bottomBodyView.get());
        EXPECT_EQ(e->maskToolView->textNode(), c.hasText ? text : nullptr);
        EXPECT_EQ(ui::Keyboard::shared().isVisible(), c.keyboard);

        const int before = rebuilds(*e);
        text->wording = "SUMMER NIGHTS";
        const gfx::Rect shortBounds = text->bounds;
        e->maskToolView->updateBlock(text);
        EXPECT_EQ(changes, c.hasText ? 1 : 0);
        EXPECT_EQ(rebuilds(*e), before + (c.rebuilds ? 1 : 0));
        // The node measured its new text before the template used it.
        if (c.hasText) {
            EXPECT_GT(text->bounds.width(), shortBounds.width());
        }
        ui::Keyboard::shared().hide();
        e->finishActionWithAnimated(false);
        h.runUntilIdle();
        vl::LabSetupRegistry::shared().removeSetups(c.type, c.type);
    }
}

// The title handler of the blur text: the first tap opens the text-mask editor through the edit-mask
// button (disabled while it works), a later tap only puts the keyboard away.
TEST_F(TextTools, MaskTitleTapOpensOnceThenEndsTyping) {
    auto text = textNode("Blur");
    registerLab(94, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.maskTextNode = [&](vl::LabBaseView&) { return text; };
    });
    Harness h("phone-390");
    auto e = push(h, 94);
    ASSERT_TRUE(e->editMaskButton());
    EXPECT_FALSE(e->editMaskButton()->isHidden());
    e->editMaskText();
    settle(h);
    ASSERT_TRUE(e->maskToolView);
    EXPECT_TRUE(e->editMaskButton()->isEnabled());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    auto tool = e->maskToolView;
    e->editMaskText();
    settle(h);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(e->maskToolView, tool);
    EXPECT_TRUE(e->bottomContainerView);

    // The edit-mask button itself re-opens the panel with the same tool.
    e->finishActionWithAnimated(false);
    e->editMaskButton()->sendActions(ui::ControlEvents::TouchUpInside);
    settle(h);
    EXPECT_EQ(e->maskToolView, tool);
    EXPECT_EQ(tool->superview(), e->bottomBodyView.get());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    // The shared done button now carries the mask's action.
    e->textDoneButton->sendActions(ui::ControlEvents::TouchUpInside);
    settle(h);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
}

// The panel follows the tool: without the keyboard it rests on the bottom edge, with it the header
// and the tool's input row stand 15 points above the keyboard; the body ends where the strip ends.
TEST_F(TextTools, PanelFitWithAndWithoutTheKeyboard) {
    auto text = textNode("Line one");
    registerLab(93, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.maskTextNode = [&](vl::LabBaseView&) { return text; };
        hooks.maskTextChanged = [](vl::LabBaseView&, const vl::TextNodePtr&) { return false; };
    });
    Harness h("phone-390");
    auto e = push(h, 93);
    e->initTextMaskView();
    settle(h);
    auto& tool = *e->maskToolView;
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    const double H = height(e->view()), kh = e->keyboardHeight;
    ASSERT_GT(kh, 0);
    // The keyboard's placement (the positioning rule) and the fit agree.
    EXPECT_NEAR(bottomInEditor(*e, *tool.topView()), H - kh - 15, 1e-6);
    tool.frameBlock();
    settle(h, 0.1);
    const double hc = e->safeBottom() + maxY(*tool.contentScrollView()) + e->bottomHeaderHeight;
    EXPECT_DOUBLE_EQ(height(e->bottomContainerView), hc);
    EXPECT_DOUBLE_EQ(width(e->bottomContainerView), e->minWidth);
    EXPECT_DOUBLE_EQ(height(e->bottomBodyView), hc - e->bottomHeaderHeight);
    EXPECT_DOUBLE_EQ(height(e->bottomBgView), e->bottomHeaderHeight + hc);
    EXPECT_NEAR(bottomInEditor(*e, *tool.topView()), H - kh - 15, 1e-6);
    EXPECT_DOUBLE_EQ(e->bottomY, y(e->bottomContainerView));
    // The canvas is centred in the space above the panel.
    EXPECT_NEAR(e->baseView()->center().y, y(e->bottomContainerView) / 2, 1e-6);

    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/text_mask_editor.png").ok());

    e->maskDoneAction(e->textDoneButton.get());
    settle(h);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(e->keyboardHeight, 0);
    tool.frameBlock();
    EXPECT_DOUBLE_EQ(maxY(*e->bottomContainerView), H);
    EXPECT_TRUE(e->textDoneButton->isHidden());
}

TEST_F(TextTools, PanelFitOnTheTabletKeepsItsMargins) {
    auto text = textNode("Line one");
    registerLab(93, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.maskTextNode = [&](vl::LabBaseView&) { return text; };
    });
    Harness h("tablet-1024");
    auto e = push(h, 93);
    e->initTextMaskView();
    settle(h);
    e->maskDoneAction(e->textDoneButton.get());
    settle(h);
    ASSERT_EQ(e->keyboardHeight, 0);
    auto& tool = *e->maskToolView;
    tool.frameBlock();
    const double hc = maxY(*tool.contentScrollView()) + e->bottomHeaderHeight;
    EXPECT_DOUBLE_EQ(height(e->bottomContainerView), hc);
    EXPECT_DOUBLE_EQ(width(e->bottomContainerView), e->minWidth - 20);
    EXPECT_DOUBLE_EQ(height(e->bottomBgView), hc);
    EXPECT_DOUBLE_EQ(maxY(*e->bottomContainerView), height(e->view()) - std::max(e->safeBottom(), 10.0));
}

// The caption hand-off: the text panel without the add button, on the template's node; a change runs
// the template's write-back; a tap on another caption keeps the panel and replaces node and handler.
TEST_F(TextTools, CaptionHandOffReplacesNodeAndHandler) {
    registerLab(21, 3);
    Harness h("phone-390");
    auto e = push(h, 21);
    auto title = textNode("Title"), subtitle = textNode("Subtitle");
    int titleReloads = 0, subtitleReloads = 0;
    e->editCaptionNode(title, false, [&] { ++titleReloads; });
    settle(h);
    ASSERT_TRUE(e->textSettingView);
    EXPECT_FALSE(e->allowMultiText);
    EXPECT_FALSE(e->addTextButton);
    e->textSettingView->updateBlock(title);
    EXPECT_EQ(titleReloads, 1);
    auto panel = e->textSettingView;
    e->editCaptionNode(subtitle, false, [&] { ++subtitleReloads; });
    EXPECT_EQ(e->textSettingView, panel);
    e->textSettingView->updateBlock(subtitle);
    EXPECT_EQ(titleReloads, 1);
    EXPECT_EQ(subtitleReloads, 1);
}

// The five-frame template's caption: the end of its caption area lands 10 points above the panel,
// animated when the panel had to open (the caption's field then takes the keyboard), at once when
// it was open.
TEST_F(TextTools, FiveFrameCaptionStandsAboveThePanel) {
    registerLab(34, 5);
    Harness h("phone-390");
    auto e = push(h, 34);
    auto field = ui::make<ui::TextField>(gfx::Rect{10, 10, 200, 30});
    e->baseView()->addSubview(field);
    const double areaBottom = 0.8 * height(e->baseView());
    auto title = textNode("Five"), subtitle = textNode("frames");
    int reloads = 0;
    e->editCaptionNodeAbovePanel(title, false, [&] { ++reloads; }, areaBottom, field);
    h.advance(0.1);
    // Under way: nothing has taken the keyboard yet.
    EXPECT_FALSE(field->isFirstResponder());
    settle(h);
    const double VH = height(e->view());
    auto placed = [&] {
        const double Ht = height(e->baseView());
        const double hb = height(e->bottomContainerView);
        EXPECT_NEAR(e->baseView()->center().y, VH - hb + (Ht - areaBottom - 10) - Ht / 2, 1e-6);
        EXPECT_NEAR(y(e->baseView()) + areaBottom, y(e->bottomContainerView) - 10, 1e-6);
        EXPECT_DOUBLE_EQ(e->bottomContainerView->center().y, VH - hb / 2);
        EXPECT_EQ(e->navigationView()->alpha(), 0);
        EXPECT_DOUBLE_EQ(e->bottomY, y(e->bottomContainerView));
    };
    placed();
    EXPECT_TRUE(field->isFirstResponder());
    e->textSettingView->updateBlock(title);
    EXPECT_EQ(reloads, 1);

    // The subtitle while the panel is open: placed at once.
    field->resignFirstResponder();
    e->baseView()->setCenter({100, 100});
    e->editCaptionNodeAbovePanel(subtitle, false, [&] { ++reloads; }, areaBottom, field);
    placed();
    EXPECT_TRUE(field->isFirstResponder());
}

// Palette colours: a tap on colour 2 opens the stroke panel with entry 1 marked, and a chosen colour
// changes only that entry.
TEST_F(TextTools, PaletteColourTwoChangesOnlyItsEntry) {
    std::vector<gfx::Color> palette{gfx::Color::p3(200, 10, 10), gfx::Color::p3(10, 10, 200)};
    registerLab(17, 1, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.strokeColor = [&](const vl::LabBaseView&, std::int64_t target) -> std::optional<gfx::Color> {
            if (target == 2) return palette[0];
            if (target == 3) return palette[1];
            return std::nullopt;
        };
        hooks.setStrokeColor = [&](vl::LabBaseView&, const gfx::Color& c, std::int64_t target) {
            if (target == 2) palette[0] = c;
            if (target == 3) palette[1] = c;
        };
    });
    Harness h("phone-390");
    auto e = push(h, 17);
    e->editPaletteColor(false);
    settle(h);
    EXPECT_EQ(e->colorActionType, 3);
    ASSERT_TRUE(std::dynamic_pointer_cast<vl::LabFramePanels>(e->toolPanel));
    ASSERT_TRUE(e->canvasColorView);
    EXPECT_EQ(e->canvasColorView->selectedColorArray, (std::vector<gfx::Color>{gfx::Color::p3(10, 10, 200)}));
    e->canvasColorView->selectedBlock({gfx::Color::p3(0, 160, 0)}, 0);
    EXPECT_EQ(palette[0], gfx::Color::p3(200, 10, 10));
    EXPECT_EQ(palette[1], gfx::Color::p3(0, 160, 0));
    // Colour 1 next: the open panel gives way and entry 0 is the target.
    e->editPaletteColor(true);
    settle(h);
    EXPECT_EQ(e->colorActionType, 2);
    EXPECT_EQ(e->canvasColorView->selectedColorArray, (std::vector<gfx::Color>{gfx::Color::p3(200, 10, 10)}));
}

// The border take-over: the tool's two captions and sticker join the editor's lists in order, shown
// neither highlighted nor editing; a rebuild adds nothing; later changes reach the tool's model.
TEST_F(TextTools, BorderTakeOverAddsCaptionsAndStickersOnce) {
    registerLab(8, 1);
    auto border = std::make_shared<vl::LabNode>();
    auto a = textNode("one"), b = textNode("two");
    a->tid = "100";
    b->tid = "101";
    a->ratioCenter = {0.3, 0.3};
    b->ratioCenter = {0.6, 0.6};
    border->textNodeArray = {a, b};
    auto sticker = std::make_shared<vl::StickerNode>();
    sticker->tid = "200";
    sticker->setImage(vl::testing::solidPicture(20, 20, {255, 0, 0, 255}));
    sticker->srcRatio = 1;
    sticker->widthRatio = 0.2;
    sticker->centerPoint = {0.5, 0.5};
    border->stickerNodeArray = {sticker};
    Harness h("phone-390");
    auto e = push(h, 8, [&](LaboratoryViewController& c) { c.borderNode = border; });
    auto check = [&] {
        ASSERT_EQ(e->textNodeArray, (std::vector<vl::TextNodePtr>{a, b}));
        ASSERT_EQ(e->stickerNodeArray, (std::vector<vl::StickerNodePtr>{sticker}));
        for (const auto& node : {a, b}) {
            auto view = e->textViewDictionary.at(node->tid);
            EXPECT_FALSE(view->highlighted());
            EXPECT_FALSE(view->isEditingLook());
            EXPECT_EQ(view->superview() != nullptr, true);
        }
        auto sv = e->stickerViewDictionary.at(sticker->tid);
        EXPECT_FALSE(sv->highlighted());
        EXPECT_EQ(sv->superview(), e->baseView().get());
    };
    check();
    e->setupLabView();
    h.runUntilIdle();
    check();
    EXPECT_EQ(e->textViewDictionary.size(), 2u);
    // A caption removed in the editor leaves the tool's model too.
    e->deleteTextNode(a);
    EXPECT_EQ(border->textNodeArray, (std::vector<vl::TextNodePtr>{b}));
}

TEST_F(TextTools, BorderTemplateWithoutModelTakesNothing) {
    registerLab(8, 1);
    Harness h("phone-390");
    auto e = push(h, 8);
    EXPECT_TRUE(e->textNodeArray.empty());
    EXPECT_TRUE(e->stickerNodeArray.empty());
}

// The free collage's last photo gone: an open item sheet closes; without one nothing happens.
TEST_F(TextTools, EndOfEditingClosesAnOpenItemSheetOnly) {
    registerLab(57, 2);
    Harness h("phone-390");
    auto e = push(h, 57);
    e->closeItemSheet();
    settle(h);
    EXPECT_FALSE(e->sheetContainerView);
    tapSlot(h, *e, 0);
    ASSERT_TRUE(e->sheetContainerView);
    e->closeItemSheet();
    settle(h);
    EXPECT_FALSE(e->sheetContainerView);
    EXPECT_FALSE(e->itemSheet);
}

}  // namespace
