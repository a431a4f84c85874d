/*
 * Checks the overlays twice over: as drawn into exports and cells, and as handled on the two Grid
 * screens. The drawing tests build nodes by hand, render them and probe single pixels or the box
 * around white glyphs. The screen tests open a real editor in the harness, drive it by touches,
 * typing or direct calls, and read the nodes, views and handles back. Most expected values follow
 * from one rule, fraction times canvas size times export scale. Tests that loop over cases rebuild
 * the fixture by calling TearDown and SetUp themselves.
 */
#include "grid/grid_overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/sticker_node_view.h"
#include "controls/custom_blur_button.h"
#include "controls/touch_views.h"
#include "grid/custom_cell.h"
#include "grid/edit_view_controller.h"
#include "grid/grid_export.h"
#include "grid/main_view_controller.h"
#include "panels/text_setting_view.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/text_view.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;

const gfx::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    b->fill(c);
    return gfx::Image::make(b);
}

// Compares colour only and ignores alpha. The default tolerance takes up small rounding
// differences in drawing while red, green and blue stay far apart.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The test colours each have two channels at 0, so they cannot pass for ink. Faint glyph edges
// over them are left out too, which is one reason why the ink checks allow a few pixels.
bool isInk(gfx::RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }   // white glyphs

// The box around the white pixels inside `area` of the picture; empty when there are none.
gfx::Rect inkBox(const gfx::Image& image, gfx::Rect area) {
    // Starts with the limits the wrong way round, so the first white pixel sets all four. With no
    // hit x1 stays at -1, which is the sign for an empty result.
    double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
    for (int y = int(area.y()); y < int(area.maxY()); ++y)
        for (int x = int(area.x()); x < int(area.maxX()); ++x)
            if (isInk(image.pixelAt(x, y))) {
                x0 = std::min(x0, double(x));
                y0 = std::min(y0, double(y));
                x1 = std::max(x1, double(x));
                y1 = std::max(y1, double(y));
            }
    if (x1 < 0) return {};
    // Both end pixels belong to the box, hence the added 1: a single white pixel at (5, 7) gives
    // {5, 7, 1, 1}.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Keeps the picture for looking at; no test compares the written file. A failed ASSERT here leaves
// only this helper, and the calling test runs on.
void save(const gfx::ImagePtr& image, const std::string& name) {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    const auto bytes = gfx::encodePNG(*image);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The centre is a fraction of the canvas or cell. setupBounds comes last because it sizes the box
// from the wording set before it.
vl::TextNodePtr text(const char* wording, gfx::Point centre, std::int64_t angle = 0) {
    auto node = vl::TextNode::make();
    node->wording = wording;
    node->ratioCenter = centre;
    node->transformAngle = angle;
    node->setupBounds();
    return node;
}

// The proportions come from the picture, so a 100 x 50 one gives srcRatio 2 and the callers choose
// only the width. The angle may have a fraction, unlike a text's.
vl::StickerNodePtr sticker(gfx::ImagePtr picture, gfx::Point centre, double widthRatio, double angle = 0) {
    auto node = vl::StickerNode::make();
    node->setImage(std::move(picture));
    node->centerPoint = centre;
    node->widthRatio = widthRatio;
    node->transformAngle = angle;
    return node;
}

// These tests need the picture table and the harness but no photo library and no screen, since
// they call the renderer or a cell directly.
class GridOverlayDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        vl::installPictureTable();
        harness = std::make_unique<host::testing::Harness>("phone-390");
    }
    // One blue photo filling a 390 x 390 point collage, exported 780 pixels wide (scale 2).
    vl::GridExportJob job(vl::ImageNodePtr node) {
        // Each node goes in as an export copy, and the canvas's own overlays are left for the test
        // to add. At 2 pixels a point the fraction (0.25, 0.75) lands on pixel (195, 585).
        vl::GridExportJob j;
        j.nodes = {vl::gridExportCopy(*node)};
        j.gridType = 1;
        j.itemMaxWidth = 390;
        j.canvasWidth = j.canvasHeight = 390;
        j.screenScale = 3;
        j.scale = vl::gridExportScale(780, 1, 390, 390, vl::kGridBudget);
        return j;
    }
    std::unique_ptr<host::testing::Harness> harness;
};

