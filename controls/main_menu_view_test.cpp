// The bottom tool menu on a real screen: item widths by type, the cell look in both presentations
// (measured on pixels), the tap rules on the driven clock with the recorded haptic ticks, the ratio
// text, the swatch's gradient and the hosting rule. Writes "tool-menu.png" into the folder the test
// runs in (the build folder under ctest).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/main_menu_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/services/feedback.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::MainMenuView;
using vl::MenuItem;
using vl::MenuItemPtr;
namespace type = vl::MenuItemType;

// Gives each test its own settings folder and an empty haptic log, so the simplified-toolbar
// switch or the ticks of one test can't decide another. A test that depends on a presentation sets
// it with simplify(); the others run with whatever a fresh settings folder yields.
class MenuTest : public ::testing::Test {
protected:
    // The order matters: the override root is set before the first settings write, so that write
    // goes to the temporary folder. A failed ASSERT here is fatal, and gtest then skips the test
    // body.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-menu-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and
        // afterwards it holds the path of the folder that was made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        ASSERT_TRUE(base::UserDefaults::standard().setBool("StoreKey_ImpactFeedback", true));
        services::Feedback::clearRecordedEvents();
    }
    // Drops the override before deleting the folder, so the paths never point at a folder that is
    // gone.
    void TearDown() override {
        services::Feedback::clearRecordedEvents();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Writes the setting that cells read while they are laid out. A menu already on screen needs a
    // reload to follow it, which is why most tests call this before building the menu. ASSERT_TRUE
    // needs a void function, and its failure leaves only this helper, not the calling test.
    static void simplify(bool on) { ASSERT_TRUE(base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, on)); }
    fs::path root_;
};

// A null icon name gives an item without an image, as the separator and the title-only item need.
MenuItemPtr item(const char* icon, const char* title, std::int64_t t) {
    return MenuItem::itemWithImage(icon ? vl::pictureNamed(icon) : nullptr, title, t);
}

// The picture's width matters more than its colour: the width test uses it to push a grid-layout
// item past the standard width.
gfx::ImagePtr solid(double w, double h, const gfx::Color& c) {
    return gfx::renderImage({w, h}, false, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, w, h});
    });
}

// The tests address these items by position, so the order is part of the contract: 0 album, 1
// text, 2 separator, 3 canvas, 4 ratio, 5 title only, 6 space. Inserting one in the middle would
// shift the indices used in the width, look and tap tests.
std::vector<MenuItemPtr> everyKind() {
    return {item("album", "Album", type::Album), item("text", "Text", type::Text), item(nullptr, "", type::Separator),
            item("canvas", "Canvas", type::Canvas), item("ratio", "Ratio", type::Ratio),
            item(nullptr, "Title", type::TitleOnly), item("space-3", "Space", type::Space)};
}

// Keeps the very pointers it was handed, in call order, so a test can compare identity and not
// just titles. The menu holds its delegate weakly; the test must keep the recorder alive.
struct Recorder : vl::MainMenuViewDelegate {
    std::vector<MenuItemPtr> heard;
    void mainMenuView(MainMenuView&, const MenuItemPtr& i) override { heard.push_back(i); }
};

// Lays the strip out first, so that a pending reload is applied before the lookup. A missing cell,
// or one of another class, comes back as null, so a caller that dereferences the result needs the
// item to be on screen.
std::shared_ptr<vl::MainMenuCell> cellAt(MainMenuView& menu, long i) {
    menu.collectionView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<vl::MainMenuCell>(
        menu.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(i, 0)));
}

// The frame is 900 points wide, far beyond the 390-point screen, so that all nine items get a cell
// at once. In full menus they need 537 points plus the ratio item and the two insets.
TEST_F(MenuTest, ItemWidthsByType) {
    Harness h("phone-390");
    auto wide = MenuItem::itemWithImage(solid(100, 20, gfx::Color::whiteColor()), "Layout", type::GridLayout);
    auto narrow = MenuItem::itemWithImage(solid(20, 20, gfx::Color::whiteColor()), "Layout", type::GridLayout);
    auto items = everyKind();
    items.push_back(wide);
    items.push_back(narrow);
    auto menu = MainMenuView::initWithFrame({0, 700, 900, 54}, items);
    menu->setRatioString("4:3");
    h.window()->addSubview(menu);
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified);
        simplify(simplified);
        // The widths depend on the setting just changed, and the menu is reused for both passes,
        // so the strip has to ask for its sizes again.
        menu->collectionView()->reloadData();
        h.runUntilIdle();
        const double standard = simplified ? 50 : 65;
        // In the order of the items. Album (52) and the separator (30) keep their width in both
        // presentations. The 100-point picture gives 130, while the 20-point one falls back to the
        // standard width.
        const double expected[] = {52, standard, 30, standard, menu->ratioWidth(), standard, standard, 130, standard};
        for (long i = 0; i < long(items.size()); ++i) {
            SCOPED_TRACE(i);
            auto cell = cellAt(*menu, i);
            ASSERT_TRUE(cell);
            EXPECT_NEAR(cell->frame().width(), expected[i], 1e-9);
            EXPECT_EQ(cell->frame().height(), 54);
        }
    }
    // The first item starts after the 15-point inset.
    EXPECT_NEAR(menu->collectionView()->contentInset().left, 15, 1e-9);
}

