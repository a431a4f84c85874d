// The export size popup: the ratio lists per type and template, the marked entry, the accepted
// widths, the popup on the phone and the tablet ("editor_resolution_phone.png",
// "editor_resolution_tablet.png" in the editor build folder), a typed width, ratio choices and
// "Wallpaper", and a tap outside that only ends typing. And the blur panel on the background and
// through a template's own blur hooks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_slider_view.h"
#include "controls/number_inputs.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_editor_table.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "editor/testing/panel_fixture.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
namespace frame = vl::frame;
namespace table = vl::lab_editor;

// kRatios is registered with canvas ratios and "Wallpaper" allowed; kPlain keeps the fixture's
// settings and so gets the popup without a ratio list.
constexpr vl::LabType kRatios = 9721, kPlain = 9722;

TEST(ExportSizeTable, RatioListsPerTypeAndTemplate) {
    // Each of the last two differs from plain in a single flag, so a changed list can be put down
    // to that flag.
    vl::LabSettings plain, paper, autoRatio;
    paper.allowPaper = true;
    autoRatio.autoCanvasRatio = true;
    using L = std::vector<std::string>;
    struct Case {
        vl::LabType type;
        const vl::LabSettings* settings;
        L titles;
    };
    const L defaults{"A4(7:10)", "A4(10:7)", "5:2", "2:1", "16:9", "4:3", "1:1", "3:4", "9:16", "1:2", "2:5"};
    L withAuto = defaults;
    withAuto.insert(withAuto.begin(), "Auto");
    // Type 75 with autoCanvasRatio is written out in full because it lists 2:1 before 5:2, unlike
    // withAuto. Types 29 and 75 appear twice to show the same type under different settings.
    for (const Case& c : {Case{28, &plain, defaults},
                          Case{29, &plain, {"A4(10:7)", "16:9", "4:3"}},
                          Case{30, &plain, {"A4(7:10)", "3:4", "9:16"}},
                          Case{17, &plain, withAuto},
                          Case{36, &plain, {"A4(10:7)", "16:9", "4:3", "1:1"}},
                          Case{49, &plain, {"A4(10:7)", "5:2", "1:1"}},
                          Case{75, &plain, {"A4(10:7)", "5:2", "2:1", "16:9", "4:3", "1:1"}},
                          Case{75, &autoRatio,
                               {"Auto", "A4(7:10)", "A4(10:7)", "2:1", "5:2", "16:9", "4:3", "1:1", "3:4", "9:16", "1:2",
                                "2:5"}},
                          Case{29, &paper, {"Wallpaper", "A4(10:7)", "16:9", "4:3"}}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(table::canvasRatioTitles(c.type, *c.settings), c.titles);
    }
    // The marked entry: within 0.02, the last of several; none for "Auto" (-1) or a ratio off the list.
    EXPECT_EQ(table::canvasRatioIndex(defaults, 10.0 / 7), 1);
    // 0.71 is 0.01 from 7:10 and 0.04 from 3:4, so just the first lies within the tolerance.
    EXPECT_EQ(table::canvasRatioIndex(defaults, 0.71), 0);
    EXPECT_EQ(table::canvasRatioIndex(withAuto, -1), -1);
    // The nearest entry is 4:3, about 0.13 away.
    EXPECT_EQ(table::canvasRatioIndex(defaults, 1.2), -1);
    // Both titles come to exactly 1, and the later one wins.
    EXPECT_EQ(table::canvasRatioIndex({"1:1", "10:10"}, 1), 1);
    // Compared as floats, so the last digits of the double do not matter.
    EXPECT_FLOAT_EQ(float(table::canvasRatioOfTitle("A4(7:10)")), 0.7f);
    // 0 says that the title holds no ratio; canvasRatioPicked then takes the view's own for
    // "Wallpaper".
    EXPECT_EQ(table::canvasRatioOfTitle("Wallpaper"), 0);
}

// Zero and negative widths return the previous one. The limit is tried on both sides, 32768
// accepted and 32769 held to it, and INT64_MAX shows that a huge value is clamped too.
TEST(ExportSizeTable, TypedWidthsAreRefusedOrClamped) {
    struct Case {
        std::int64_t previous, typed, accepted;
    };
    for (const Case& c : {Case{4032, 1200, 1200}, Case{4032, 0, 4032}, Case{1200, -7, 1200}, Case{4032, 32768, 32768},
                          Case{4032, 32769, 32768}, Case{4032, INT64_MAX, 32768}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(table::acceptedExportWidth(c.previous, c.typed), c.accepted);
    }
}

// Gives each test its own temporary root, a reset window manager and three registered templates.
// The registry and the path override are shared by the whole process, so TearDown has to undo
// both.
class ExportSizePopup : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, which is why it gets the string's
        // own buffer and why root_ is read from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "vl-editor-resolution-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        auto& registry = vl::LabSetupRegistry::shared();
        registry.registerSetup(vl::testing::fixtureSetup(kRatios, kRatios, 4, nullptr, false, [](vl::testing::FixtureLab& lab) {
            lab.testSettings().allowCanvasRatio = true;
            lab.testSettings().allowPaper = true;
        }));
        registry.registerSetup(vl::testing::fixtureSetup(kPlain, kPlain, 4));
        registry.registerSetup(vl::testing::fixtureSetup(45, 45, 4));
    }
    // The override is cleared before the directory is deleted, so the paths no longer point at a
    // folder that is gone.
    void TearDown() override {
        auto& registry = vl::LabSetupRegistry::shared();
        registry.removeSetups(kRatios, kRatios);
        registry.removeSetups(kPlain, kPlain);
        registry.removeSetups(45, 45);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h, vl::LabType type) {
        return vl::testing::pushLabEditor(h, nav_, type);
    }

    // Returns -1 for a title that is not listed. canvasRatioPicked ignores that index, so a
    // missing title shows up as a failed expectation later in the test.
    static std::int64_t indexOf(const LaboratoryViewController& e, const std::string& title) {
        const auto& titles = e.canvasRatioTitleArray;
        auto it = std::find(titles.begin(), titles.end(), title);
        return it == titles.end() ? -1 : std::int64_t(it - titles.begin());
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// Runs the same steps on both devices: the resting frame, the marked entry and the fields, the
// drawn pixels, the "Wallpaper" choice, and taps inside and outside the panel.
TEST_F(ExportSizePopup, OnThePhoneAndTheTablet) {
    struct Case {
        const char* device;
        const char* file;
        bool tablet;
    };
    for (const Case& c : {Case{"phone-390", "editor_resolution_phone.png", false},
                          Case{"tablet-1024", "editor_resolution_tablet.png", true}}) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto e = open(h, kRatios);
        // The size button opens the popup.
        h.tap(*e->resolutionButton());
        // Longer than the 0.5 s slide and the 0.15 s dimming, so the frames below are the resting
        // ones.
        h.advance(0.6);
        h.runUntilIdle();
        ASSERT_TRUE(e->resolutionBodyView);
        ASSERT_TRUE(e->canvasRatioView);
        const gfx::Rect body = e->resolutionBodyView->frame();
        const double W = frame::width(e->view());
        if (c.tablet) {
            EXPECT_NEAR(body.width(), 0.8 * e->minWidth, 1e-9);
            EXPECT_NEAR(body.midX(), W / 2, 1e-9);
            EXPECT_EQ(body.y(), 0);
            EXPECT_EQ(body.height(), 200);
        } else {
            EXPECT_EQ(body.width(), W);
            // The phone panel rests 30 points above the screen, and its height carries those 30
            // plus the safe top.
            EXPECT_EQ(body.y(), -30);
            EXPECT_NEAR(body.height(), 200 + e->safeTop() + 30, 1e-9);
        }
        EXPECT_NEAR(e->resolutionPopupView->backgroundColor()->alpha(), 0.15, 1e-6);
        // The fixture's 3:4 canvas marks "3:4" ("Wallpaper" leads, then the A4 entries).
        EXPECT_EQ(e->canvasRatioTitleArray.front(), "Wallpaper");
        EXPECT_EQ(e->canvasRatioView->selectedIndex(), indexOf(*e, "3:4"));
        EXPECT_EQ(e->resolutionInputView->topTextField()->text(), "4032");
        // The height follows from the width and the 3:4 canvas: 4032 / 0.75 = 5376.
        EXPECT_EQ(e->resolutionInputView->bottomTextField()->text(), "5376");
        ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/" + c.file).ok());

        // Measured on screen: the panel's background, the hairline under the heading, and the
        // marked entry's green title.
        const gfx::ImagePtr shot = h.snapshot();
        ASSERT_TRUE(shot);
        const double scale = ui::Screen::main().scale();
        // Turns a point local to a view into screen points and then into pixels, because the
        // snapshot is indexed in pixels.
        auto px = [&](const ui::View& v, gfx::Point local) {
            const gfx::Point p = Harness::toScreen(v, local);
            return shot->pixelAt(int(p.x * scale), int(p.y * scale));
        };
        // A is the same offset as contentTop in showResolutionView, so the part positions used
        // there can be reused here.
        const double A = c.tablet ? 0 : e->safeTop() + 30, E = body.height();
        const gfx::RGBA8 panel{26, 30, 42, 255};
        // The ratio list ends at A + 175 and the panel at A + 200, so 8 above the bottom there is
        // nothing but background; the middle of the width also stays clear of the rounded corners.
        EXPECT_EQ(px(*e->resolutionBodyView, {body.width() / 2, E - 8}), panel);
        // A + 130 lies between the hairline, which ends at A + 120.5, and the list, which starts
        // at A + 140.
        EXPECT_EQ(px(*e->resolutionBodyView, {body.width() / 2, A + 130}), panel);
        int hairline = 0;
        // The line is half a point high, so the search goes one pixel row at a time around A + 120
        // instead of relying on a single row.
        for (double y = A + 119; y <= A + 121; y += 1 / scale) {
            const gfx::RGBA8 p = px(*e->resolutionBodyView, {body.width() / 2, y});
            // Red comes to about 26 + 0.15 * (235 - 26) = 57 and blue to about 42 + 0.15 * (242 -
            // 42) = 72. The bare panel has red 26 and falls outside the range.
            if (p.r >= 40 && p.r <= 70 && p.b > p.r) ++hairline;  // light grey at 0.15 over the panel
        }
        EXPECT_GE(hairline, 1);
        // Counts the pixels of a cell in which green clearly leads red and blue. White or grey
        // text has nearly equal channels and adds nothing.
        auto greenIn = [&](const ui::View& cell) {
            int n = 0;
            for (double y = 0; y < frame::height(cell); y += 1 / scale)
                for (double x = 0; x < frame::width(cell); x += 1 / scale) {
                    const gfx::RGBA8 p = px(cell, {x, y});
                    n += p.g > p.r + 60 && p.g > p.b + 30;
                }
            return n;
        };
        // The cells are looked up by title, as the index depends on which entries the template
        // allows. A null cell stops the test before it is measured.
        const auto marked = e->canvasRatioView->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(indexOf(*e, "3:4"), 0));
        const auto plain = e->canvasRatioView->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(indexOf(*e, "1:1"), 0));
        ASSERT_TRUE(marked && plain);
        // Asking for more than 30 pixels keeps a few tinted edge pixels from passing as a green
        // title.
        EXPECT_GT(greenIn(*marked), 30);
        EXPECT_EQ(greenIn(*plain), 0);

        // "Wallpaper": the screen's ratio and its width in pixels.
        e->canvasRatioPicked(indexOf(*e, "Wallpaper"), 0);
        const ui::Screen& screen = ui::Screen::main();
        const gfx::Size view = e->view()->bounds().size;
        // 390 points at scale 3 give 1170, and 1024 at scale 2 give 2048.
        EXPECT_EQ(e->exportWidth, c.tablet ? 2048 : 1170);
        EXPECT_EQ(e->exportWidth, std::int64_t(screen.bounds().width() * screen.scale()));
        EXPECT_NEAR(e->baseView()->settings().canvasRatio, view.width / view.height, 1e-6);
        EXPECT_TRUE(e->baseView()->settings().isPaper);
        EXPECT_EQ(e->baseView()->settings().canvasRatioString, "Wallpaper");

        // A tap inside the panel keeps it; one outside closes it.
        h.tap(Harness::toScreen(*e->resolutionBodyView, {20, frame::height(*e->resolutionBodyView) - 5}));
        h.runUntilIdle();
        EXPECT_TRUE(e->resolutionBodyView);
        h.tap({frame::width(e->view()) / 2, frame::height(e->view()) - 100});
        // The closing slide takes 0.3 s; after 0.5 s the outgoing views are finished as well.
        h.advance(0.5);
        h.runUntilIdle();
        EXPECT_FALSE(e->resolutionBodyView);
        EXPECT_FALSE(e->resolutionPopupView);
    }
}

