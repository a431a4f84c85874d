// Captions on the canvas: drawing a box with the text tool (kept over 15 points, dropped at 15 or
// less, a start within 5 points of a caption starts none), typing, snapping a dragged caption to
// the centre lines, and deleting.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/text_node_view.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/undo_manager.h"
#include "toolkit/date_function.h"
#include "platform/ui/button.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;

class EditorCaptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-captions-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(9701, 9701, 0, nullptr, false,
                                                                               [](vl::testing::FixtureLab& lab) {
                                                                                   lab.testSettings().allowAdd = true;
                                                                               }));
    }
    void TearDown() override {
        vl::LabSetupRegistry::shared().removeSetups(9701, 9701);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h, bool keepFirst = false) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setLabType(9701);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        editor->mainMenuView(*editor->menuView(), editor->menuItemOfType(vl::MenuItemType::Text));
        // The panel slides in and makes a first caption, with the keyboard; tests that start from an
        // empty canvas drop it.
        h.advance(0.6);
        h.runUntilIdle();
        if (!keepFirst && editor->textNodeArray.size() == 1) {
            editor->deleteTextNode(editor->editingTextNode());
            ui::Keyboard::shared().hide();
            h.advance(0.5);
            h.runUntilIdle();
        }
        return editor;
    }

    // A point of the canvas in the window.
    static gfx::Point onCanvas(const LaboratoryViewController& e, double x, double y) {
        return Harness::toScreen(*e.baseView(), {x, y});
    }

    // A finger put down, held until the canvas has the touch, moved in steps and lifted.
    static void draw(Harness& h, gfx::Point from, gfx::Point to) {
        auto& t = h.touches();
        t.touchDown(1, from);
        h.advance(0.2);
        for (int i = 1; i <= 8; ++i)
            t.touchMove(1, {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
        t.touchUp(1, to);
        h.runUntilIdle();
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EditorCaptions, DrawingABoxKeepsItOver15PointsAndDropsSmallerOnes) {
    Harness h("phone-390");
    auto e = open(h);
    ASSERT_TRUE(e->editingText);
    ASSERT_TRUE(e->baseView()->allowSwipe());
    const gfx::Size content = e->baseView()->viewSize;
    // 100 x 40 points from (50, 60): a caption of that box, centred on the drag's middle.
    draw(h, onCanvas(*e, 50, 60), onCanvas(*e, 150, 100));
    h.runUntilIdle();
    ASSERT_EQ(e->textNodeArray.size(), 1u);
    const auto node = e->textNodeArray[0];
    EXPECT_NEAR(node->bounds.size.width, 100, 1e-6);
    EXPECT_NEAR(node->bounds.size.height, 40, 1e-6);
    EXPECT_NEAR(node->ratioCenter.x * content.width, 100, 1e-6);
    EXPECT_NEAR(node->ratioCenter.y * content.height, 80, 1e-6);
    EXPECT_FALSE(e->touchNewText);
    // 10 x 40: no caption.
    draw(h, onCanvas(*e, 200, 300), onCanvas(*e, 210, 340));
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 1u);
    // A start 4 points beside the caption's view belongs to it: no new caption.
    const gfx::Rect f = e->textViewDictionary[node->tid]->frame();
    draw(h, onCanvas(*e, f.maxX() + 4, f.midY()), onCanvas(*e, f.maxX() + 100, f.midY() + 60));
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 1u);
}