// The vertical middle (points, in the menu) of the bright pixels in a column band of the menu.
std::optional<double> brightMiddle(Harness& h, const MainMenuView& menu, double x0, double x1, double y0, double y1) {
    auto shot = h.snapshot();
    // Pixels per point, taken from the 390-point width of the screen; a harness with another
    // screen width would need another divisor.
    const double scale = shot->pixelSize().width / 390;
    const gfx::Point o = Harness::toScreen(menu, {0, 0});
    int lo = -1, hi = -1;
    for (int y = int((o.y + y0) * scale); y < int((o.y + y1) * scale); ++y)
        for (int x = int((o.x + x0) * scale); x < int((o.x + x1) * scale); ++x) {
            const gfx::RGBA8 p = shot->pixelAt(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) {
                // lo stays at the first bright row and hi moves on to the last one, so gaps inside
                // a glyph don't matter.
                if (lo < 0) lo = y;
                hi = y;
            }
        }
    if (lo < 0) return std::nullopt;
    // The + 1 counts the last row's full height. With 3 pixels per point and a menu at y = 600,
    // bright rows 1824 to 1883 give 3708 / 2 = 1854 pixels, or 618 points, which is 18 in the
    // menu.
    return (lo + hi + 1) / 2.0 / scale - o.y;
}

// Builds a new menu in each pass, after the setting is written, so its cells are laid out in that
// presentation from the start. The black window leaves the icon and the caption as the bright
// pixels that brightMiddle looks for.
TEST_F(MenuTest, CellLookInBothPresentations) {
    Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::black());
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified);
        simplify(simplified);
        auto menu = MainMenuView::initWithFrame({0, 600, 390, simplified ? 44.0 : 54.0}, everyKind());
        menu->setRatioString("4:3");
        menu->setCanvasColor(gfx::Color::p3(255, 0, 0));
        h.window()->addSubview(menu);
        h.runUntilIdle();

        auto text = cellAt(*menu, 1);
        EXPECT_EQ(text->cellContentLabel()->isHidden(), simplified);
        EXPECT_FALSE(text->cellImageView()->isHidden());
        EXPECT_TRUE(text->cellTitleLabel()->isHidden());
        EXPECT_EQ(text->cellImageView()->bounds().size, gfx::Size(20, 20));
        EXPECT_EQ(cellAt(*menu, 0)->iconSize(), gfx::Size(22, 20));
        // Separator, canvas, ratio and title only: the four kinds that draw something else, or
        // nothing, in place of an icon.
        for (long hiddenIcon : {2, 3, 4, 5}) EXPECT_TRUE(cellAt(*menu, hiddenIcon)->cellImageView()->isHidden());
        EXPECT_FALSE(cellAt(*menu, 2)->cellEmptyView()->isHidden());
        EXPECT_FALSE(cellAt(*menu, 4)->cellTitleLabel()->isHidden());
        EXPECT_EQ(cellAt(*menu, 4)->cellTitleLabel()->text(), "4:3");
        EXPECT_TRUE(h.findText("4:3"));
        EXPECT_EQ(h.findText("Text") != nullptr, !simplified);

        // The text icon: white glyph pixels centred at y = 18 (full) or in the middle (simplified);
        // the caption's pixels below y = 33 only in full menus.
        const gfx::Rect cell = cellAt(*menu, 1)->frame();
        // The cell's frame is in the strip's content coordinates, which start 15 points inside the
        // menu because of the content inset. A cell at x = 52 is therefore drawn from 67.
        const double x0 = cell.x() + 15, x1 = x0 + cell.width();
        auto icon = brightMiddle(h, *menu, x0, x1, 0, 32);
        ASSERT_TRUE(icon);
        // 22 is the middle of the 44-point menu. The tolerance of 1.5 allows for a glyph that
        // doesn't fill its 20-point box evenly.
        EXPECT_NEAR(*icon, simplified ? 22 : 18, 1.5);
        EXPECT_EQ(brightMiddle(h, *menu, x0, x1, 33, menu->bounds().height()).has_value(), !simplified);

        // The swatch sits in the canvas cell, red inside its white ring.
        auto canvas = cellAt(*menu, 3);
        // The menu owns a single swatch view and places it inside the cell of the canvas item, so
        // its superview tells which cell holds it.
        EXPECT_EQ(menu->canvasView()->superview(), canvas->contentView().get());
        EXPECT_EQ(menu->canvasView()->center().y, simplified ? 22 : 18);
        auto shot = h.snapshot();
        const gfx::Point c = Harness::toScreen(*menu->canvasView(), {11, 11});
        const gfx::RGBA8 p = shot->pixelAt(int(c.x * 3), int(c.y * 3));
        EXPECT_GT(p.r, 200);
        EXPECT_LT(p.g, 60);
        // Both passes use the same place on the screen; a menu left behind could show through or
        // answer findText in the next pass.
        menu->removeFromSuperview();
    }
}