// Runs the same overlays upright and turned by 90 degrees. A quarter turn swaps width and height
// about an unmoved centre, so the same probe points can be used with their roles exchanged.
TEST_F(GridOverlayDrawing, CanvasTextsAndStickersLandWhereTheirFractionsPutThemTurnedAndScaled) {
    auto photo = vl::ImageNode::make();
    photo->setupWithPhoto(solid(400, 400, kBlue), -1);
    struct Case { const char* name; double stickerAngle; std::int64_t textAngle; };
    const Case cases[] = {{"upright", 0, 0}, {"turned a quarter", 90, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = job(photo);
        // A 2:1 sticker 0.2 of the width (78 x 39 points, 156 x 78 pixels) around (195, 585) pixels.
        j.canvasStickers = vl::gridExportStickers({sticker(solid(100, 50, kRed), {0.25, 0.75}, 0.2, c.stickerAngle)});
        // Two texts go in and one comes out, as the empty one is already dropped when the list for
        // the export is made.
        j.canvasTexts = vl::gridExportTexts({text("HHHH", {0.5, 0.25}, c.textAngle), text("", {0.5, 0.5})});
        ASSERT_EQ(j.canvasTexts.size(), 1u);   // an empty wording draws nothing
        const auto out = vl::renderGridExport(j);
        ASSERT_TRUE(out.ok()) << out.error;
        save(out.image, std::string("overlay-export-") + (c.stickerAngle ? "turned" : "upright") + ".png");
        const gfx::Image& img = *out.image;
        EXPECT_TRUE(near(img.pixelAt(195, 585), kRed));
        // Along the sticker's long side, and just beyond its short side.
        const bool turned = c.stickerAngle != 0;
        // Half the sticker is 78 pixels along and 39 across. A probe 70 pixels from the centre is
        // therefore inside along the long side and outside across it. Upright the long side is
        // horizontal, so (265, 585) is red and (195, 655) blue.
        EXPECT_TRUE(near(img.pixelAt(turned ? 195 : 265, turned ? 655 : 585), kRed));
        EXPECT_TRUE(near(img.pixelAt(turned ? 265 : 195, turned ? 585 : 655), kBlue));
        // The text's ink: centred on (390, 195), as large as 40 points at scale 2, long along its angle.
        const gfx::Rect ink = inkBox(img, {0, 0, 780, 390});
        // Guards the checks below, which would otherwise measure an empty box.
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x, 390, 8);
        EXPECT_NEAR(ink.center().y, 195, 8);
        const double across = turned ? ink.width() : ink.height();
        const double along = turned ? ink.height() : ink.width();
        // 2 x 40 x 0.72 is 57.6 pixels. The height is measured across the writing, so for the
        // turned text it is the width of the ink box.
        EXPECT_NEAR(across, 2 * 40 * 0.72, 12);   // the capitals' height
        EXPECT_GT(along, 2 * across);
        // The lower part holds the sticker and no text, so white there would mean a misplaced
        // text.
        EXPECT_TRUE(inkBox(img, {0, 400, 780, 380}).isEmpty());
    }
}

// Overlays that belong to one photo are placed by fractions of its cell. The cell here fills the
// whole collage, so the expected pixels are easy to work out.
TEST_F(GridOverlayDrawing, APhotosOwnTextsAndStickersScaleWithItsCellAlsoWithoutAPicture) {
    struct Case { const char* name; bool withPicture; };
    for (const Case c : {Case{"photo", true}, Case{"empty slot", false}}) {
        SCOPED_TRACE(c.name);
        auto node = vl::ImageNode::make();
        // The empty slot gets a blue background in place of the blue photo, so that both cases can
        // share the same colour checks.
        if (c.withPicture)
            node->setupWithPhoto(solid(400, 400, kBlue), -1);
        else
            node->bgColorArray = {gfx::Color::sRGB(0, 0, 1, 1)};
        node->textNodeArray = {text("HHHH", {0.5, 0.25})};
        node->stickerNodeArray = {sticker(solid(50, 50, kRed), {0.75, 0.75}, 0.2)};
        auto j = job(node);
        // The editor's node is left as it was: the export reads copies.
        EXPECT_NE(j.nodes[0]->textNodeArray[0], node->textNodeArray[0]);
        const auto out = vl::renderGridExport(j);
        ASSERT_TRUE(out.ok()) << out.error;
        const gfx::Image& img = *out.image;
        // The sticker is 0.2 of the cell: 156 pixels around (585, 585).
        EXPECT_TRUE(near(img.pixelAt(585, 585), kRed));
        // The sticker reaches 78 pixels to each side: 70 is still inside, 85 is past the edge.
        EXPECT_TRUE(near(img.pixelAt(585 + 70, 585), kRed));
        EXPECT_TRUE(near(img.pixelAt(585 + 85, 585), kBlue));
        // The text keeps its size against the cell on screen (40 of 390 points): 26 points of a
        // 260-point cell at scale 3, whole points.
        const gfx::Rect ink = inkBox(img, {0, 0, 780, 390});
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x, 390, 8);
        EXPECT_NEAR(ink.center().y, 195, 8);
        // 40 x 260 / 390 is 26.7, cut to 26 whole points, and 3 x 26 x 0.72 gives about 56 pixels
        // for the capitals.
        EXPECT_NEAR(ink.height(), 3 * 26 * 0.72, 12);
    }
}