// Follows one editor through typed widths, a ratio choice, reopening the popup and an "Auto"
// canvas. The handlers are called directly, so no keyboard is involved.
TEST_F(ExportSizePopup, RatiosResetTheWidthAndAutoShowsNoHeight) {
    Harness h("phone-390");
    auto e = open(h, kRatios);
    e->showResolutionView();
    h.advance(0.6);
    h.runUntilIdle();
    e->resolutionWidthTyped(1500);
    EXPECT_EQ(e->exportWidth, 1500);
    ASSERT_TRUE(e->resolutionButton()->currentAttributedTitle());
    // rfind with position 0 can match just at the start, so this checks that the button's title
    // begins with the new width.
    EXPECT_EQ(e->resolutionButton()->currentAttributedTitle()->string().rfind("1500", 0), 0u);
    // Refused and clamped widths.
    e->resolutionWidthTyped(0);
    EXPECT_EQ(e->exportWidth, 1500);
    e->resolutionWidthTyped(90000);
    EXPECT_EQ(e->exportWidth, 32768);
    // A ratio sets the canvas and brings the width back; the popup stays open.
    e->canvasRatioPicked(indexOf(*e, "A4(10:7)"), vl::RatioSettingView::ratioFromText("A4(10:7)", true));
    EXPECT_EQ(e->exportWidth, 4032);
    EXPECT_FLOAT_EQ(float(e->baseView()->settings().canvasRatio), 10.0f / 7.0f);
    EXPECT_FALSE(e->baseView()->settings().isPaper);
    EXPECT_EQ(e->baseView()->settings().canvasRatioString, "A4(10:7)");
    EXPECT_TRUE(e->resolutionBodyView);
    // 4032 / (10 / 7) = 2822.4, shown without the fraction.
    EXPECT_EQ(e->resolutionInputView->bottomTextField()->text(), "2822");
    // Opened again, the 10:7 canvas marks "A4(10:7)".
    e->dismissResolutionView();
    h.advance(0.5);
    h.runUntilIdle();
    e->showResolutionView();
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(e->canvasRatioView->selectedIndex(), indexOf(*e, "A4(10:7)"));
    e->dismissResolutionView();
    h.advance(0.5);
    h.runUntilIdle();

    // An "Auto" canvas: nothing marked, no height shown.
    e->baseView()->editSettings([](vl::LabSettings& s) { s.canvasRatio = -1; });
    e->showResolutionView();
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(e->canvasRatioView->selectedIndex(), -1);
    EXPECT_EQ(e->resolutionInputView->bottomTextField()->text(), "");
}