// Follows one menu along the driven clock. Tick counts are cumulative from SetUp, and each
// accepted tap locks the strip, so the steps depend on their order and on the advances between
// them.
TEST_F(MenuTest, TapRules) {
    Harness h("phone-390");
    auto items = everyKind();
    auto menu = MainMenuView::initWithFrame({0, 700, 390, 54}, items);
    menu->setRatioString("4:3");
    auto recorder = std::make_shared<Recorder>();
    menu->delegate = recorder;
    menu->disableItem(items[6]);
    menu->disableItem(nullptr);
    h.window()->addSubview(menu);
    h.runUntilIdle();
    // Reads the total so far, not the ticks of the last tap: 1 after the separator, 2 after the
    // disabled item, 4 after the accepted tap.
    auto ticks = [] { return services::Feedback::recordedEvents().size(); };

    // A separator and a disabled item: one tick, no call; the disabled item at half opacity.
    h.tap(*cellAt(*menu, 2));
    EXPECT_EQ(ticks(), 1u);
    h.tap(*cellAt(*menu, 6));
    EXPECT_EQ(ticks(), 2u);
    EXPECT_DOUBLE_EQ(cellAt(*menu, 6)->cellContainerView()->alpha(), 0.5);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_FALSE(menu->selectedItem());

    // An accepted tap: two ticks and one call; the strip is locked for 0.3 s.
    h.tap(*cellAt(*menu, 1));
    EXPECT_EQ(ticks(), 4u);
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0], items[1]);
    EXPECT_EQ(menu->selectedItem(), items[1]);
    // Still inside the 0.3 s lock, so the next tap is dropped entirely: no call and not even the
    // single tick a disabled item gives.
    h.advance(0.2);
    h.tap(*cellAt(*menu, 0));
    EXPECT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(ticks(), 4u);
    // 0.2 + 0.15 = 0.35 s since the accepted tap, just past the lock.
    h.advance(0.15);
    EXPECT_FALSE(menu->selectedItem());
    h.tap(*cellAt(*menu, 0));
    ASSERT_EQ(recorder->heard.size(), 2u);
    EXPECT_EQ(recorder->heard[1], items[0]);
    h.advance(0.35);

    // Enabled again, the item reaches the delegate.
    menu->enableItem(items[6]);
    h.runUntilIdle();
    h.tap(*cellAt(*menu, 6));
    EXPECT_EQ(recorder->heard.size(), 3u);
    h.advance(0.35);

    // A delegate that answers nothing: the lock still applies. A released one hears nothing.
    auto silent = std::make_shared<vl::MainMenuViewDelegate>();
    menu->delegate = silent;
    h.tap(*cellAt(*menu, 1));
    EXPECT_EQ(menu->selectedItem(), items[1]);
    EXPECT_FALSE(menu->collectionView()->isUserInteractionEnabled());
    h.advance(0.35);
    EXPECT_TRUE(menu->collectionView()->isUserInteractionEnabled());
    {
        // The inner scope holds the only strong reference, so the menu's weak delegate has expired
        // by the time of the tap.
        auto gone = std::make_shared<Recorder>();
        menu->delegate = gone;
    }
    h.tap(*cellAt(*menu, 1));
    EXPECT_EQ(recorder->heard.size(), 3u);
    h.advance(0.35);
}

