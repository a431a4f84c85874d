/*
 * Tests the Grid photo editor on a simulated phone 390 pt wide, with injected touches and a clock
 * that the tests step by hand. Most tests put an EditViewController alone on an ImageNode, act
 * through touches or by calling its tool methods, and then read the result from the node, the
 * views and the count of editBlock calls. The hand-off and export tests start from
 * MainViewController instead, because they check what the collage makes of the same node.
 * Animations move on only when the clock is advanced, so a test has to step past an animation
 * before it checks the final state.
 */
#include "grid/edit_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/touch_views.h"
#include "editor/lab_blur_watermark_panels.h"
#include "grid/custom_cell.h"
#include "grid/grid_export.h"
#include "grid/main_view_controller.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/window.h"
#include "toolkit/device_manager.h"
#include "toolkit/filter_helper.h"

namespace {

namespace fs = std::filesystem;
using vl::EditViewController;
using vl::ImageNode;
using vl::ImageNodePtr;

// One flat colour, for tests where the content of the picture does not matter. NoneSkipLast gives
// a bitmap without alpha, so the picture is opaque.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Four quadrants of different colours, so that a crop or a blur shows in the pixels.
gfx::ImagePtr quadrants(int w, int h) {
    // The whole bitmap starts red, and the loop then overwrites three quarters: blue top right,
    // green bottom left, yellow bottom right. With an odd size the integer halves give the extra
    // column and row to the right and bottom quarters.
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill({250, 0, 0, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= w / 2 && y < h / 2) b->setPixel(x, y, {0, 0, 250, 255});
            if (x < w / 2 && y >= h / 2) b->setPixel(x, y, {0, 200, 0, 255});
            if (x >= w / 2 && y >= h / 2) b->setPixel(x, y, {250, 250, 0, 255});
        }
    return gfx::Image::make(b);
}

// Fixture shared by all tests here. A test uses either `editor`, through open() or openPhoto(), or
// `grid`, which it builds itself; the pointers it does not use stay null, so cellFrame(),
// snapshotless helpers for panels and the like need open() first.
class PhotoEditor : public photos::testing::LibraryFixture {
public:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::installPictureTable();
        openLibrary();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        // WindowManager is a process-wide singleton, so it must be given this harness's window
        // before any controller is built, and be reset in TearDown, or it would carry state into
        // the next test.
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    void TearDown() override {
        // The registered watermark factory may capture locals of the test body by reference. Those
        // are gone by now, so it is dropped before anything else is torn down.
        vl::registerLabWatermarkEditor(nullptr);
        // The controllers are let go before the harness, whose window shows them, and the
        // singleton is reset after the harness has gone.
        editor.reset();
        grid.reset();
        nav.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // The editor alone on a node, counting its editBlock calls.
    EditViewController& open(ImageNodePtr node) {
        // The parameter hides the member of the same name, hence `this->`. The member has to be
        // set because the handler below compares each reported node with it, which proves that the
        // editor reports the very node it was given and not a copy.
        this->node = node;
        editor = EditViewController::initWithImageNode(node);
        // The handler is installed before the view loads, so an edit reported during opening would
        // be counted too. `edits` is not reset here: a test that opens several editors sets it to
        // 0 after each opening.
        editor->editBlock = [this](const ImageNodePtr& edited) {
            EXPECT_EQ(edited, this->node);
            ++edits;
        };
        nav = ui::makeController<vl::BaseNavigationController>(editor);
        // Becoming the root controller brings the editor on screen, and running until idle lets
        // loading and layout finish, so callers can read real frames straight away.
        harness->window()->setRootViewController(nav);
        harness->runUntilIdle();
        return *editor;
    }
    // The ratio -1 keeps the photo's own shape: 300 by 200 gives 1.5, and across the 390 pt screen
    // the cell becomes 390 by 260. Several expected values below rest on these numbers.
    EditViewController& openPhoto(int w = 300, int h = 200) {
        auto n = ImageNode::make();
        n->setupWithPhoto(quadrants(w, h), -1);
        return open(n);
    }
    gfx::Point onScreen(const std::shared_ptr<ui::View>& view, gfx::Point local) {
        return host::testing::Harness::toScreen(*view, local);
    }
    // The frame is in the superview's coordinates, yet the tests pass its points to drag() as
    // screen points. That works as long as the superview starts at the screen's origin; for views
    // nested deeper use onScreen().
    gfx::Rect cellFrame() { return editor->containerView->frame(); }
    // Writes a picture for a person to look at; it is not compared with a reference. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    void snapshot(const std::string& name) {
        const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
        fs::create_directories(dir);
        harness->runUntilIdle();
        ASSERT_TRUE(harness->snapshotToPNG((dir / name).string()).ok());
    }
    // Calls the menu's delegate method directly instead of tapping the entry, then steps the clock
    // so that the panel has settled before its geometry is read.
    void openPanel(const vl::MenuItemPtr& item) {
        editor->mainMenuView(*editor->menuView, item);
        harness->advance(0.6);
        harness->runUntilIdle();
    }
    // Closes the panel as its Done action does, then advances the clock so that checks made after
    // the call see the closed state.
    void closePanel() {
        editor->bottomDoneAction();
        harness->advance(0.35);
        harness->runUntilIdle();
    }

    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<EditViewController> editor;
    std::shared_ptr<vl::MainViewController> grid;
    std::shared_ptr<vl::BaseNavigationController> nav;
    ImageNodePtr node;
    // Number of editBlock calls so far. gtest builds a new fixture for each test, so it starts at
    // 0 there.
    int edits = 0;
};

// --- The hand-off from the Grid editor --------------------------------------------------------------------

TEST_F(PhotoEditor, TapZoomsToTheTargetFramePushesAndEditsTheVeryNode) {
    // Follows one photo through the whole hand-off: tap, zoom, push, edit, pop. The zoom must end
    // exactly where the editor puts its cell, or the picture would jump when the editor takes
    // over.
    grid = ui::makeController<vl::MainViewController>();
    nav = ui::makeController<vl::BaseNavigationController>(grid);
    harness->window()->setRootViewController(nav);
    harness->runUntilIdle();
    grid->appendPhotos({quadrants(300, 200), solid(200, 300, {0, 0, 250, 255})});
    harness->runUntilIdle();
    auto cell = grid->collectionView->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
    ASSERT_TRUE(cell);
    const ImageNodePtr tapped = grid->dataSource[0];
    harness->tap(*cell);
    ASSERT_TRUE(grid->pushImageView);
    // The zoom: from the cell to the photo fitted between the bars.
    const gfx::Rect target = grid->photoEditorTargetFrame(*tapped);
    // The photo is centred between the bars. The free area runs from T + 44 down to 844 - (B + m),
    // so its middle is half the sum of the two; the photo is 390 / 1.5 = 260 pt high, and its top
    // lies 130 above that middle.
    const double T = grid->safeTop(), B = grid->safeBottom(), m = vl::hostedMenuHeight();
    EXPECT_NEAR(target.width(), 390, 1e-9);
    EXPECT_NEAR(target.height(), 260, 1e-9);
    EXPECT_NEAR(target.y(), (844 - (B + m) + T + 44) / 2 - 130, 1e-9);
    // At 0.299 s the zoom is all but finished and its image view still exists. The next 0.01 s
    // takes the clock to 0.309 s, after which the transition view must be gone and the editor
    // pushed.
    harness->advance(0.299);
    EXPECT_NEAR(grid->pushImageView->frame().y(), target.y(), 1.5);
    EXPECT_NEAR(grid->pushImageView->frame().width(), target.width(), 1.5);
    harness->advance(0.01);
    harness->runUntilIdle();
    EXPECT_FALSE(grid->pushTransitionView);
    auto pushed = grid->photoEditor.lock();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(nav->topViewController(), pushed.get());
    EXPECT_EQ(pushed->imageNode, tapped);   // the node itself, no copy
    // The collage limits its cells in one direction, depending on how it scrolls; the other
    // dimension is handed over as 0.
    if (grid->scrollDirection == 1)
        EXPECT_EQ(pushed->itemMaxSize, (gfx::Size{0, grid->itemMaxHeight}));
    else
        EXPECT_EQ(pushed->itemMaxSize, (gfx::Size{grid->itemMaxWidth, 0}));
    // The editor's cell lies where the zoom ended.
    const gfx::Rect landed = pushed->containerView->frame();
    EXPECT_NEAR(landed.x(), target.x(), 1e-6);
    EXPECT_NEAR(landed.y(), target.y(), 1e-6);
    EXPECT_NEAR(landed.width(), target.width(), 1e-6);

    // A change in the editor lays the collage out again at once: a square ratio.
    const double before = grid->flowLayout->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(0, 0))->frame().height();
    // The column width stays the same, so the height goes from width / 1.5 to width / 1, which is
    // 1.5 times as high. The layout is read without running the loop in between, so the collage
    // has to be laid out again inside this call.
    pushed->ratioPicked(5, true, 1.0);
    const double after = grid->flowLayout->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(0, 0))->frame().height();
    EXPECT_NEAR(after / before, 1.5, 1e-6);
    // The editor holds the Grid editor weakly: leaving it keeps every change.
    nav->popViewControllerAnimated(false);
    harness->runUntilIdle();
    EXPECT_NEAR(tapped->contentTargetRatio(), 1.0, 1e-12);
}