// Configures one cell twice. The first round checks placing, copying, stacking and drawing, the
// second that nothing of the first is left when the cell is used again.
TEST_F(GridOverlayDrawing, TheCellShowsCopiesOfItsTextsAboveItsStickersAndDropsThemWhenReused) {
    auto node = vl::ImageNode::make();
    node->setupWithPhoto(solid(200, 300, kBlue), -1);
    node->textNodeArray = {text("HHH", {0.5, 0.2})};
    node->stickerNodeArray = {sticker(solid(150, 100, kRed), {0.5, 0.5}, 0.3)};
    auto cell = ui::make<vl::CustomCell>(gfx::Rect{0, 0, 200, 300});
    cell->configWithImageNode(node, true);
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->stickerItemArray.size(), 1u);
    ASSERT_EQ(cell->textItemArray.size(), 1u);
    // widthRatio 0.3 and srcRatio 1.5 on a 200 x 300 cell: 60 x 40 points in the middle.
    EXPECT_EQ(cell->stickerItemArray[0]->frame(), (gfx::Rect{70, 130, 60, 40}));
    // The cell works on a copy, so laying the text out for the cell's size cannot alter the
    // photo's own node.
    EXPECT_NE(cell->textItemArray[0]->node(), node->textNodeArray[0]);
    // The text in a cell is only for show and must not take touches.
    EXPECT_FALSE(cell->textItemArray[0]->isUserInteractionEnabled());
    const auto& subviews = cell->contentView()->subviews();
    // Gives a view's position among the subviews. Later subviews are drawn over earlier ones, so a
    // smaller position means lying underneath.
    const auto at = [&](const ui::View* v) { return std::find_if(subviews.begin(), subviews.end(), [v](auto& s) { return s.get() == v; }); };
    EXPECT_LT(at(cell->stickerItemArray[0].get()), at(cell->textItemArray[0].get()));

    const gfx::ImagePtr picture = cell->layer()->snapshot(2);
    ASSERT_TRUE(picture);
    save(picture, "overlay-cell.png");
    EXPECT_TRUE(near(picture->pixelAt(200, 300), kRed));
    // At scale 2 the sticker is 120 pixels wide, 60 to each side of x 200, so 70 pixels out shows
    // the photo again.
    EXPECT_TRUE(near(picture->pixelAt(200 + 70, 300), kBlue));
    // The area ends at y 240, above the sticker's upper edge at 260. The text's centre is 0.2 x
    // 300 points, which is pixel 120.
    const gfx::Rect ink = inkBox(*picture, {0, 0, 400, 240});
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x, 200, 6);
    EXPECT_NEAR(ink.center().y, 120, 6);

    // A sticker without area is left out; a node without overlays clears the reused cell.
    auto flat = vl::ImageNode::make();
    // A widthRatio of 0 without a picture gives a sticker with no size, and the same node has no
    // texts.
    flat->stickerNodeArray = {sticker(nullptr, {0.5, 0.5}, 0)};
    cell->configWithImageNode(flat, true);
    EXPECT_TRUE(cell->stickerItemArray.empty());
    EXPECT_TRUE(cell->textItemArray.empty());
    // The item lists being empty is not enough: the old views must also be gone from the content
    // view, or they would still be drawn.
    for (const auto& v : cell->contentView()->subviews()) {
        EXPECT_FALSE(dynamic_cast<vl::TextNodeView*>(v.get()));
        EXPECT_FALSE(dynamic_cast<vl::StickerNodeView*>(v.get()));
    }
}

// --- The overlays on the two Grid screens ------------------------------------------------------------

using host::testing::Harness;