// With no cell under the finger there is no tick either, unlike a tap on a separator, which gives
// one.
TEST_F(MenuTest, EmptyMenuTakesNoTap) {
    Harness h("phone-390");
    auto menu = MainMenuView::initWithFrame({0, 700, 390, 54}, {});
    auto recorder = std::make_shared<Recorder>();
    menu->delegate = recorder;
    h.window()->addSubview(menu);
    h.runUntilIdle();
    EXPECT_TRUE(menu->collectionView()->visibleCells().empty());
    h.tap(*menu);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_TRUE(services::Feedback::recordedEvents().empty());
}

// Two ratio items share the menu's one text, so items 0 and 2 must both follow it.
TEST_F(MenuTest, RatioTextBeforeAndAfterItsCellIsOnScreen) {
    Harness h("phone-390");
    auto items = std::vector<MenuItemPtr>{item("ratio", "Ratio", type::Ratio), item("text", "Text", type::Text),
                                          item("ratio", "Ratio", type::Ratio)};
    auto menu = MainMenuView::initWithFrame({0, 700, 390, 54}, items);
    // Not on screen yet: only the width changes.
    menu->setRatioString("16:9");
    const double first = menu->ratioWidth();
    EXPECT_GT(first, 40);
    h.window()->addSubview(menu);
    h.runUntilIdle();
    EXPECT_EQ(cellAt(*menu, 0)->cellTitleLabel()->text(), "16:9");
    EXPECT_EQ(cellAt(*menu, 2)->cellTitleLabel()->text(), "16:9");
    EXPECT_NEAR(cellAt(*menu, 0)->frame().width(), first, 1e-9);

    // On screen: the text shows, and the reload resizes the item.
    menu->setRatioString("Auto");
    // Checked before the run loop gets a turn: the label has its new text as soon as the strip is
    // laid out, while the drawn text is looked up only after runUntilIdle.
    EXPECT_EQ(cellAt(*menu, 0)->cellTitleLabel()->text(), "Auto");
    h.runUntilIdle();
    EXPECT_TRUE(h.findText("Auto"));
    EXPECT_NE(menu->ratioWidth(), first);
    EXPECT_NEAR(cellAt(*menu, 2)->frame().width(), menu->ratioWidth(), 1e-9);
}

// The frame is 95 points wide, 30 + 65, exactly what a single full item needs.
TEST_F(MenuTest, GradientStopsAndDirections) {
    Harness h("phone-390");
    auto items = std::vector<MenuItemPtr>{item("canvas", "Canvas", type::Canvas)};
    auto menu = MainMenuView::initWithFrame({100, 600, 95, 54}, items);
    h.window()->addSubview(menu);
    const gfx::Color red = gfx::Color::p3(255, 0, 0), blue = gfx::Color::p3(0, 0, 255);
    menu->showGradientColor({red, blue, red, blue}, 1);
    const auto& g = menu->bgGradientLayer();
    ASSERT_EQ(g->locations().size(), 4u);
    // Four colours are spread evenly, stop i at i / 3. The comparison is exact, so the expected
    // value must be divided in float and then widened; 1.0 / 3.0 in double is a different number.
    EXPECT_EQ(g->locations()[1], double(1.0f / 3.0f));
    EXPECT_EQ(g->locations()[2], double(2.0f / 3.0f));
    EXPECT_EQ(g->locations()[3], 1.0);
    EXPECT_EQ(g->startPoint(), gfx::Point(0.5, 0));
    EXPECT_EQ(g->endPoint(), gfx::Point(0.5, 1));
    menu->showGradientColor({red, blue}, 0);
    EXPECT_EQ(g->startPoint(), gfx::Point(0, 0.5));
    EXPECT_EQ(g->endPoint(), gfx::Point(1, 0.5));

    // Diagonal: red at the top-left, blue at the bottom-right of the swatch.
    menu->showGradientColor({red, blue}, 2);
    h.runUntilIdle();
    auto shot = h.snapshot();
    // Captures shot by reference, so once a new snapshot is assigned further down the same lambda
    // reads the new picture.
    auto at = [&](double x, double y) {
        const gfx::Point p = Harness::toScreen(*menu->canvasView(), {x, y});
        return shot->pixelAt(int(p.x * 3), int(p.y * 3));
    };
    // The two samples lie between the end colours, where red and blue are already mixed, hence the
    // loose bounds of 150 and 110.
    EXPECT_GT(at(6, 6).r, 150);
    EXPECT_LT(at(6, 6).b, 110);
    EXPECT_GT(at(16, 16).b, 150);
    EXPECT_LT(at(16, 16).r, 110);

    // One colour hides the gradient.
    menu->setCanvasColor(gfx::Color::p3(0, 255, 0));
    EXPECT_TRUE(g->isHidden());
    h.runUntilIdle();
    shot = h.snapshot();
    EXPECT_GT(at(6, 6).g, 200);
    EXPECT_LT(at(6, 6).r, 60);
}