// Picking a ratio brings back the default of the type, here 7680 instead of the 4032 seen in the
// tests above.
TEST_F(ExportSizePopup, TypeFortyFiveReturnsToItsOwnWidth) {
    Harness h("phone-390");
    auto e = open(h, 45);
    EXPECT_EQ(e->exportWidth, 7680);
    // The template is registered without canvas ratios. The flag must be set before
    // showResolutionView, which reads it to decide whether to build the list and its titles;
    // without them canvasRatioPicked would return early.
    e->baseView()->editSettings([](vl::LabSettings& s) { s.allowCanvasRatio = true; });
    e->showResolutionView();
    h.advance(0.6);
    h.runUntilIdle();
    e->resolutionWidthTyped(1000);
    e->canvasRatioPicked(indexOf(*e, "16:9"), 16.0 / 9.0);
    EXPECT_EQ(e->exportWidth, 7680);
}

// Goes through both branches of resolutionTapAction: the same tap first ends the typing and later,
// with the keyboard gone, closes the popup.
TEST_F(ExportSizePopup, WithoutCanvasRatiosOnlyTheWidthAndATapOutsideFirstEndsTyping) {
    Harness h("phone-390");
    auto e = open(h, kPlain);
    e->showResolutionView();
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->resolutionBodyView);
    EXPECT_FALSE(e->canvasRatioView);
    EXPECT_FALSE(e->resoRatioLabel);
    EXPECT_NEAR(frame::height(*e->resolutionBodyView), 120 + e->safeTop() + 30, 1e-9);

    // Typing a width: the first tap outside only ends the typing, which takes the width.
    auto field = e->resolutionInputView->topTextField();
    h.tap(*field);
    h.runUntilIdle();
    ASSERT_TRUE(field->isFirstResponder());
    // Emptied first, so that the typed digits do not join the width already shown.
    field->setText("");
    ASSERT_TRUE(h.type("2500"));
    h.advance(0.5);
    h.runUntilIdle();
    // The first tap tests the typing branch just when this holds; at 0 it would close the popup.
    ASSERT_GT(e->keyboardHeight, 0);
    h.tap({frame::width(e->view()) / 2, frame::height(e->view()) / 2});
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(field->isFirstResponder());
    // The width arrives when the input ends, through resolutionBlock.
    EXPECT_EQ(e->exportWidth, 2500);
    EXPECT_TRUE(e->resolutionBodyView);
    // The next tap needs keyboardHeight at 0, so the keyboard is hidden explicitly and given time
    // to go.
    ui::Keyboard::shared().hide();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(e->keyboardHeight, 0);
    h.tap({frame::width(e->view()) / 2, frame::height(e->view()) / 2});
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->resolutionBodyView);
}