// Each change must be reported exactly once, neither missed nor doubled. Every case gets a fresh
// editor, so "device cleared" runs on a photo that has no frame and is still expected to report.
TEST_F(PhotoEditor, EditBlockFollowsEveryChangeOfTheNode) {
    struct Case {
        const char* name;
        std::function<void(PhotoEditor&)> change;
    };
    const Case cases[] = {
        {"ratio", [](PhotoEditor& t) { t.editor->ratioPicked(6, true, 3.0 / 4.0); }},
        {"fill", [](PhotoEditor& t) { t.editor->canvasColorsChosen({gfx::Color::displayP3(1, 0, 0, 1)}); }},
        {"corner", [](PhotoEditor& t) { t.editor->cornerChanged(12); }},
        {"filter", [](PhotoEditor& t) { t.editor->filterPicked(3); }},
        {"replace", [](PhotoEditor& t) { t.editor->photoPicked(solid(100, 100, {0, 0, 250, 255})); }},
        {"device chosen", [](PhotoEditor& t) { t.editor->devicePicked(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0)); }},
        {"device cleared", [](PhotoEditor& t) { t.editor->devicePicked(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPhoto();
        edits = 0;
        c.change(*this);
        harness->runUntilIdle();
        EXPECT_EQ(edits, 1);
    }
}

// --- Gestures --------------------------------------------------------------------------------------------

TEST_F(PhotoEditor, AMovedPhotoSnapsBackFlushOverThreeTenthsOfASecondThenWritesTheCrop) {
    // The photo has the shape of its window and fills it exactly, so any move opens a gap. The
    // drag of 60 pt to the right leaves up to 60 pt uncovered on the left, and the picture has to
    // return to x = 0.
    auto& e = openPhoto();
    const gfx::Rect cell = cellFrame();
    const gfx::Point from{cell.center().x, cell.center().y};
    harness->drag(from, {from.x + 60, from.y});
    // A gap opened on the left; the picture is on its way back.
    harness->advance(0.15);
    // center() already holds the final position while the presentation layer holds the one on
    // screen. After half of the 0.3 s a linear return would have 30 of the 60 pt left; easing out
    // leaves less.
    const gfx::Point shown = e.srcImageView->layer()->presentationLayer()->position();
    EXPECT_GT(shown.x, e.srcImageView->center().x);   // still on the way, eased out past halfway
    EXPECT_LT(shown.x, e.srcImageView->center().x + 30);
    // The crop is written when the snap back ends, not when the finger lifts, so nothing is
    // reported yet.
    EXPECT_EQ(edits, 0);
    harness->advance(0.2);
    harness->runUntilIdle();
    EXPECT_NEAR(e.srcImageView->frame().x(), 0, 1e-9);
    EXPECT_EQ(edits, 1);
    // Offset 0 and width 1 mean that the window shows the whole width of the picture again.
    EXPECT_NEAR(node->imgXRatio, 0, 1e-9);
    EXPECT_NEAR(node->imgWidthRatio, 1, 1e-9);
}

// Halving the 390 pt picture would give 195 pt and leave the window partly empty, so it returns to
// 390. Doubling gives 780 and is kept.
TEST_F(PhotoEditor, PinchStopsAtTheContentBoxAndHasNoUpperLimit) {
    struct Case {
        double scale;
        double width;
    };
    for (const Case c : {Case{0.5, 390}, Case{2.0, 780}}) {
        SCOPED_TRACE(c.scale);
        auto& e = openPhoto();
        edits = 0;
        harness->pinch(*e.srcImageView, c.scale);
        harness->runUntilIdle();
        harness->advance(0.35);
        EXPECT_NEAR(e.srcImageView->bounds().width(), c.width, 3);
        // The ratio is the share of the picture that the window shows: 390 / 780 = 0.5 after
        // doubling. It is worked out from the real width, so this check can be strict although the
        // pinched width above has a tolerance of 3 pt.
        EXPECT_NEAR(node->imgWidthRatio, 390 / e.srcImageView->bounds().width(), 1e-9);
        EXPECT_EQ(edits, 1);
    }
}

TEST_F(PhotoEditor, EdgeDragsCropTheCellFromEachSide) {
    // Each case starts 20 pt inside an edge and drags 60 pt inward.
    struct Case {
        // In `start`, -1 stands for 20 pt inside the near edge and -2 for 20 pt inside the far
        // edge; other values are fractions of the cell's size. The lambda `coord` below turns them
        // into points, so {0.5, -2} is the middle of the bottom edge, 20 pt up.
        const char* edge;
        gfx::Point start;   // fractions of the cell
        gfx::Point move;
        bool wider;         // the new ratio is wider than 1.5
    };
    const Case cases[] = {
        {"top", {0.5, -1}, {0, 60}, true},
        {"left", {-1, 0.5}, {60, 0}, false},
        {"bottom", {0.5, -2}, {0, -60}, true},
        {"right", {-2, 0.5}, {-60, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        auto& e = openPhoto();
        edits = 0;
        const gfx::Rect cell = cellFrame();
        auto coord = [](double f, double origin, double size) {
            if (f == -1) return origin + 20;
            if (f == -2) return origin + size - 20;
            return origin + size * f;
        };
        const gfx::Point start{coord(c.start.x, cell.x(), cell.width()), coord(c.start.y, cell.y(), cell.height())};
        harness->drag(start, {start.x + c.move.x, start.y + c.move.y});
        harness->runUntilIdle();
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(e.overlayEdge, 0);
        const double ratio = node->contentTargetRatio();
        // Cropping the height widens the cell: 60 pt off the 260 gives 390 / 200 = 1.95. Cropping
        // the width narrows it: 330 / 260 is about 1.27.
        EXPECT_EQ(ratio > 1.5, c.wider);
        EXPECT_NE(ratio, 1.5);
        EXPECT_DOUBLE_EQ(node->nodeTargetRatio, ratio);
        // The visible part of the picture must have the same shape as the cell, otherwise the
        // photo would be stretched.
        EXPECT_NEAR(node->imgVisibleRatio(), ratio, 1e-9);
        // The top and left edges leave the picture in place and the bottom and right ones take it
        // along, so the window always ends on the picture's far edge.
        if (c.move.y != 0) {
            EXPECT_LT(node->imgHeightRatio, 1);
            // Offsets are negative fractions of the picture's size. With 200 of 260 pt visible the
            // height ratio is about 0.769 and the offset about -0.231, so the window begins 23.1 %
            // down and ends on the picture's lower edge.
            EXPECT_NEAR(node->imgYRatio, -(1 - node->imgHeightRatio), 1e-9);
            EXPECT_NEAR(node->imgWidthRatio, 1, 1e-9);
        } else {
            EXPECT_LT(node->imgWidthRatio, 1);
            EXPECT_NEAR(node->imgXRatio, -(1 - node->imgWidthRatio), 1e-9);
            EXPECT_NEAR(node->imgHeightRatio, 1, 1e-9);
        }
        // The cell grows back to the largest size of the new ratio.
        const gfx::Size expected = node->nodeSizeWithMaxSize({390, e.maxContainerHeight});
        EXPECT_NEAR(e.containerView->bounds().width(), expected.width, 1e-9);
        EXPECT_NEAR(e.containerView->bounds().height(), expected.height, 1e-9);
    }
}

TEST_F(PhotoEditor, BottomEdgeOnlyMovesUpAndADeviceFrameTurnsEdgeDragsIntoMoves) {
    openPhoto();
    gfx::Rect cell = cellFrame();
    // Dragging the bottom edge outward has nothing to reveal, so the ratio stays 1.5. The finished
    // gesture is still reported once.
    harness->drag({cell.center().x, cell.maxY() - 20}, {cell.center().x, cell.maxY() + 30});
    harness->runUntilIdle();
    EXPECT_NEAR(node->contentTargetRatio(), 1.5, 1e-9);
    EXPECT_EQ(edits, 1);

    auto n = ImageNode::make();
    n->setupWithPhoto(quadrants(300, 200), -1);
    n->setDevice(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0));
    open(n);
    const double ratio = n->contentTargetRatio();
    const gfx::Rect window = editor->imageMaskView->bounds();
    // With a frame the photo's window is smaller than the cell and nested inside it, so the start
    // point is converted from the window's own coordinates. It lies 20 pt inside the window's top
    // edge, where a drag on an unframed photo would crop.
    const gfx::Point top = onScreen(editor->imageMaskView, {window.width() / 2, 20});
    harness->drag(top, {top.x, top.y + 40});
    harness->runUntilIdle();
    harness->advance(0.35);
    EXPECT_DOUBLE_EQ(n->contentTargetRatio(), ratio);
    EXPECT_EQ(editor->overlayEdge, 0);
}

// A cancelled touch must not leave the photo off its window or the cell half cropped: the move
// still snaps back and the edge drag keeps its crop, each with one report.
TEST_F(PhotoEditor, ACancelledPanEndsLikeAnEndedOne) {
    struct Case {
        const char* name;
        bool edge;
    };
    for (const Case c : {Case{"move", false}, Case{"edge", true}}) {
        SCOPED_TRACE(c.name);
        openPhoto();
        edits = 0;
        const gfx::Rect cell = cellFrame();
        const gfx::Point start = c.edge ? gfx::Point{cell.center().x, cell.y() + 20} : cell.center();
        auto& touches = harness->touches();
        touches.touchDown(1, start);
        // Six steps of 10 pt, one per frame at 60 Hz, add up to 60 pt. The touches are sent by
        // hand because the pan has to end with a cancel instead of a lift.
        for (int i = 1; i <= 6; ++i) {
            touches.touchMove(1, {start.x + (c.edge ? 0 : 10.0 * i), start.y + (c.edge ? 10.0 * i : 0)});
            harness->advance(1.0 / 60);
        }
        touches.touchCancel(1, {start.x, start.y + 60});
        harness->runUntilIdle();
        // Gives the 0.3 s snap back of the moved photo time to finish, since its edit is reported
        // at the end.
        harness->advance(0.35);
        EXPECT_EQ(edits, 1);
        if (c.edge)
            EXPECT_GT(node->contentTargetRatio(), 1.5);
        else
            EXPECT_NEAR(editor->srcImageView->frame().x(), 0, 1e-9);
    }
}

TEST_F(PhotoEditor, DeviceFrameDragAndPinchWriteCentreAndScale) {
    auto n = ImageNode::make();
    n->setupWithPhoto(quadrants(200, 300), -1);
    auto& e = open(n);
    openPanel(e.phoneItem);
    e.devicePicked(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0));
    harness->runUntilIdle();
    ASSERT_TRUE(n->device());
    EXPECT_TRUE(e.editingDevice);
    EXPECT_EQ(e.contentView->layer()->borderWidth(), 2);
    snapshot("photo-editor-device.png");
    edits = 0;
    // Drag: the centre moves by the drag, as fractions of the cell.
    const gfx::Size cell = e.containerView->bounds().size;
    const gfx::Point start = host::testing::Harness::centerOf(*e.bodyView);
    harness->drag(start, {start.x + 20, start.y - 30});
    harness->runUntilIdle();
    // The node's centre is a fraction of the cell, so the frame keeps its place at any cell size.
    // In a cell 300 pt wide, 20 pt would move x from 0.5 to about 0.567. The tight tolerance means
    // that the full length of the drag must count.
    EXPECT_NEAR(n->contentCenter.x, 0.5 + 20 / cell.width, 1e-6);
    EXPECT_NEAR(n->contentCenter.y, 0.5 - 30 / cell.height, 1e-6);
    EXPECT_EQ(edits, 1);
    // Pinch: the scale is the frame's on-screen height over the cell's, never below 0.1.
    struct Case {
        double pinch;
        double minimum;
    };
    for (const Case c : {Case{0.6, 0}, Case{0.05, 0.1}}) {
        SCOPED_TRACE(c.pinch);
        // Worked out before the pinch, because the pinch changes the body's bounds. The second
        // case starts from the already shrunken frame and falls below the limit, so 0.1 is
        // expected.
        const double expected = std::max(c.minimum, e.bodyView->bounds().height() * c.pinch / cell.height);
        harness->pinch(*e.bodyView, c.pinch);
        harness->runUntilIdle();
        EXPECT_NEAR(n->contentScale(), expected, 0.01);
        // While the fingers move, the size may live in a transform; at the end it must be in the
        // bounds, or the next pinch would start from a wrong height.
        EXPECT_TRUE(e.bodyView->transform().isIdentity());
    }
    // One drag and two pinches, each reported once.
    EXPECT_EQ(edits, 3);
    // Turning the frame is a change of the node too.
    ASSERT_TRUE(e.deviceOrientationControl);
    EXPECT_FALSE(e.deviceOrientationControl->isHidden());
    e.deviceOrientationControl->valueChangedBlock(1);
    EXPECT_TRUE(n->device()->landscape);
    EXPECT_EQ(edits, 4);
    closePanel();
    EXPECT_FALSE(e.editingDevice);
    EXPECT_FALSE(e.contentPinchGesture->isEnabled());
}

// While the Device tool is open the handles go round the device body, turned by the frame's angle,
// and follow it through its drag and pinch; they do nothing there and go when the panel closes.
TEST_F(PhotoEditor, HandlesGoRoundTheDeviceBodyWhileTheDeviceToolIsOpen) {
    auto n = ImageNode::make();
    n->setupWithPhoto(quadrants(200, 300), -1);
    n->deviceTransformAngle = 30;
    auto& e = open(n);
    openPanel(e.phoneItem);
    // No frame yet: nothing to go round.
    EXPECT_TRUE(e.deleteButton->isHidden());
    EXPECT_TRUE(e.dragButton->isHidden());
    e.devicePicked(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0));
    harness->runUntilIdle();
    ASSERT_TRUE(n->device());
    // Turns each corner's offset by 30 degrees about the body's centre. For a body of 100 by 200
    // the top left offset (-50, -100) becomes about (6.7, -111.6). Centres are compared directly,
    // so the handles and the body must share a superview.
    const auto expectRound = [&](const char* step) {
        SCOPED_TRACE(step);
        const gfx::Point c = e.bodyView->center();
        const gfx::Size b = e.bodyView->bounds().size;
        const double a = 30 * M_PI / 180;
        const auto corner = [&](double dx, double dy) {
            return gfx::Point{c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a)};
        };
        struct Handle {
            const char* name;
            std::shared_ptr<vl::CustomBlurButton> button;
            gfx::Point at;
        };
        for (const Handle& h : {Handle{"delete", e.deleteButton, corner(-b.width / 2, -b.height / 2)},
                                Handle{"pan", e.panButton, corner(b.width / 2, -b.height / 2)},
                                Handle{"drag", e.dragButton, corner(b.width / 2, b.height / 2)}}) {
            SCOPED_TRACE(h.name);
            EXPECT_FALSE(h.button->isHidden());
            EXPECT_NEAR(h.button->center().x, h.at.x, 1e-6);
            EXPECT_NEAR(h.button->center().y, h.at.y, 1e-6);
        }
        EXPECT_TRUE(e.stickerDoneButton->isHidden());
    };
    expectRound("chosen");
    const gfx::Point start = host::testing::Harness::centerOf(*e.bodyView);
    harness->drag(start, {start.x + 20, start.y - 30});
    harness->runUntilIdle();
    expectRound("dragged");
    harness->pinch(*e.bodyView, 0.6);
    harness->runUntilIdle();
    expectRound("pinched");
    // There is no run of the loop before the next check, so turning the frame has to place the
    // handles within this very call.
    e.deviceOrientationControl->valueChangedBlock(1);
    expectRound("turned to landscape");
    // The handles do nothing to the frame: no text and no sticker is being edited.
    const gfx::Point centre = n->contentCenter;
    const double scale = n->contentScale();
    e.deleteAction();
    EXPECT_TRUE(n->device());
    EXPECT_EQ(n->contentCenter.x, centre.x);
    EXPECT_EQ(n->contentScale(), scale);
    // Taking the frame away hides them; so does closing the panel.
    e.devicePicked(nullptr);
    harness->runUntilIdle();
    EXPECT_TRUE(e.deleteButton->isHidden());
    EXPECT_TRUE(e.panButton->isHidden());
    EXPECT_TRUE(e.dragButton->isHidden());
    e.devicePicked(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0));
    harness->runUntilIdle();
    expectRound("chosen again");
    closePanel();
    EXPECT_TRUE(e.deleteButton->isHidden());
    EXPECT_TRUE(e.panButton->isHidden());
    EXPECT_TRUE(e.dragButton->isHidden());
    snapshot("photo-editor-device-frame.png");
}