// The expected width is computed here from the rule again, independently of the menu. Eight items
// need 550 points full and 430 simplified; both exceed 390, so the width is clamped and the strip
// scrolls. Three items need 225 or 180 and stay still.
TEST_F(MenuTest, HostingRuleSizes) {
    Harness h("phone-390");
    auto three = [] {
        return std::vector<MenuItemPtr>{item("text", "Text", type::Text), item("space-3", "Space", type::Space),
                                        item("padding", "Padding", type::BorderPadding)};
    };
    struct Case { bool simplified; std::vector<MenuItemPtr> items; bool ratio; double hostWidth; };
    // Eight pointers to one and the same item, which is enough here because only the count and the
    // type affect the size.
    auto many = std::vector<MenuItemPtr>(8, item("text", "Text", type::Text));
    auto withRatio = three();
    withRatio.push_back(item("ratio", "Ratio", type::Ratio));
    const Case cases[] = {{false, three(), false, 390}, {true, three(), false, 390}, {false, withRatio, true, 390},
                          {true, withRatio, true, 390}, {false, many, false, 390}, {true, many, false, 390}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items.size() << (c.simplified ? " simplified" : " full"));
        simplify(c.simplified);
        // The 10 x 10 size is a dummy that hostMenuView must replace, while the origin (20, 48)
        // must survive.
        auto menu = MainMenuView::initWithFrame({20, 48, 10, 10}, c.items);
        if (c.ratio) menu->setRatioString("4:3");
        const gfx::Size s = vl::hostMenuView(*menu, c.hostWidth);
        const double step = c.simplified ? 50 : 65, n = double(c.items.size());
        // The ratio item is one of the n, so it takes its own width in place of one step: four
        // full items with a ratio need 225 + ratioWidth.
        const double wanted = c.ratio ? 30 + menu->ratioWidth() + (n - 1) * step : 30 + n * step;
        EXPECT_EQ(s.height, c.simplified ? 44 : 54);
        EXPECT_DOUBLE_EQ(s.width, std::min(wanted, c.hostWidth));
        EXPECT_EQ(menu->frame(), gfx::Rect(20, 48, s.width, s.height));
        EXPECT_EQ(menu->collectionView()->isScrollEnabled(), wanted > c.hostWidth);
    }
    // The settings preview's two sizes.
    simplify(false);
    EXPECT_EQ(vl::hostMenuView(*MainMenuView::initWithFrame({}, three()), 390), gfx::Size(225, 54));
    simplify(true);
    EXPECT_EQ(vl::hostMenuView(*MainMenuView::initWithFrame({}, three()), 390), gfx::Size(180, 44));
}

// Both menus stay in the window, the full one at y = 300 and the simplified one at y = 400, so one
// picture shows them together.
TEST_F(MenuTest, WritesBothPresentations) {
    Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::p3(20, 22, 25));
    auto items = std::vector<MenuItemPtr>{
        item("album", "Album", type::Album), item("text", "Text", type::Text), item("filter", "Filter", type::Filter),
        item("canvas", "Canvas", type::Canvas), item("ratio", "Ratio", type::Ratio),
        item("sticker", "Sticker", type::Sticker), item(nullptr, "", type::Separator), item("blur", "Blur", type::Blur),
        item("watermark", "Watermark", type::Watermark)};
    // Set before any cell is configured, so the sticker item shows its badge in both menus, which
    // share these items.
    items[5]->showBadge = true;
    double y = 300;
    for (bool simplified : {false, true}) {
        simplify(simplified);
        auto menu = MainMenuView::initWithFrame({0, y, 390, 10}, items);
        menu->setRatioString("4:3");
        menu->setCanvasColor(gfx::Color::p3(4, 178, 106));
        vl::hostMenuView(*menu, 390);
        menu->setBackgroundColor(gfx::Color::p3(45, 49, 54));
        h.window()->addSubview(menu);
        h.runUntilIdle();
        y += 100;
    }
    ASSERT_TRUE(h.snapshotToPNG((fs::current_path() / "tool-menu.png").string()));
    // Simplified menus hide their captions, so this one can come only from the first menu, which
    // must have kept its full look after the setting changed.
    EXPECT_TRUE(h.findText("Sticker"));
}

}  // namespace

