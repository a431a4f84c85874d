// The panels' test screens, driven as a script would drive them (taps on their buttons and on the
// pieces), and the pictures for review: <build>/panels/panels-pictures/*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/window_manager.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "panels/color_thumb_view.h"
#include "panels/cut_sheet_view.h"
#include "panels/panels_test_screens.h"
#include "panels/save_sheet_view.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/services/test_screens.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;

// Finds the first view of type T in the tree under `view`.
template <class T>
std::shared_ptr<T> findView(const ui::ViewPtr& view) {
    // A null root gives null, so a caller can pass on a window or subview without checking it
    // first.
    if (!view) return nullptr;
    if (auto hit = std::dynamic_pointer_cast<T>(view)) return hit;
    // The search goes depth first and tests a view before its children, so with several views of
    // one type the outermost on the earliest branch wins.
    for (const auto& sub : view->subviews())
        if (auto hit = findView<T>(sub)) return hit;
    return nullptr;
}

// Runs one test screen from installation to clean-up. The harness is the first member, so it
// exists before the window is installed and is destroyed after it.
struct ScreenFixture {
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> log;
    fs::path dir = fs::current_path() / "panels-pictures";

    explicit ScreenFixture(const std::string& name) {
        vl::registerPanelsTestScreens();
        // The sink goes in before the screen does, so lines logged while the screen first appears
        // are kept as well.
        base::log::setSink([this](base::log::Level, std::string_view line) { log.emplace_back(line); });
        fs::create_directories(dir);
        window = services::testing::installTestScreen(name);
        h.advance(1);
    }
    ~ScreenFixture() {
        // The sink holds a pointer to this fixture, so it has to be removed before the log member
        // is destroyed.
        base::log::setSink(nullptr);
        // A screen stores its window in the shared manager only when none is there, so one left
        // behind would keep the next fixture's screen from storing its own.
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void tapText(const std::string& text) {
        ui::View* view = h.findText(text);
        // A failed assertion here leaves only this helper; the calling test records the failure
        // and carries on.
        ASSERT_TRUE(view) << text;
        h.tap(*view);
        h.advance(1);
    }
    void tap(const ui::View& view) {
        h.tap(view);
        h.advance(1);
    }
    void picture(const std::string& file) { ASSERT_TRUE(h.snapshotToPNG((dir / (file + ".png")).string())) << file; }
    // Matches a substring in any line since the fixture was built. Lines are not cleared between
    // steps, so text logged by an earlier step also counts.
    bool logged(const std::string& what) const {
        for (const auto& line : log)
            if (line.find(what) != std::string::npos) return true;
        return false;
    }
};

TEST(PanelsTestScreens, RefuseArgumentsTheyDoNotTake) {
    host::testing::Harness h("phone-390");
    vl::registerPanelsTestScreens();
    // One case for each kind of refusal: text that is no number, a number that is not positive, an
    // unknown word, and an argument for a screen that takes none.
    for (const char* name : {"save-sheet:abc", "save-sheet:-1", "colour-strip:blue", "batch-sheet:1"})
        EXPECT_FALSE(services::testing::installTestScreen(name)) << name;
    const auto names = services::testing::testScreenNames();
    for (const char* name : {"colour-strip", "colour-thumbs", "colour-popup", "save-sheet", "batch-sheet"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(PanelsTestScreens, ColourStripsAndThumbs) {
    for (const char* arg : {"", ":gradient", ":clear"}) {
        ScreenFixture f(std::string("colour-strip") + arg);
        ASSERT_TRUE(f.window);
        auto strip = findView<vl::ColorSettingView>(f.window);
        ASSERT_TRUE(strip);
        // Item 4 is tapped and "selected 4: " is expected. The colon in that text keeps a longer
        // index such as 40 from matching.
        f.tap(*strip->collectionView()->cellForItemAtIndexPath({0, 4}));
        EXPECT_TRUE(f.logged("test screen colour-strip: selected 4: "));
        // The argument carries its colon, which arg + 1 skips: ":clear" gives
        // "colour-strip-clear", and an empty argument gives "colour-strip-solid".
        f.picture(std::string("colour-strip") + (*arg ? std::string("-") + (arg + 1) : "-solid"));
    }
    ScreenFixture f("colour-thumbs");
    auto thumbs = findView<vl::ColorThumbView>(f.window);
    ASSERT_TRUE(thumbs);
    f.tap(*thumbs->collectionView()->cellForItemAtIndexPath({0, 1}));
    f.tap(*thumbs->collectionView()->cellForItemAtIndexPath({0, thumbs->moreItemIndex()}));
    // The screen adds its plain strip first, so that is the one findView returns and the label
    // expected here.
    EXPECT_TRUE(f.logged("test screen colour-thumbs: plain more: 0.00,0.00,0.00,1.00"));
    f.picture("colour-thumbs");
    f.tapText("Gradients");
    f.picture("colour-thumbs-gradients");
}

TEST(PanelsTestScreens, ColourPopupInEachWay) {
    const char* ways[] = {"Solid Color", "Gradient Color", "Colors from image"};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(ways[way]);
        ScreenFixture f("colour-popup");
        // The popup is looked up from the shared manager's window, which the screen fills in when
        // it appears, and not from the fixture's own.
        auto popup = findView<vl::AddColorPopupView>(vl::WindowManager::sharedInstance().window);
        ASSERT_TRUE(popup);
        if (way == 0) f.picture("colour-popup-choice");
        f.tapText(ways[way]);
        // Two taps on the add button go with the count of 3 expected below.
        if (way == 1)
            for (int i = 0; i < 2; ++i) f.tap(*popup->addButton());
        if (way == 2) {
            ASSERT_TRUE(popup->imgPicker());
            // A picture of two flat areas, 180 and 120 wide, so that exactly two colours are
            // expected from it.
            auto photo = gfx::renderImage({300, 200}, false, 1, [](gfx::BitmapContext& ctx) {
                ctx.setFillColor(gfx::Color::p3(250, 200, 40));
                ctx.fillRect({0, 0, 300, 200});
                ctx.setFillColor(gfx::Color::p3(40, 120, 250));
                ctx.fillRect({180, 0, 120, 200});
            });
            // The photo is handed straight to the picker's callback, so no picture has to be
            // chosen on screen.
            popup->didFinishPickingImage(*popup->imgPicker(), photo, "");
            // The colours may arrive after the call returns, so this polls until two items exist.
            // The limit of 400 rounds makes a missing result end in a failed check below instead
            // of a hang.
            for (int i = 0; i < 400 && popup->itemViewArray().size() < 2; ++i) {
                f.h.advance(0.01);
                f.h.runUntilIdle(0.05);
            }
            f.h.advance(1);
        }
        f.picture(std::string("colour-popup-") + (way == 0 ? "solid" : way == 1 ? "gradient" : "photo"));
        f.tap(*popup->doneButton());
        EXPECT_TRUE(f.logged("test screen colour-popup: submitted " + std::string(way == 1 ? "3" : way == 0 ? "1" : "2")));
    }
}

TEST(PanelsTestScreens, SaveSheetInEachStatus) {
    ScreenFixture f("save-sheet:2.1");
    auto sheet = findView<vl::SaveSheetView>(f.window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->mediumItemView());
    f.picture("save-sheet");
    f.tap(*sheet->albumItemView());
    EXPECT_TRUE(f.logged("test screen save-sheet: save 0"));
    f.picture("save-sheet-composing");
    const char* names[] = {"saving", "saved", "failed"};
    for (int status = 1; status <= 3; ++status) {
        // Statuses count from 1 and the names from 0, so status 1 is pictured as "saving" and
        // status 3 as "failed".
        f.tapText("Status " + std::to_string(status));
        f.picture(std::string("save-sheet-") + names[status - 1]);
    }
    f.h.tap({200, 150});
    f.h.advance(1);
    EXPECT_TRUE(f.logged("test screen save-sheet: closed"));
    // The screen's closeBlock drops its own reference, so this also checks that the sheet has left
    // the view tree.
    EXPECT_FALSE(findView<vl::SaveSheetView>(f.window));
}

TEST(PanelsTestScreens, BatchSheetLoadingFinishedAndFailed) {
    const char* outcomes[] = {"Result", "Feed", "Failure"};
    for (const char* outcome : outcomes) {
        SCOPED_TRACE(outcome);
        ScreenFixture f("batch-sheet");
        auto sheet = findView<vl::CutSheetView>(f.window);
        ASSERT_TRUE(sheet);
        // This compares pointers, not text. It works because the loop variable is a copy of the
        // array's own elements.
        if (outcome == outcomes[0]) f.picture("batch-sheet-loading");
        f.tapText(outcome);
        f.picture(std::string("batch-sheet-") + (outcome == outcomes[0] ? "finished" : outcome == outcomes[1] ? "feed" : "failed"));
        EXPECT_EQ(sheet->failed(), outcome == outcomes[2]);
        f.tap(*sheet->closeButton());
        EXPECT_TRUE(f.logged("test screen batch-sheet: closed"));
    }
}

}  // namespace