// --- Tools ------------------------------------------------------------------------------------------------

TEST_F(PhotoEditor, MenuFollowsTheKindOfNode) {
    using namespace vl::MenuItemType;
    // The types are compared as ordered lists, so the order of the entries counts as well. An
    // empty node lacks Device, Filter and Corner; a framed photo lacks Corner alone.
    struct Case {
        const char* name;
        std::function<ImageNodePtr()> make;
        std::vector<std::int64_t> types;
    };
    const Case cases[] = {
        {"empty", [] { return ImageNode::make(); }, {Ratio, Canvas, Text, Sticker, Watermark}},
        {"photo",
         [] {
             auto n = ImageNode::make();
             n->setupWithPhoto(solid(300, 200, {250, 0, 0, 255}), -1);
             return n;
         },
         {Ratio, Canvas, Text, Sticker, Device, Filter, Corner, Watermark}},
        {"device",
         [] {
             auto n = ImageNode::make();
             n->setupWithPhoto(solid(300, 200, {250, 0, 0, 255}), -1);
             n->setDevice(vl::DeviceManager::sharedInstance().deviceWithMid(110, 0));
             return n;
         },
         {Ratio, Canvas, Text, Sticker, Device, Filter, Watermark}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.make());
        std::vector<std::int64_t> types;
        for (const auto& item : editor->menuArray) types.push_back(item->itemType);
        EXPECT_EQ(types, c.types);
    }
    // Choosing a photo on the empty node turns five entries into eight.
    open(ImageNode::make());
    editor->photoPicked(solid(300, 200, {250, 0, 0, 255}));
    EXPECT_EQ(editor->menuArray.size(), 8u);
}