// --- The blur panel ----------------------------------------------------------------------------------------

class BlurPanel : public ExportSizePopup {};

// Drives the slider's blocks directly: a change stores the radius, turns the blur on and drops the
// canvas colours, and the end of the drag also replaces the blurred image.
TEST_F(BlurPanel, TheBackgroundTakesTheRadiusAndLosesItsColours) {
    Harness h("phone-390");
    auto e = open(h, kPlain);
    auto& lab = *e->baseView();
    // Starts with a colour and a radius, so that both the slider's first value and the loss of the
    // colours can be seen.
    lab.editSettings([](vl::LabSettings& s) {
        s.canvasColorArray = {gfx::Color::sRGB(1, 0, 0, 1)};
        s.bgBlurRadius = 30;
    });
    lab.bgImage = gfx::Image::make(gfx::Bitmap::create(40, 40, gfx::AlphaInfo::NoneSkipLast));
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Blur));
    ASSERT_TRUE(e->mSlider);
    EXPECT_EQ(e->mSlider->value(), 30);
    EXPECT_EQ(e->mSlider->maximumValue(), 120);
    // The safe bottom is taken off because the body's height includes it.
    EXPECT_EQ(frame::height(*e->bottomBodyView) - e->safeBottom(), 80);
    // 57.6 is cut to 57, not rounded to 58, in the settings and in the title alike.
    e->mSlider->valueChangedBlock(57.6);
    EXPECT_EQ(lab.settings().bgBlurRadius, 57);
    EXPECT_TRUE(lab.settings().allowBlurBg);
    EXPECT_TRUE(lab.settings().canvasColorArray.empty());
    EXPECT_EQ(e->bottomTitleLabel->text(), "Blur: 57");
    // The blurred image is set to the plain one as a marker; if the end of the drag did not
    // replace it, the two pointers would still be equal.
    lab.bgBlurImage = lab.bgImage;
    e->mSlider->valueEndBlock(2);
    EXPECT_EQ(lab.settings().bgBlurRadius, 2);
    EXPECT_NE(lab.bgBlurImage, lab.bgImage);
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->mSlider);
}