// Opens either of the two editors in a harness window and hides their differences behind
// overlays(), canvas() and the open and close helpers, so that one test body can run on both. At
// most one of grid and photo is set at a time.
class GridOverlayScreens : public photos::testing::LibraryFixture {
protected:
    enum class Screen { Grid, Photo };
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::installPictureTable();
        openLibrary();
        harness = std::make_unique<Harness>("phone-390");
        // Has to be set before open() makes a screen, so that code asking the window manager finds
        // the harness's window.
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    void TearDown() override {
        // The keyboard goes first, while the text view it serves still exists. The controllers
        // follow, and then the harness whose window showed them. The window manager is reset
        // before the library fixture closes.
        ui::Keyboard::shared().hide();
        grid.reset();
        photo.reset();
        nav.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // The Grid editor with two photos, or the single-photo editor on a 300 x 200 photo.
    vl::GridOverlays& open(Screen screen) {
        // Made for both screens, but only the single-photo editor is built on it. The Grid editor
        // gets two pictures of its own below.
        photoNode = vl::ImageNode::make();
        photoNode->setupWithPhoto(solid(300, 200, kBlue), -1);
        if (screen == Screen::Grid) {
            grid = ui::makeController<vl::MainViewController>();
            nav = ui::makeController<vl::BaseNavigationController>(grid);
        } else {
            photo = vl::EditViewController::initWithImageNode(photoNode);
            photo->editBlock = [this](const vl::ImageNodePtr&) { ++edits; };
            nav = ui::makeController<vl::BaseNavigationController>(photo);
        }
        harness->window()->setRootViewController(nav);
        // The screen is laid out before photos are added to it, and the second run after adding
        // lets the collage settle before a test measures its canvas.
        harness->runUntilIdle();
        if (grid) {
            grid->appendPhotos({solid(300, 200, kBlue), solid(300, 200, kRed)});
            harness->runUntilIdle();
            return *grid;
        }
        return *photo;
    }
    // Tells the open screen by whether grid is set, which works because TearDown clears both
    // pointers.
    vl::GridOverlays& overlays() { return grid ? static_cast<vl::GridOverlays&>(*grid) : *photo; }
    ui::View& canvas() { return *overlays().captionContainer(); }
    gfx::Size canvasSize() { return overlays().captionContentSize(); }
    gfx::Point onCanvas(gfx::Point p) { return Harness::toScreen(canvas(), p); }
    void openTextTool() {
        if (grid)
            grid->mainMenuView(*grid->menuView, grid->textItem);
        else
            photo->mainMenuView(*photo->menuView, photo->textItem);
        // Moves the harness's time on far enough for the panel to be in, as the tool selects or
        // adds its text only then.
        harness->advance(0.6);
        harness->runUntilIdle();
    }
    void closePanel() {
        if (grid)
            grid->bottomDoneAction();
        else
            photo->bottomDoneAction();
        harness->advance(0.35);
        harness->runUntilIdle();
    }
    // Puts the node into the list and lets loadOverlayViews make the missing view, the way stored
    // texts are shown. The text is neither selected nor being edited.
    vl::TextNodePtr addText(gfx::Point centre, const char* wording = "Hi") {
        auto node = text(wording, centre);
        overlays().textNodeArray.push_back(node);
        overlays().loadOverlayViews();
        return node;
    }
    // Goes round stickerAction: no picker opens, nothing becomes current and no change is
    // reported. The 60 x 40 picture gives a srcRatio of 1.5.
    vl::StickerNodePtr addSticker(gfx::Point centre, double widthRatio) {
        auto node = sticker(solid(60, 40, kRed), centre, widthRatio);
        overlays().stickerNodeArray.push_back(node);
        overlays().addStickerView(node);
        return node;
    }
    // A finger put down, held until the canvas has the touch, moved in steps and lifted.
    void draw(gfx::Point from, gfx::Point to) {
        auto& t = harness->touches();
        t.touchDown(1, onCanvas(from));
        harness->advance(0.2);
        // The eighth step reaches the end point itself, so lifting the finger adds no further
        // movement.
        for (int i = 1; i <= 8; ++i)
            t.touchMove(1, onCanvas({from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8}));
        t.touchUp(1, onCanvas(to));
        harness->runUntilIdle();
    }
    static const char* name(Screen s) { return s == Screen::Grid ? "grid editor" : "single-photo editor"; }

    std::unique_ptr<Harness> harness;
    std::shared_ptr<vl::MainViewController> grid;
    std::shared_ptr<vl::EditViewController> photo;
    std::shared_ptr<vl::BaseNavigationController> nav;
    vl::ImageNodePtr photoNode;
    // Counts the single-photo editor's change reports. Neither open() nor SetUp sets it back, so a
    // test that wants to see a new report compares it with a value read just before.
    int edits = 0;
};

// Covers the three ways textToolDidOpen can go: no text, exactly one, and more than one, each on
// both screens.
TEST_F(GridOverlayScreens, TheTextToolAddsATextOnAnEmptyCanvasSelectsAnOnlyOneAndNoneOfTwo) {
    for (Screen screen : {Screen::Grid, Screen::Photo}) {
        for (int count : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name(screen)) + ", texts: " + std::to_string(count));
            vl::GridOverlays& ov = open(screen);
            // The centres are 0.3 and 0.6 of the width, so two texts do not share a place.
            for (int i = 0; i < count; ++i) addText({0.3 + 0.3 * i, 0.5});
            openTextTool();
            ASSERT_TRUE(ov.editingText);
            ASSERT_TRUE(ov.textSettingView);
            if (count == 0) {
                ASSERT_EQ(ov.textNodeArray.size(), 1u);
                const auto node = ov.textNodeArray[0];
                EXPECT_EQ(ov.etid, node->tid);
                EXPECT_TRUE(ui::Keyboard::shared().isVisible());
                EXPECT_FALSE(ov.dragButton->isHidden());
                // The middle of what is visible of the canvas.
                const gfx::Point offset = ov.captionContentOffset();
                // The stored fraction is turned back into canvas points and compared with the
                // scroll offset plus half the visible size.
                EXPECT_NEAR(node->ratioCenter.x * canvasSize().width, offset.x + vl::frame::width(canvas()) / 2, 1e-6);
                EXPECT_NEAR(node->ratioCenter.y * canvasSize().height, offset.y + vl::frame::height(canvas()) / 2, 1e-6);
                if (photo) {
                    EXPECT_EQ(photoNode->textNodeArray, ov.textNodeArray);   // the photo's own list
                    EXPECT_GE(edits, 1);
                }
            } else if (count == 1) {
                EXPECT_EQ(ov.textNodeArray.size(), 1u);
                EXPECT_EQ(ov.etid, ov.textNodeArray[0]->tid);
                // The dictionary, etid and editingTextView have to name the same view, since later
                // typing and dragging go through any of them.
                EXPECT_EQ(ov.editingTextView, ov.textViewDictionary[ov.etid]);
                EXPECT_FALSE(ov.deleteButton->isHidden());
            } else {
                EXPECT_EQ(ov.textNodeArray.size(), 2u);
                EXPECT_TRUE(ov.etid.empty());
                EXPECT_TRUE(ov.dragButton->isHidden());
            }
            // Closing the panel ends text editing and lets the tool open again.
            closePanel();
            EXPECT_FALSE(ov.editingText);
            EXPECT_FALSE(ov.textSettingView);
            EXPECT_TRUE(ov.etid.empty());
            // Each round needs a fresh screen. The framework's own TearDown still runs after the
            // last round, which is why the loop ends with a SetUp.
            TearDown();
            SetUp();
        }
    }
}