TEST_F(EditorCaptions, TypingSnappingAndDeleting) {
    Harness h("phone-390");
    auto e = open(h);
    e->addTextAction(nullptr);
    e->addTextAction(nullptr);
    ASSERT_EQ(e->textNodeArray.size(), 2u);
    // Made within one millisecond, yet each has its own id and view.
    EXPECT_NE(e->textNodeArray[0]->tid, e->textNodeArray[1]->tid);
    EXPECT_EQ(e->textViewDictionary.size(), 2u);
    auto second = e->textNodeArray[1];
    EXPECT_EQ(e->etid, second->tid);
    EXPECT_EQ(e->editingTextView, e->textViewDictionary[second->tid]);
    // Typing: the wording follows the text view; two returns in a row end typing and are removed.
    e->editingTextView->textView->setText("Hello\n\n");
    e->updateEditingTextView();
    EXPECT_EQ(second->wording, std::optional<std::string>("Hello"));
    EXPECT_FALSE(second->tempFrame);

    // Dragging: released 4 points off the vertical centre line it snaps; 5 points off it does not.
    auto view = e->textViewDictionary[second->tid];
    const double W = vl::frame::width(*e->baseView());
    for (double off : {4.0, 5.0}) {
        SCOPED_TRACE(off);
        const gfx::Point from = Harness::toScreen(*view, {view->bounds().midX(), view->bounds().midY()});
        const gfx::Point start = view->center();
        const gfx::Point to{from.x + (W / 2 + off - start.x), from.y + 37};
        h.drag(from, to, 8);
        h.runUntilIdle();
        const double x = second->ratioCenter.x * e->baseView()->viewSize.width;
        if (off < 5)
            EXPECT_DOUBLE_EQ(x, W / 2);
        else
            EXPECT_NEAR(x, W / 2 + off, 0.5);
    }

    // Deleting the selected caption removes its node and view.
    e->deleteTextNode(e->editingTextNode());
    EXPECT_EQ(e->textNodeArray.size(), 1u);
    EXPECT_EQ(e->textViewDictionary.count(second->tid), 0u);
    EXPECT_FALSE(view->superview());
    EXPECT_TRUE(e->etid.empty());
}

// Text-change notifications: the selected caption follows its own text view; another screen's
// field keeps its undo history.
TEST_F(EditorCaptions, TextChangesAreFollowedForTheEditorsOwnInputsOnly) {
    Harness h("phone-390");
    auto e = open(h);
    e->addTextAction(nullptr);
    auto view = e->editingTextView;
    ASSERT_TRUE(view);
    view->textView->undoManager()->registerUndo([] {});
    view->textView->setText("Typed");
    base::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification, view->textView.get());
    EXPECT_EQ(view->node()->wording, std::optional<std::string>("Typed"));
    EXPECT_FALSE(view->textView->undoManager()->canUndo());

    auto foreign = ui::make<ui::TextField>(gfx::Rect{0, 0, 100, 30});
    foreign->undoManager()->registerUndo([] {});
    base::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, foreign.get());
    EXPECT_TRUE(foreign->undoManager()->canUndo());
}

TEST_F(EditorCaptions, TheNumberCollageTakesTheCalendarYear) {
    vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(61, 61, 2));
    Harness h("phone-390");
    auto home = ui::makeController<vl::BaseViewController>();
    nav_ = ui::makeController<vl::BaseNavigationController>(home);
    h.window()->setRootViewController(nav_);
    auto e = ui::makeController<LaboratoryViewController>();
    e->setLabType(61);
    nav_->pushViewController(e, false);
    h.runUntilIdle();
    ASSERT_TRUE(e->numberTextField);
    EXPECT_EQ(e->numberTextField->text(), vl::PublicFunction::todayString().substr(0, 4));
    EXPECT_EQ(e->numberView->bounds().height(), 24);
    EXPECT_LT(vl::frame::maxX(e->numberView), vl::frame::x(e->clearButton()));
    EXPECT_EQ(e->numDoneButton->alpha(), 0);
    // Another type's menu removes the field.
    vl::LabSetupRegistry::shared().removeSetups(61, 61);
    e->setupWithLabType(9701);
    EXPECT_FALSE(e->numberTextField);
}