// With the item blur hooks set, the panel reads and writes the radius through them and leaves the
// background settings as they were.
TEST_F(BlurPanel, ATemplatesOwnBlurGoesThroughItsHooks) {
    // The hooks are copied into the registry with the setup, so the values are held by shared_ptr:
    // the copies and the test then see the same numbers.
    auto radius = std::make_shared<std::int64_t>(12);
    auto loads = std::make_shared<int>(0);
    vl::LabSetup setup = vl::testing::fixtureSetup(9723, 9723, 4);
    setup.hooks.panel.itemBlurRadius = [radius](const vl::LabBaseView&) { return *radius; };
    setup.hooks.panel.setItemBlurRadius = [radius](vl::LabBaseView&, std::int64_t r) { *radius = r; };
    setup.hooks.panel.loadItemBlur = [loads](vl::LabBaseView&) { ++*loads; };
    vl::LabSetupRegistry::shared().registerSetup(setup);
    // TearDown removes just the three types registered in SetUp, so this one needs its own guard.
    // Declared before the harness and the editor, it is destroyed after them.
    vl::testing::FixtureSetups cleanup(9723, 9723);
    Harness h("phone-390");
    auto e = open(h, 9723);
    auto& lab = *e->baseView();
    lab.editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::sRGB(1, 0, 0, 1)}; });
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Blur));
    EXPECT_EQ(e->mSlider->value(), 12);
    e->mSlider->valueChangedBlock(40.9);
    EXPECT_EQ(*radius, 40);
    // Dragging changes the radius without loading; the load runs once, when the drag ends.
    EXPECT_EQ(*loads, 0);
    e->mSlider->valueEndBlock(40.9);
    EXPECT_EQ(*loads, 1);
    // The background is left alone.
    EXPECT_EQ(lab.settings().canvasColorArray.size(), 1u);
    EXPECT_FALSE(lab.settings().allowBlurBg);
}

}  // namespace