// The Grid editor's text panel from its tool menu, or from tapping a text, styles the text without
// fill and turning; it has them only when the tool opens while text editing is already on. The
// single-photo editor's always has them.
TEST_F(GridOverlayScreens, OnlyTheGridMenusTextPanelLacksFillAndTurning) {
    enum class Way { Menu, TapOnAText, WhileEditing };
    struct Case {
        const char* name;
        Screen screen;
        Way way;
        bool fillAndTurn;
    };
    for (const Case c : {Case{"grid editor, from the menu", Screen::Grid, Way::Menu, false},
                         Case{"grid editor, tapping a text", Screen::Grid, Way::TapOnAText, false},
                         Case{"grid editor, text editing already on", Screen::Grid, Way::WhileEditing, true},
                         Case{"single-photo editor, from the menu", Screen::Photo, Way::Menu, true},
                         Case{"single-photo editor, tapping a text", Screen::Photo, Way::TapOnAText, true}}) {
        SCOPED_TRACE(c.name);
        vl::GridOverlays& ov = open(c.screen);
        const auto node = addText({0.5, 0.5});
        if (c.way == Way::TapOnAText) {
            // Calls the tap's handler directly, so the case does not depend on where the text lies
            // on the screen.
            ov.textTapAction(*ov.textViewDictionary.at(node->tid));
            harness->advance(0.6);
            harness->runUntilIdle();
        } else {
            // Set before the tool opens, because the choice between the two kinds of panel is made
            // while it opens.
            if (c.way == Way::WhileEditing) ov.editingText = true;
            openTextTool();
        }
        ASSERT_TRUE(ov.textSettingView);
        const vl::TextSettingView& panel = *ov.textSettingView;
        // The two flags alone would not show that the panel obeys them, so the sliders, the thumb,
        // the control and the column labels are checked as well.
        EXPECT_EQ(panel.allowFill(), c.fillAndTurn);
        EXPECT_EQ(panel.allowRotate(), c.fillAndTurn);
        EXPECT_EQ(panel.fillColorThumbView() != nullptr, c.fillAndTurn);
        EXPECT_EQ(panel.fillAlphaSlider() != nullptr, c.fillAndTurn);
        EXPECT_EQ(panel.rotateSlider() != nullptr, c.fillAndTurn);
        EXPECT_EQ(panel.rotateControl() != nullptr, c.fillAndTurn);
        std::vector<std::string> columns;
        for (const auto& label : panel.columnLabels()) columns.push_back(label->text());
        for (const char* column : {"Fill:", "Rotate:"})
            EXPECT_EQ(std::count(columns.begin(), columns.end(), std::string(column)) == 1, c.fillAndTurn) << column;
        // The rest of the styling is there either way.
        EXPECT_TRUE(panel.allowAlignment() && panel.allowFontSize() && panel.allowMask() && panel.allowShadow() &&
                    panel.allowStroke());
        EXPECT_TRUE(panel.strokeWidthSlider());
        EXPECT_TRUE(ov.editingText);
        closePanel();
        TearDown();
        SetUp();
    }
}

// Follows one text box through its life: drawn too small, drawn large enough, filled by a
// composition, finished by typing and reported on closing.
TEST_F(GridOverlayScreens, ADrawnBoxIsKeptAboveFifteenPointsUntilTypingAndTwoReturnsCloseTheKeyboard) {
    for (Screen screen : {Screen::Grid, Screen::Photo}) {
        SCOPED_TRACE(name(screen));
        vl::GridOverlays& ov = open(screen);
        openTextTool();
        ASSERT_EQ(ov.textNodeArray.size(), 1u);
        // Opening the tool on an empty canvas has already added a text. It is removed, and the
        // keyboard hidden, so that the text and keyboard seen later can only come from the drawn
        // box.
        ov.deleteTextNode(ov.editingTextNode());
        ui::Keyboard::shared().hide();
        harness->runUntilIdle();
        // 10 x 40 points: dropped at the touch's end.
        draw({20, 20}, {30, 60});
        EXPECT_TRUE(ov.textNodeArray.empty());
        // 40 x 40 points: kept at that size, typing at once.
        draw({20, 20}, {60, 60});
        ASSERT_EQ(ov.textNodeArray.size(), 1u);
        const auto node = ov.textNodeArray[0];
        EXPECT_EQ(node->bounds.size, (gfx::Size{40, 40}));
        EXPECT_TRUE(node->tempFrame);
        EXPECT_TRUE(ui::Keyboard::shared().isVisible());
        // A composition changes nothing until it is committed.
        ov.editingTextView->textView->setMarkedText("wo", {2, 0});
        harness->runUntilIdle();
        EXPECT_EQ(node->wording.value_or("").find("wo"), std::string::npos);
        ov.editingTextView->textView->unmarkText();
        harness->runUntilIdle();
        EXPECT_NE(node->wording.value_or("").find("wo"), std::string::npos);
        // Completes the committed "wo" to "word". The two returns are a signal to finish and must
        // not stay in the text.
        EXPECT_TRUE(harness->type("rd\n\n"));
        harness->runUntilIdle();
        // The word without the two returns (after what the box showed before typing).
        const std::string typed = node->wording.value_or("");
        // Looks at the last four characters only, as the box may have shown some wording before.
        // The length check keeps substr within a shorter string.
        EXPECT_EQ(typed.substr(typed.size() >= 4 ? typed.size() - 4 : 0), "word");
        EXPECT_EQ(typed.find('\n'), std::string::npos);
        EXPECT_FALSE(node->tempFrame);   // the first character sized the box to the text
        EXPECT_NE(node->bounds.size, (gfx::Size{40, 40}));
        EXPECT_FALSE(ui::Keyboard::shared().isVisible());
        // Typing changed the photo's text: its cell hears of it when the tool closes.
        const int before = edits;
        closePanel();
        if (photo) {
            EXPECT_GT(edits, before);
        }
        TearDown();
        SetUp();
    }
}

