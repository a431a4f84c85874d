/*
 * Drives the watermark panel the way a user would, through a simulated phone window, and checks
 * that taps, typing and drags reach the bound node, the stored settings and the callback blocks.
 * The fixture gives each test its own data directory, the registered styles and a window; show()
 * then builds a panel, attaches it, binds a node and runs the harness until idle before anything
 * is asserted. The window manager, the style registry and the path override are process-wide, so
 * the tests depend on the fixture having set them first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/shell/window_manager.h"
#include "marks/watermark_setting_view.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/base/text.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "platform/ui/undo_manager.h"
#include "toolkit/watermark_settings.h"

namespace {

namespace fs = std::filesystem;
using vl::WatermarkSettingView;

class WatermarkPanel : public ::testing::Test {
protected:
    // The process id in the path keeps parallel test processes apart, and a directory left by an
    // earlier run with the same id is removed before use. The override root is set before the
    // harness or a panel exists, so settings they read come from the empty directory.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vl-wmpanel-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        vl::registerWatermarkStyles();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    // The panel is released before the harness that owns its window, and the path override is
    // cleared before the directory it names is deleted.
    void TearDown() override {
        panel.reset();
        harness.reset();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // The panel as the batch screens host it, in a sheet body at the bottom of the screen.
    WatermarkSettingView& show(vl::WatermarkNodePtr node, bool allowFull = true) {
        // Assigning the new panel drops only the fixture's reference to the old one. A panel
        // already attached to the window has to be taken out by the test, as the loop over the
        // cases does.
        panel = ui::make<WatermarkSettingView>(gfx::Rect{0, 450, 390, 330}, true, allowFull);
        harness->window()->addSubview(panel);
        panel->reloadData();
        panel->setWatermarkNode(std::move(node));
        harness->runUntilIdle();
        // Forces the list to lay out now, because markedTypes() and cellForItemAtIndexPath() work
        // on cells that exist only after layout.
        panel->collectionView()->layoutIfNeeded();
        return *panel;
    }
    // Reads the visible cells only, so a marked style that is scrolled out of view would not
    // appear in the result.
    std::vector<long> markedTypes() {
        std::vector<long> marked;
        for (const auto& cell : panel->collectionView()->visibleCells())
            if (auto c = std::dynamic_pointer_cast<vl::WatermarkCell>(cell); c && c->selectedStatus()) marked.push_back(c->watermarkType);
        return marked;
    }
    // Returns an empty string unless the toast is attached to a superview. A label that still
    // holds the text of a dismissed toast therefore does not count.
    std::string toastText() {
        auto& wm = vl::WindowManager::sharedInstance();
        return wm.toastPopupView && wm.toastPopupView->superview() && wm.toastLabel ? wm.toastLabel->text() : "";
    }
    static vl::WatermarkNodePtr node(long type) {
        auto n = vl::WatermarkNode::make();
        n->type = type;
        return n;
    }

    fs::path root_;
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<WatermarkSettingView> panel;
};

TEST_F(WatermarkPanel, ListsTheStylesAndMarksTheBoundType) {
    struct Case { long type; bool allowFull; long index; std::vector<long> marked; };
    // The index is the position in the list, not the type: 12 stands third in {1, 8, 12, ...} and
    // gives 2, while 9 stands last of eleven and gives 10. Types 0 and 7 have views but no list
    // entry, so they fall back to the first entry.
    const Case cases[] = {
        {12, true, 2, {12}},
        {9, true, 10, {9}},
        {9, false, 0, {1}},    // not listed without the full style: the first entry
        {0, true, 0, {1}},
        {7, true, 0, {1}},
        {13, true, -1, {}},    // the user's picture: nothing marked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto bound = node(c.type);
        show(bound, c.allowFull);
        const std::vector<long> expected = c.allowFull ? std::vector<long>{1, 8, 12, 11, 10, 2, 3, 4, 5, 6, 9}
                                                       : std::vector<long>{1, 8, 12, 11, 10, 2, 3, 4, 5, 6};
        EXPECT_EQ(panel->dataSource(), expected);
        EXPECT_EQ(panel->selectedIndex(), c.index);
        EXPECT_EQ(bound->type, c.type);   // binding never changes the node
        if (c.index >= 0) {
            // For type 9 at index 10 this also requires the last entry to be on screen, since only
            // visible cells are examined.
            EXPECT_EQ(markedTypes(), c.marked);
        } else {
            EXPECT_TRUE(markedTypes().empty());
            EXPECT_EQ(panel->collectionView()->contentOffset().x, -15);   // not scrolled
        }
        // The window still holds the panel, so it is detached here; otherwise the next case would
        // stack another panel on top of it.
        panel->removeFromSuperview();
    }
    // Having a view is independent of being listed: 0 to 12 each yield one, while -1, 13 and 14
    // yield null.
    for (long type : {-1L, 13L, 14L}) EXPECT_FALSE(panel->watermarkViewWithType(type));
    for (long type = 0; type <= 12; ++type) EXPECT_TRUE(panel->watermarkViewWithType(type)) << type;
}

TEST_F(WatermarkPanel, ATapOnAStyleReportsBeforeTheNodeChanges) {
    auto bound = node(8);
    show(bound);
    std::vector<std::pair<long, long>> reports;   // reported type, node type at the time
    // Captures the node's type at the moment of the call. A pair of {12, 8} proves that the block
    // ran while the node still held the old type.
    panel->typeBlock = [&](long type) { reports.emplace_back(type, bound->type); };
    // Tap the third entry (12) where it is drawn.
    auto cell = panel->collectionView()->cellForItemAtIndexPath({0, 2});
    ASSERT_TRUE(cell);
    harness->tap(*cell);
    harness->runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(12L, 8L));
    EXPECT_EQ(bound->type, 12);
    EXPECT_EQ(markedTypes(), std::vector<long>{12});
    // The marked style again: nothing.
    panel->collectionView()->layoutIfNeeded();
    // The cell is looked up again, so the test does not depend on the first cell object still
    // being the one on display.
    harness->tap(*panel->collectionView()->cellForItemAtIndexPath({0, 2}));
    harness->runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(WatermarkPanel, TheFirstLineIsCutAtThirtyCharactersInTheNode) {
    auto bound = node(8);
    show(bound);
    std::vector<std::string> titles;
    panel->titleBlock = [&](const std::string& t) { titles.push_back(t); };
    harness->tap(*panel->watermarkTextField());
    EXPECT_EQ(panel->watermarkTextContainer()->layer()->borderWidth(), 1);
    EXPECT_EQ(panel->deviceTextContainer()->layer()->borderWidth(), 0);
    std::string typed;
    // With the final "a" this makes 30 characters but 29 * 8 + 1 = 233 UTF-16 units, so a limit
    // counted in code units would cut the text and fail the test.
    for (int i = 0; i < 29; ++i) typed += "👩‍👩‍👧";   // one character, eight UTF-16 units
    typed += "a";
    ASSERT_TRUE(harness->type(typed));
    EXPECT_EQ(bound->title, typed);
    EXPECT_EQ(toastText(), "");
    // The 31st character triggers the cut and the toast; the 30 before it passed without one,
    // which fixes the limit as inclusive.
    ASSERT_TRUE(harness->type("b"));
    EXPECT_EQ(panel->watermarkTextField()->text(), typed + "b");   // the field keeps what was typed
    EXPECT_EQ(bound->title, typed);
    EXPECT_EQ(base::text::characterCount(bound->title), 30u);
    EXPECT_EQ(titles.back(), typed);
    EXPECT_EQ(toastText(), "Up to 30 characters");
    EXPECT_EQ(vl::WindowManager::sharedInstance().toastPosition, vl::ToastPosition::Bottom);
    // The panel's own field forgets its edits.
    ASSERT_TRUE(panel->watermarkTextField()->undoManager());
    EXPECT_FALSE(panel->watermarkTextField()->undoManager()->canUndo());
}

TEST_F(WatermarkPanel, OtherFieldsKeepTheirUndoHistory) {
    show(node(8));
    auto other = ui::make<ui::TextField>(gfx::Rect{20, 100, 200, 40});
    harness->window()->addSubview(other);
    harness->tap(*other);
    ASSERT_TRUE(harness->type("hello"));
    ASSERT_TRUE(other->undoManager());
    EXPECT_TRUE(other->undoManager()->canUndo());
    // Closing the panel drops its observers: typing elsewhere still works and keeps its history.
    panel->removeFromSuperview();
    panel.reset();
    ASSERT_TRUE(harness->type(" there"));
    EXPECT_TRUE(other->undoManager()->canUndo());
    EXPECT_EQ(other->text(), "hello there");
}

TEST_F(WatermarkPanel, TheDeviceLineIsStoredAsItIsTyped) {
    // Removing the stored name forces the panel onto its default, whatever was stored before.
    base::UserDefaults::standard().remove(vl::WatermarkSettings::kDeviceNameKey);
    // Built without a stored name, the panel stores the name it shows.
    panel = ui::make<WatermarkSettingView>(gfx::Rect{0, 450, 390, 330}, true, true);
    const std::string shown = panel->deviceTextField()->text();
    EXPECT_EQ(shown, vl::WatermarkNode::runningDeviceName());
    EXPECT_EQ(vl::WatermarkSettings::storedDeviceName(), shown);

    auto bound = node(8);
    bound->subtitle = "Cam";
    // The panel built above was not added to the window, so show() can simply replace it.
    show(bound);
    std::vector<std::string> reports;
    panel->subtitleBlock = [&](const std::string& s) { reports.push_back(s); };
    harness->tap(*panel->deviceTextField());
    ASSERT_TRUE(harness->type("X"));
    EXPECT_EQ(bound->subtitle, "CamX");
    EXPECT_EQ(vl::WatermarkSettings::storedDeviceName(), "CamX");
    // The new name reaches the preview of a style that prints a device line, and not only the node
    // and the settings.
    EXPECT_EQ(panel->watermarkViewWithType(8)->deviceString, "CamX");
    EXPECT_NE(panel->watermarkViewWithType(3)->deviceString, "CamX");   // styles without a device line
    const auto& field = *panel->deviceTextField();
    // Taps the clear button at its computed screen position. Clearing counts as an edit: the empty
    // string goes to the node, the settings and the block.
    harness->tap(host::testing::Harness::toScreen(field, field.clearButtonRectForBounds(field.bounds()).center()));
    EXPECT_EQ(bound->subtitle, "");
    EXPECT_EQ(vl::WatermarkSettings::storedDeviceName(), "");
    EXPECT_EQ(reports.back(), "");
}

TEST_F(WatermarkPanel, SlidersAndSwatchesWriteTheNode) {
    auto bound = node(8);
    bound->position = {0.3, 0.7};
    bound->ratio = 0.4;
    show(bound);
    EXPECT_EQ(panel->sizeSlider()->minimumValue(), 0.05);
    EXPECT_EQ(panel->alphaSlider()->minimumValue(), 0.2);
    EXPECT_EQ(panel->sizeSlider()->value(), 0.4);
    EXPECT_EQ(panel->positionXLabel()->text(), "X (0.3)");

    std::vector<std::pair<double, double>> positions;
    panel->positionBlock = [&](double x, double y) { positions.emplace_back(x, y); };
    // Drag the X slider's handle to the right end.
    const auto& slider = *panel->positionXSlider();
    const gfx::Point from = host::testing::Harness::toScreen(*slider.dotView(), slider.dotView()->bounds().center());
    // The drag ends 40 points beyond the slider's right edge, so the handle is pushed to the end
    // of its travel and not merely near it.
    const gfx::Point to = host::testing::Harness::toScreen(slider, {slider.bounds().width() + 40, slider.bounds().height() / 2});
    harness->drag(from, to);
    ASSERT_FALSE(positions.empty());
    for (const auto& p : positions) EXPECT_EQ(p.second, 0.7);   // y reported unchanged
    EXPECT_EQ(bound->position.x, positions.back().first);
    EXPECT_GT(bound->position.x, 0.9);
    EXPECT_EQ(panel->positionXLabel()->text(), WatermarkSettingView::labelText("X", bound->position.x, false));

    struct Label { double value; bool percent; const char* text; };
    // Percentages are truncated, so 0.999 shows 99% and only a full 1 shows 100%. Plain values are
    // rounded to one decimal, so 0.05 shows 0.1.
    for (const Label& l : {Label{0.2, true, "Opacity (20%)"}, Label{0.999, true, "Opacity (99%)"}, Label{1, true, "Opacity (100%)"},
                           Label{0.05, false, "Opacity (0.1)"}})
        EXPECT_EQ(WatermarkSettingView::labelText("Opacity", l.value, l.percent), l.text);

    std::vector<gfx::Color> tints;
    panel->tintColorBlock = [&](const gfx::Color& c) { tints.push_back(c); };
    auto swatch = panel->colorThumbView()->collectionView()->cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(swatch);
    harness->tap(*swatch);
    // The count and the optional colour are asserted before they are read, because the comparison
    // below indexes the vector and dereferences the colour.
    ASSERT_EQ(tints.size(), 1u);
    ASSERT_TRUE(bound->tintColor);
    EXPECT_EQ(*bound->tintColor, tints[0]);

    // Closing stores what the panel edited.
    ASSERT_TRUE(panel->saveConfig().ok());
    vl::WatermarkNode back;
    ASSERT_TRUE(vl::WatermarkSettings::read(back));
    // The position is stored as text, so the comparison goes through the same formatter instead of
    // comparing doubles.
    EXPECT_EQ(vl::WatermarkSettings::storedDictionary()->at("position"), vl::WatermarkSettings::positionText(bound->position));
}

}  // namespace