// The edit tool: its handles sit on the corners of the turned box; the rotate-and-scale handle
// dragged from 100 to 150 points from the centre turns font size 40 into 60 without turning, a
// quarter turn around the centre adds 90 degrees, and the size stays between 14 and half the
// canvas width; the move handle moves without snapping; the delete handle deletes.
TEST_F(EditorCaptions, TheEditToolTurnsScalesMovesAndDeletes) {
    Harness h("phone-390");
    auto e = open(h, true);
    ASSERT_EQ(e->textNodeArray.size(), 1u);   // made when the panel slid in
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    auto node = e->textNodeArray[0];
    auto view = e->editingTextView;
    ASSERT_TRUE(view);
    view->textView->setText("Caption");
    e->updateEditingTextView();
    ASSERT_EQ(node->fontSize, 40);
    ASSERT_FALSE(e->dragButton->isHidden());
    ASSERT_FALSE(e->panButton->isHidden());
    EXPECT_TRUE(e->stickerDoneButton->isHidden());
    const gfx::Point c = view->center();
    const double w = node->bounds.size.width, hh = node->bounds.size.height;
    EXPECT_NEAR(e->deleteButton->center().x, c.x - w / 2, 1e-9);
    EXPECT_NEAR(e->deleteButton->center().y, c.y - hh / 2, 1e-9);
    EXPECT_NEAR(e->dragButton->center().x, c.x + w / 2, 1e-9);
    EXPECT_NEAR(e->dragButton->center().y, c.y + hh / 2, 1e-9);

    // The handle dragged to `factor` times its distance from the centre, turned by `quarter` turns.
    auto dragHandle = [&](double factor, bool quarter) {
        const gfx::Point from = e->dragButton->center();
        gfx::Point r{(from.x - c.x) * factor, (from.y - c.y) * factor};
        if (quarter) r = {-r.y, r.x};
        h.drag(onCanvas(*e, from.x, from.y), onCanvas(*e, c.x + r.x, c.y + r.y), 2);
        h.runUntilIdle();
    };
    // Along the same direction, half as far again.
    dragHandle(1.5, false);
    EXPECT_EQ(node->fontSize, 60);
    EXPECT_EQ(node->transformAngle, 0);
    // A quarter turn clockwise around the centre, at the same distance.
    dragHandle(1, true);
    EXPECT_NEAR(double(node->transformAngle), 90, 1);
    EXPECT_NEAR(double(node->fontSize), 60, 1);
    // The handles follow the turned box: the drag handle on its (turned) bottom-right corner.
    {
        const double a = double(node->transformAngle) * M_PI / 180;
        const double bw = node->bounds.size.width / 2, bh = node->bounds.size.height / 2;
        EXPECT_NEAR(e->dragButton->center().x, c.x + bw * std::cos(a) - bh * std::sin(a), 1e-6);
        EXPECT_NEAR(e->dragButton->center().y, c.y + bw * std::sin(a) + bh * std::cos(a), 1e-6);
    }
    // Close to the centre, and far out: the size stays between 14 and half the canvas width.
    dragHandle(0.1, false);
    EXPECT_EQ(node->fontSize, 14);
    node->fontSize = 60;
    e->refreshEditingText(node);
    dragHandle(3.5, false);
    EXPECT_EQ(node->fontSize, std::int64_t(vl::frame::width(*e->baseView()) / 2));
    node->fontSize = 40;
    node->transformAngle = 0;
    e->refreshEditingText(node);

    // The move handle: 3 points off the centre line stays 3 points off.
    const double W = vl::frame::width(*e->baseView());
    const gfx::Point p = e->panButton->center();
    const double dx = W / 2 + 3 - view->center().x;
    h.drag(onCanvas(*e, p.x, p.y), onCanvas(*e, p.x + dx, p.y + 30), 4);
    h.runUntilIdle();
    EXPECT_NEAR(node->ratioCenter.x * e->baseView()->viewSize.width, W / 2 + 3, 1e-6);

    // The delete handle: the caption goes and the handles hide; another caption is selected by a tap.
    e->addTextAction(nullptr);
    auto other = e->editingTextView;
    e->textTapAction(*view);
    ASSERT_EQ(e->etid, node->tid);
    h.tap(onCanvas(*e, e->deleteButton->center().x, e->deleteButton->center().y));
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 1u);
    EXPECT_EQ(e->textViewDictionary.count(node->tid), 0u);
    EXPECT_TRUE(e->deleteButton->isHidden());
    EXPECT_TRUE(e->dragButton->isHidden());
    EXPECT_TRUE(e->etid.empty());
    e->textTapAction(*other);
    EXPECT_EQ(e->etid, other->node()->tid);
    EXPECT_FALSE(e->deleteButton->isHidden());
}

}  // namespace