// Two text views announce changes in the same way and only one belongs to an overlay. The undo
// history tells them apart: the observer drops it for its own views and leaves it for others.
TEST_F(GridOverlayScreens, TheTypingObserverFollowsOnlyTheOverlaysOwnTextViews) {
    vl::GridOverlays& ov = open(Screen::Grid);
    openTextTool();
    ASSERT_TRUE(ov.editingTextView);
    // This pointer keeps the text view alive after its screen has gone, so that it can still
    // announce a change at the end.
    auto own = ov.editingTextView->textView;
    auto foreign = ui::make<ui::TextView>(gfx::Rect{0, 0, 100, 30});
    // Typed changes, as the inputs announce them.
    foreign->setEditable(true);
    foreign->replaceRange({0, 0}, "x");
    // The stranger's undo step is still there, so the observer has passed it over.
    EXPECT_TRUE(foreign->undoManager()->canUndo());
    own->replaceRange({own->length(), 0}, "y");
    EXPECT_FALSE(own->undoManager()->canUndo());
    EXPECT_NE(ov.editingTextNode()->wording.value_or("").find('y'), std::string::npos);
    // Once the screen is gone nothing listens any more.
    closePanel();
    // A weak pointer shows whether the screen is really destroyed. The navigation controller, the
    // fixture and the window each lead to it, so all three have to let go first.
    std::weak_ptr<vl::MainViewController> gone = grid;
    nav.reset();
    grid.reset();
    harness->window()->setRootViewController(ui::makeController<vl::BaseNavigationController>(ui::makeController<vl::BaseViewController>()));
    harness->runUntilIdle();
    EXPECT_TRUE(gone.expired());
    // There is nothing left to check by value: the change must simply find no listener that
    // reaches into the destroyed screen.
    own->replaceRange({own->length(), 0}, "z");
}

// Tries 3 and 6 points, one on each side of the 5-point limit, for both kinds of overlay on both
// screens.
TEST_F(GridOverlayScreens, DragsSnapWithinFivePointsOfTheCentreLinesOnBothScreens) {
    for (Screen screen : {Screen::Grid, Screen::Photo}) {
        for (bool isSticker : {false, true}) {
            for (double off : {3.0, 6.0}) {
                SCOPED_TRACE(std::string(name(screen)) + (isSticker ? ", sticker " : ", text ") + std::to_string(off));
                vl::GridOverlays& ov = open(screen);
                const gfx::Size W = canvasSize();
                ui::View* view;
                // Reads the stored fraction from the node when called, so it can be made before
                // the drag and used after it, whichever kind of overlay is under test.
                std::function<gfx::Point()> stored;
                if (isSticker) {
                    auto node = addSticker({0.3, 0.3}, 0.2);
                    view = ov.stickerViewDictionary[node->tid].get();
                    stored = [node] { return node->centerPoint; };
                } else {
                    auto node = addText({0.3, 0.3});
                    view = ov.textViewDictionary[node->tid].get();
                    stored = [node] { return node->ratioCenter; };
                }
                const gfx::Point c = view->center();
                // The centre ends `off` points left of and above the canvas's middle.
                const gfx::Point to{W.width / 2 - off, W.height / 2 - off};
                harness->drag(onCanvas(c), onCanvas(to), 8);
                harness->runUntilIdle();
                const gfx::Point f = stored();
                if (off < 5) {
                    // An exact comparison is right here: a snapped centre is half the extent, and
                    // half divided by the whole is 0.5 without rounding.
                    EXPECT_EQ(f.x, 0.5);
                    EXPECT_EQ(f.y, 0.5);
                } else {
                    // Outside the limit the centre stays where the finger left it, with half a
                    // point allowed for the way through screen coordinates.
                    EXPECT_NEAR(f.x * W.width, to.x, 0.5);
                    EXPECT_NEAR(f.y * W.height, to.y, 0.5);
                }
                if (photo) {
                    EXPECT_GE(edits, 1);
                }
                TearDown();
                SetUp();
            }
        }
    }
}