TEST_F(PhotoEditor, RatioLabelsTakeTheLastMatchingEntry) {
    struct Case {
        double ratio;
        const char* label;
    };
    // 0.75 fits both 3:4 and 9:12, and the later entry wins. 2.34 is within 0.02 of 21 / 9, about
    // 2.333. No entry is near 1.5, so the label falls back to "Auto".
    const Case cases[] = {{16.0 / 9, "16:9"}, {0.75, "9:12"}, {1.5, "Auto"}, {1.0, "1:1"}, {2.34, "21:9"}, {0.4, "2:5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto n = ImageNode::make();
        n->setupWithPhoto(solid(300, 200, {250, 0, 0, 255}), c.ratio);
        auto& e = open(n);
        EXPECT_EQ(e.ratioArray.size(), 10u);
        EXPECT_EQ(e.ratioArray.back(), "9:12");
        EXPECT_EQ(e.menuView->ratioString(), c.label);
    }
}

TEST_F(PhotoEditor, GaussianFilterShowsItsSliderAndTheRadiusReachesTheCell) {
    auto& e = openPhoto();
    openPanel(e.filterItem);
    ASSERT_TRUE(e.photoFilterView);
    const double plain = e.bottomPanel.geometry.panelHeight;
    edits = 0;
    // Type 15 is the Gaussian blur. Choosing it gives the node a radius of 30 and adds the slider
    // to the panel.
    e.filterPicked(15);
    harness->advance(0.6);
    EXPECT_EQ(node->blurRadius, 30);
    ASSERT_TRUE(e.mSlider);
    EXPECT_EQ(e.mSlider->minimumValue(), 5);
    EXPECT_EQ(e.mSlider->maximumValue(), 100);
    EXPECT_EQ(e.mSlider->value(), 30);
    EXPECT_NEAR(e.bottomPanel.geometry.panelHeight - plain, 60, 1e-9);   // a body of 150 instead of 90
    snapshot("photo-editor-filter.png");
    e.mSlider->valueEndBlock(60);
    EXPECT_EQ(node->blurRadius, 60);
    EXPECT_EQ(edits, 2);   // the filter, then the radius
    // The editor shows the photo blurred with the node's radius.
    const auto expected = vl::FilterHelper::gaussianBlurFilterWithImage(node->image, 60);
    ASSERT_TRUE(expected && e.srcImage);
    // This pixel lies next to the meeting point of the four quarters at (150, 100), where a blur
    // mixes their colours and a different radius shows.
    const gfx::Point probe{150, 95};
    EXPECT_EQ(e.srcImage->pixelAt(int(probe.x), int(probe.y)), expected->pixelAt(int(probe.x), int(probe.y)));

    // A grid cell of the same node blurs with that radius too.
    auto cell = ui::make<vl::CustomCell>(gfx::Rect{0, 0, 150, 100});
    cell->configWithImageNode(node, true);
    // The blurred picture may reach the cell later, so this waits up to 100 rounds for it to
    // replace the plain one. A null image also ends the loop, which is why the ASSERT follows;
    // after a timeout the pixel comparison fails.
    for (int i = 0; i < 100 && cell->cellImageView->image() == node->image; ++i) harness->runUntilIdle(0.05);
    ASSERT_TRUE(cell->cellImageView->image());
    EXPECT_EQ(cell->cellImageView->image()->pixelAt(150, 95), expected->pixelAt(150, 95));

    e.filterPicked(3);
    harness->advance(0.6);
    EXPECT_FALSE(e.mSlider->superview());
    EXPECT_NEAR(e.bottomPanel.geometry.panelHeight, plain, 1e-9);
}

TEST_F(PhotoEditor, CornerAndFillShareTheCornerRatio) {
    auto& e = openPhoto();
    openPanel(e.cornerItem);
    ASSERT_TRUE(e.cornerSlider);
    const double width = e.imageMaskView->bounds().width();
    EXPECT_EQ(e.cornerSlider->maximumValue(), width);
    EXPECT_EQ(e.bottomPanel.titleLabel->text(), "Corner");
    e.cornerChanged(20);
    // The radius is stored as a fraction of the window's width, here 20 / 390 or about 0.051,
    // while the title and the layer use points.
    EXPECT_DOUBLE_EQ(node->cornerRadiusRatio, 20 / width);
    EXPECT_EQ(e.bottomPanel.titleLabel->text(), "Corner: 20");
    EXPECT_EQ(e.imageMaskView->layer()->cornerRadius(), 20);
    snapshot("photo-editor-corner.png");
    closePanel();
    openPanel(e.canvasItem);
    snapshot("photo-editor-fill.png");
    e.canvasColorsChosen({gfx::Color::displayP3(1, 0, 0, 1), gfx::Color::displayP3(0, 0, 1, 1)});
    // Choosing fill colours sets the corner ratio back to 0, so the 20 pt set above is lost. Two
    // colours also bring up the gradient layer.
    EXPECT_EQ(node->cornerRadiusRatio, 0);
    EXPECT_EQ(node->bgColorArray.size(), 2u);
    EXPECT_FALSE(e.containerGradientLayer->isHidden());
    // The corner change and the fill; opening and closing the panels reports nothing.
    EXPECT_EQ(edits, 2);
}

TEST_F(PhotoEditor, OnlyTheWatermarkPanelStoresItsSettingsOnClose) {
    int saves = 0;
    bool full = false;
    // Stands in for the real watermark editor and counts its saves. It holds references to this
    // test's locals, so it must not outlive the test; TearDown unregisters it.
    vl::registerLabWatermarkEditor([&](const gfx::Rect& frame, vl::LabWatermarkChanges changes) {
        full = changes.allowFull;
        vl::LabWatermarkEditor made;
        made.view = ui::make<ui::View>(frame);
        made.save = [&saves]() -> base::Status {
            ++saves;
            return {};
        };
        return made;
    });
    auto& e = openPhoto();
    // Goes through the other panels first: closing them must not run a save.
    for (const auto& item : {e.ratioItem, e.canvasItem, e.filterItem, e.cornerItem, e.phoneItem}) {
        openPanel(item);
        closePanel();
    }
    EXPECT_EQ(saves, 0);
    openPanel(e.watermarkItem);
    EXPECT_TRUE(full);
    EXPECT_TRUE(e.watermarkSettingView);
    closePanel();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(e.watermarkSettingView);
    EXPECT_FALSE(e.bottomPanel.isOpen());
}

TEST_F(PhotoEditor, RatioPanelRecropsAroundTheCentreAndMarksTheEntry) {
    auto& e = openPhoto();
    openPanel(e.ratioItem);
    snapshot("photo-editor-ratio.png");
    e.ratioPicked(6, true, 3.0 / 4.0);
    EXPECT_EQ(e.ratioIndex, 6);
    // A picked entry is labelled by its index, so 0.75 reads "3:4" here, while an editor newly
    // opened on a node of that ratio shows "9:12".
    EXPECT_EQ(e.menuView->ratioString(), "3:4");
    EXPECT_NEAR(node->imgVisibleRatio(), 0.75, 1e-9);
    EXPECT_NEAR(e.containerView->bounds().width() / e.containerView->bounds().height(), 0.75, 1e-9);
    // The same entry again changes nothing; "Auto" always applies.
    e.ratioPicked(6, false, 0.75);
    EXPECT_EQ(edits, 1);
    // The ratio -1 stands for the photo's own shape, so the cell returns to 300 / 200 = 1.5.
    e.ratioPicked(0, false, -1);
    EXPECT_NEAR(node->contentTargetRatio(), 1.5, 1e-9);
    EXPECT_EQ(edits, 2);
}

}  // namespace