namespace {

// One-item menus make it likely that the strip hands the same cell back for the next item, which
// is where leftovers of the old one would show.
TEST_F(MenuTest, ReusedCellsKeepNothingOfTheirLastItem) {
    Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::black());
    auto menu = MainMenuView::initWithFrame({0, 700, 390, 54}, {item("canvas", "Canvas", type::Canvas)});
    menu->setCanvasColor(gfx::Color::p3(255, 0, 0));
    h.window()->addSubview(menu);
    h.runUntilIdle();
    // Without this the test would pass for the wrong reason: if the swatch had never been in a
    // cell, no red could be left over.
    ASSERT_TRUE(menu->canvasView()->superview());

    // The same cell now shows another item: no red swatch is left in it.
    menu->setMenuArray({item("text", "Text", type::Text)});
    h.runUntilIdle();
    auto shot = h.snapshot();
    int red = 0;
    for (int y = 700 * 3; y < 754 * 3; ++y)
        for (int x = 0; x < 390 * 3; ++x) {
            const gfx::RGBA8 p = shot->pixelAt(x, y);
            // Adds 1 for each clearly red pixel over the full width and height of the menu, so a
            // swatch left anywhere in the strip is found.
            red += p.r > 200 && p.g < 60 && p.b < 60;
        }
    EXPECT_EQ(red, 0);

    // A cell that showed a captioned item, reused for a separator, shows no caption.
    simplify(false);
    menu->setMenuArray({item("album", "Album", type::Album)});
    h.runUntilIdle();
    // Proves that the caption was visible before, so that its absence after the switch to a
    // separator means something.
    ASSERT_TRUE(h.findText("Album"));
    menu->setMenuArray({item(nullptr, "", type::Separator)});
    h.runUntilIdle();
    EXPECT_FALSE(h.findText("Album"));
}

}  // namespace

namespace {

// The two items look alike and differ only in that the second is disabled, so a difference in the
// green count comes from that alone.
TEST_F(MenuTest, APressedItemShowsItsIconInTheAccentColour) {
    Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::black());
    auto items = std::vector<MenuItemPtr>{item("text", "Text", type::Text), item("text", "Text", type::Text)};
    auto menu = MainMenuView::initWithFrame({0, 700, 390, 54}, items);
    menu->disableItem(items[1]);
    h.window()->addSubview(menu);
    h.runUntilIdle();
    // Counts accent-green pixels in the top 36 points of one cell, the icon's part, with the
    // 15-point inset added to reach menu coordinates. At half opacity over black the green drops
    // below the threshold, so a disabled item counts 0 even while pressed.
    auto greenIn = [&](long i) {
        auto shot = h.snapshot();
        const gfx::Rect f = cellAt(*menu, i)->frame();
        int n = 0;
        for (int y = 700 * 3; y < (700 + 36) * 3; ++y)
            for (int x = int((f.x() + 15) * 3); x < int((f.maxX() + 15) * 3); ++x) {
                const gfx::RGBA8 p = shot->pixelAt(x, y);
                n += p.g > 120 && p.r < 60;
            }
        return n;
    };
    for (long i : {0L, 1L}) {
        SCOPED_TRACE(i);
        const gfx::Point at = Harness::centerOf(*cellAt(*menu, i));
        h.touches().touchDown(1, at);
        h.advance(0.2);   // past the strip's touch delay
        h.runUntilIdle();
        // Pressed: the icon turns accent green, except on a half-transparent (disabled) item.
        if (i == 0) EXPECT_GT(greenIn(i), 50);
        else EXPECT_EQ(greenIn(i), 0);
        h.touches().touchUp(1, at);
        // Releasing the first item is an accepted tap that locks the strip for 0.3 s. Waiting 0.4
        // s lets the lock end; otherwise the second item couldn't be pressed at all and its count
        // of 0 would prove nothing.
        h.advance(0.4);
        h.runUntilIdle();
        EXPECT_EQ(greenIn(i), 0);
    }
}

}  // namespace