// Both kinds get the same turn by 45.7 degrees and 1.5 times the distance, and the difference
// shows in what is stored: whole numbers for the text, fractions for the sticker.
TEST_F(GridOverlayScreens, TheDragHandleTurnsTextsByWholeDegreesAndStickersByFractionsAndScalesThem) {
    for (Screen screen : {Screen::Grid, Screen::Photo}) {
        SCOPED_TRACE(name(screen));
        vl::GridOverlays& ov = open(screen);
        // A text in text editing: 45.7 degrees at 1.5 times the distance.
        openTextTool();
        ASSERT_TRUE(ov.editingTextView);
        auto node = ov.editingTextNode();
        ov.editingTextView->textView->setText("Turn");
        ov.updateEditingTextView();
        ASSERT_EQ(node->fontSize, 40);
        auto turnHandle = [&](gfx::Point c, double factor, double degrees) {
            const gfx::Point from = ov.dragButton->center();
            const double a = degrees * M_PI / 180;
            const gfx::Point r{(from.x - c.x) * factor, (from.y - c.y) * factor};
            // The handle's offset from the centre is lengthened by the factor and rotated by the
            // angle, which gives the point where the finger should end.
            const gfx::Point to{c.x + r.x * std::cos(a) - r.y * std::sin(a), c.y + r.x * std::sin(a) + r.y * std::cos(a)};
            // One step after the pan has begun: down, a short move along the radius, the target, up.
            const double d = std::hypot(from.x - c.x, from.y - c.y);
            // The first move goes 12 points straight outwards, enough to begin the pan without
            // turning anything. The turn itself then comes in a single step.
            const gfx::Point start{from.x + (from.x - c.x) / d * 12, from.y + (from.y - c.y) / d * 12};
            auto& t = harness->touches();
            t.touchDown(1, onCanvas(from));
            t.touchMove(1, onCanvas(start));
            t.touchMove(1, onCanvas(to));
            t.touchUp(1, onCanvas(to));
            harness->runUntilIdle();
        };
        turnHandle(ov.editingTextView->center(), 1.5, 45.7);
        // The fraction of 45.7 is dropped, and 40 x 1.5 gives a font of 60.
        EXPECT_EQ(node->transformAngle, 45);
        EXPECT_EQ(node->fontSize, 60);
        // Text editing has to end first, because the shared handles and deleteAction serve a text
        // before a sticker.
        closePanel();

        // A sticker in sticker editing: the angle keeps its fraction, the width follows the distance.
        auto s = addSticker({0.5, 0.5}, 0.3);
        auto view = ov.stickerViewDictionary[s->tid];
        // Turns sticker editing on and makes the sticker current; without that dragMoveAction
        // would ignore the handle.
        ov.stickerTapAction(*view);
        ASSERT_EQ(ov.esid, s->tid);
        ASSERT_FALSE(ov.stickerDoneButton->isHidden());
        turnHandle(view->center(), 1.5, 45.7);
        EXPECT_NEAR(s->transformAngle, 45.7, 0.05);
        // 0.3 x 1.5 is 0.45. The view's width is then held to the stored ratio much more tightly,
        // since both come from the same number.
        EXPECT_NEAR(s->widthRatio, 0.45, 0.005);
        EXPECT_NEAR(view->bounds().width(), s->widthRatio * canvasSize().width, 1e-9);
        // A pinch: the width is still widthRatio of the canvas width.
        harness->pinch(onCanvas(view->center()), 1.5, 6);
        harness->runUntilIdle();
        // The full pinch would bring 0.45 to 0.675. Anything above 0.5 shows that it took effect
        // without depending on the size of each step.
        EXPECT_GT(s->widthRatio, 0.5);
        EXPECT_NEAR(view->bounds().width(), s->widthRatio * canvasSize().width, 1e-9);
        // The delete handle removes the current sticker.
        ov.deleteAction();
        EXPECT_TRUE(ov.stickerNodeArray.empty());
        EXPECT_FALSE(view->superview());
        EXPECT_TRUE(ov.esid.empty());
        if (photo) {
            EXPECT_TRUE(photoNode->stickerNodeArray.empty());
        }
        TearDown();
        SetUp();
    }
}

// On each screen the picked picture has to go to the sticker and not become a collage photo or
// replace the edited one.
TEST_F(GridOverlayScreens, StickerPicturesComeFromEachScreensPicker) {
    // The Grid editor: an empty collage gets an empty photo first; the full-screen picker's
    // choice becomes the sticker's picture, and the picker adds photos again afterwards.
    {
        open(Screen::Grid);
        // Empties the collage, so that the single entry found in dataSource afterwards must have
        // been added for the sticker.
        grid->clearAction(nullptr);
        harness->runUntilIdle();
        grid->mainMenuView(*grid->menuView, grid->stickerItem);
        harness->runUntilIdle();
        ASSERT_EQ(grid->dataSource.size(), 1u);
        ASSERT_EQ(grid->stickerNodeArray.size(), 1u);
        EXPECT_TRUE(grid->isSticker);
        EXPECT_TRUE(grid->editingSticker);
        auto s = grid->stickerNodeArray[0];
        grid->handlePickedMedia({solid(200, 100, kRed)});
        // 200 x 100 gives 2, and the view's height is then half its width, so the layout has
        // followed the new picture.
        EXPECT_EQ(s->srcRatio, 2);
        EXPECT_TRUE(s->image());
        auto view = grid->stickerViewDictionary[s->tid];
        EXPECT_NEAR(view->bounds().width(), s->widthRatio * canvasSize().width, 1e-9);
        EXPECT_NEAR(view->bounds().height(), view->bounds().width() / 2, 1e-9);
        EXPECT_FALSE(grid->isSticker);
        // With isSticker off again the same call adds a photo, which takes the collage from one
        // entry to two.
        grid->handlePickedMedia({solid(200, 100, kBlue)});
        EXPECT_EQ(grid->dataSource.size(), 2u);
        TearDown();
        SetUp();
    }
    // The single-photo editor: its photo sheet; closing it reports the change.
    open(Screen::Photo);
    photo->mainMenuView(*photo->menuView, photo->stickerItem);
    harness->advance(0.6);
    harness->runUntilIdle();
    ASSERT_TRUE(photo->photoSheetView);
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    ASSERT_TRUE(harness->snapshotToPNG((dir / "photo-editor-sticker.png").string()).ok());
    ASSERT_EQ(photoNode->stickerNodeArray.size(), 1u);
    auto s = photoNode->stickerNodeArray[0];
    // Kept for comparison, because photoPicked also serves for changing the photo itself.
    const auto source = photoNode->image;
    photo->photoPicked(solid(100, 100, kRed));
    EXPECT_EQ(photoNode->image, source);   // the photo stays
    EXPECT_TRUE(s->image());
    EXPECT_EQ(s->srcRatio, 1);
    // Taken after the picture was chosen, so the later increase belongs to closing the sheet.
    const int before = edits;
    photo->closePhotoSheet();
    harness->advance(0.35);
    harness->runUntilIdle();
    EXPECT_GT(edits, before);
    EXPECT_FALSE(photo->isSticker);
    // The chosen picture on the photo, with the sticker's handles round it.
    const auto view = photo->stickerViewDictionary.at(s->tid);
    EXPECT_NEAR(view->bounds().width(), s->widthRatio * canvasSize().width, 1e-9);
    EXPECT_FALSE(photo->stickerDoneButton->isHidden());
    ASSERT_TRUE(harness->snapshotToPNG((dir / "photo-editor-sticker-chosen.png").string()).ok());
}

}  // namespace