namespace {

// Sets filter and radius straight on the node, with no editor open, so the export has to read both
// from the node itself.
TEST_F(PhotoEditor, TheExportBlursWithThePhotosOwnRadius) {
    grid = ui::makeController<vl::MainViewController>();
    nav = ui::makeController<vl::BaseNavigationController>(grid);
    harness->window()->setRootViewController(nav);
    harness->runUntilIdle();
    grid->appendPhotos({quadrants(300, 200)});
    harness->runUntilIdle();
    const ImageNodePtr photo = grid->dataSource[0];
    photo->filterType = 15;
    // In the red quarter, 5 % of the width from the blue one (15 px of the 300 px photo).
    auto probe = [&](std::int64_t radius) {
        photo->blurRadius = radius;
        const auto out = vl::renderGridExport(grid->prepareExport());
        EXPECT_TRUE(out.ok()) << out.error;
        // The EXPECT above has already recorded the failure and does not stop the lambda, so it
        // returns here before touching a missing image. ASSERT cannot be used in a lambda that
        // returns a value.
        if (!out.ok()) return gfx::RGBA8{};
        const gfx::Size px = out.image->pixelSize();
        return out.image->pixelAt(int(px.width * 0.45), int(px.height / 4));
    };
    // The same pixel is read at a radius too small to reach the blue quarter and at one far beyond
    // it. The checks below use wide margins instead of exact colours, as the export has its own
    // size and scaling.
    const gfx::RGBA8 sharp = probe(2), soft = probe(100);
    EXPECT_GT(sharp.r, 200);
    EXPECT_LT(sharp.b, 60);
    // The wide radius mixes in the blue quarter's colour.
    EXPECT_LT(soft.r, sharp.r - 30);
    EXPECT_GT(soft.b, sharp.b + 30);
}

}  // namespace