namespace {

// A third colour, since the two photos behind the sticker are already blue and red.
const gfx::RGBA8 kGreen{0, 255, 0, 255};

// The collage's own text and sticker and a photo's own text, on screen and in the editor's export.
TEST_F(GridOverlayScreens, TheCollageExportShowsCanvasOverlaysAndAPhotosOwnTextWhereTheScreenHasThem) {
    open(Screen::Grid);
    // Two 3:2 photos in the 390-point strip: a canvas of 390 x 520 points, each cell 390 x 260.
    ASSERT_EQ(grid->collectionContentWidth, 390);
    ASSERT_EQ(grid->collectionContentHeight, 520);
    addText({0.5, 0.1}, "CANVAS");
    // Added to the list without a view; loadOverlayViews below makes it.
    grid->stickerNodeArray.push_back(sticker(solid(60, 60, kGreen), {0.25, 0.75}, 0.2));
    grid->loadOverlayViews();
    // Set on the photo's node behind the cell's back, so the collection view has to be set up
    // again before the cell shows it.
    grid->dataSource[0]->textNodeArray = {text("PHOTO", {0.5, 0.6})};
    grid->setupCollectionView();
    harness->runUntilIdle();
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    ASSERT_TRUE(harness->snapshotToPNG((dir / "overlay-collage.png").string()).ok());

    grid->resolution = 780;   // scale 2
    const auto out = vl::renderGridExport(grid->prepareExport());
    ASSERT_TRUE(out.ok()) << out.error;
    save(out.image, "overlay-collage-export.png");
    const gfx::Image& img = *out.image;
    // 390 x 520 points at scale 2.
    ASSERT_EQ(img.pixelSize(), (gfx::Size{780, 1040}));
    // The sticker: 0.2 of the width around (195, 780).
    EXPECT_TRUE(near(img.pixelAt(195, 780), kGreen));
    EXPECT_TRUE(near(img.pixelAt(195 + 70, 780), kGreen));
    // The sticker ends 78 pixels from its centre. 90 pixels out is the red photo, whose cell
    // covers the lower half from y 520.
    EXPECT_TRUE(near(img.pixelAt(195 + 90, 780), kRed));
    // The canvas text around (390, 104), the photo's own at 0.6 of its cell (390, 312), both
    // about as large as on screen.
    struct Ink { const char* name; gfx::Rect area; gfx::Point centre; double capitals; };
    // The two areas, y 40 to 180 and y 240 to 390, do not overlap, so each box measures one text.
    // The centres are 0.1 of the 1040-pixel canvas, 104, and 0.6 of the 520-pixel cell, 312.
    const Ink inks[] = {{"canvas text", {0, 40, 780, 140}, {390, 104}, 2 * 40 * 0.72},
                        {"photo's text", {0, 240, 780, 150}, {390, 312}, 3 * 26 * 0.72}};
    for (const Ink& ink : inks) {
        SCOPED_TRACE(ink.name);
        const gfx::Rect box = inkBox(img, ink.area);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.center().x, ink.centre.x, 8);
        EXPECT_NEAR(box.center().y, ink.centre.y, 8);
        EXPECT_NEAR(box.height(), ink.capitals, 10);
    }
    // The editor's cell shows the photo's text too, from a copy.
    auto cell = std::dynamic_pointer_cast<vl::CustomCell>(grid->collectionView->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->textItemArray.size(), 1u);
    EXPECT_EQ(cell->textItemArray[0]->node()->wording, std::optional<std::string>("PHOTO"));
}

// The photo carries both a sticker and a text being typed, and the handles have to go to the text,
// as text editing comes first.
TEST_F(GridOverlayScreens, ThePhotoEditorShowsThePhotosOverlaysAndTheirHandles) {
    vl::GridOverlays& ov = open(Screen::Photo);
    addSticker({0.3, 0.7}, 0.25);
    openTextTool();
    ASSERT_TRUE(ov.editingTextView);
    EXPECT_TRUE(harness->type("Photo"));
    harness->runUntilIdle();
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    ASSERT_TRUE(harness->snapshotToPNG((dir / "overlay-photo-editor.png").string()).ok());
    // The handles sit on the text box's corners, in the cell.
    const gfx::Point c = ov.editingTextView->center();
    const gfx::Size b = ov.editingTextNode()->bounds.size;
    // The text is not turned, so the corners are simply half the box away from the centre: the
    // delete handle at the upper left, the drag handle at the lower right.
    EXPECT_NEAR(ov.deleteButton->center().x, c.x - b.width / 2, 1e-9);
    EXPECT_NEAR(ov.dragButton->center().y, c.y + b.height / 2, 1e-9);
    EXPECT_EQ(ov.deleteButton->superview(), &canvas());
    EXPECT_FALSE(ov.textDoneButton->isHidden());   // the keyboard is up
}

}  // namespace
