// The camera mode chooser on real windows: the tiles' geometry (the worked example on a 375-point
// phone), the rows on a landscape tablet and without multi-camera support, the taps, and the
// shutter's rings measured in pixels. Writes "camera-modes*.png" under the build folder.
#include "capture/take_mode_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "controls/custom_blur_button.h"
#include "platform/ui/make.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/media/capture.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

using host::testing::Harness;

// Opens the mode chooser inside a navigation controller on a simulated device and checks tile
// frames, navigation depth and snapshot pixels. The fixture gives each test a fresh temporary home
// folder and undoes the process-wide camera options and screen registrations afterwards. The
// chooser tests pick a camera set first, then create a harness, then call open(), because the
// tiles that exist depend on the cameras found. Events and layout settle through runUntilIdle(),
// so a check placed before that call may see the old state. The shutter test skips the chooser and
// draws the button by itself.
class TakeMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-take-mode-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_ / "home");
    }
    void TearDown() override {
        media::setCameraSourceOptions(std::nullopt, std::nullopt);
        media::CaptureDevice::resetDiscovery();
        // The registry is static and outlives a test, while a registered factory may capture that
        // test's locals by reference; clearing types 1 to 4 drops such factories.
        for (long t = 1; t <= 4; ++t) TakeModeViewController::registerCaptureScreen(t, nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // With two false the second source is nullopt, which leaves the chooser without its dual
    // tiles. Discovery is reset last, after the new options are in place.
    void cameras(bool two) {
        media::setCameraSourceOptions("test", two ? std::optional<std::string>("test") : std::nullopt);
        media::CaptureDevice::setProfilePositions(true, true);
        media::CaptureDevice::resetDiscovery();
    }
    // Pushes the chooser above a plain root controller, so the stack holds two controllers on
    // return and there is something to go back to.
    std::shared_ptr<TakeModeViewController> open(Harness& h) {
        auto chooser = ui::makeController<TakeModeViewController>();
        nav_ = ui::makeController<BaseNavigationController>(ui::makeController<BaseViewController>());
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        nav_->pushViewController(chooser, false);
        h.runUntilIdle();
        return chooser;
    }
    static std::string png(const std::string& name) { return (fs::path(VL_BUILD_ROOT) / name).string(); }
    static void expectRect(const gfx::Rect& r, double x, double y, double w, double h) {
        EXPECT_NEAR(r.x(), x, 0.01);
        EXPECT_NEAR(r.y(), y, 0.01);
        EXPECT_NEAR(r.width(), w, 0.01);
        EXPECT_NEAR(r.height(), h, 0.01);
    }
    fs::path root_;
    std::shared_ptr<BaseNavigationController> nav_;
};

TEST_F(TakeMode, WorkedExampleOnA375PointPhone) {
    cameras(true);
    Harness h("phone-375");
    auto c = open(h);
    ASSERT_TRUE(c->dualStackView() && c->dualLinearView());
    // The tiles start below the safe area, a 44-point bar and a 15-point margin. Across, 15 + 165
    // + 15 + 165 + 15 = 375.
    const double top = c->safeTop() + 44 + 15;
    // Two rows of two tiles, 165 x 205.
    expectRect(c->dualStackView()->frame(), 15, top, 165, 205);
    expectRect(c->dualLinearView()->frame(), 195, top, 165, 205);
    // The second row starts 235 lower: a tile height of 205 plus a gap of 30.
    expectRect(c->panoLinearView()->frame(), 15, top + 235, 165, 205);
    expectRect(c->fourGridView()->frame(), 195, top + 235, 165, 205);
    // The content ends at the bottom edge of the second row, with no margin added below it.
    EXPECT_EQ(c->contentScrollView()->contentSize(), (gfx::Size{375, top + 235 + 205}));

    const ShotModeView& one = *c->dualStackView();
    // The body is 3:4 (123.75 = 165 * 3 / 4) and centred across the tile. Its inset picture is 30%
    // of the body each way, and 74.25 + 37.125 leaves 12.375 on the right, equal to the gap at the
    // top.
    expectRect(one.bodyView()->frame(), (165 - 123.75) / 2, 0, 123.75, 165);
    expectRect(one.itemViewArray()[0]->frame(), 74.25, 12.375, 37.125, 49.5);
    const ShotModeView& two = *c->dualLinearView();
    EXPECT_NEAR(two.bodyView()->frame().height(), 115.3333, 0.01);
    EXPECT_NEAR(two.itemViewArray()[0]->frame().width(), 82.5, 1e-9);
    const ShotModeView& pano = *c->panoLinearView();
    EXPECT_NEAR(pano.bodyView()->frame().width(), 51.6667, 0.01);
    // The two dividing positions lie one body width apart: 50.6667 + 51.6667 = 102.3333 after
    // rounding.
    EXPECT_NEAR(pano.itemViewArray()[0]->frame().y(), 50.6667, 0.01);
    EXPECT_NEAR(pano.itemViewArray()[1]->frame().y(), 102.3333, 0.01);
    const ShotModeView& four = *c->fourGridView();
    EXPECT_NEAR(four.bodyView()->frame().width(), 125.4, 1e-4);
    // The last cell sits past one margin, one cell and one gap in both directions. The full width
    // adds up as 13 + 47.2 + 5 + 47.2 + 13 = 125.4.
    expectRect(four.itemViewArray()[3]->frame(), 13 + 47.2 + 5, 13 + 47.2 + 5, 47.2, 47.2);
    EXPECT_EQ(four.titleLabel()->text(), "Take 4");

    // Measured: a dual body is white, a four-shot body light grey with white cells.
    h.runUntilIdle();
    gfx::ImagePtr shot = h.snapshot();
    ASSERT_TRUE(shot);
    const double s = shot->pixelSize().width / 375;
    // Takes a point in the view's own coordinates, converts it to window points and scales it to
    // snapshot pixels.
    auto at = [&](const ui::View& v, double x, double y) {
        const gfx::Point p = v.convertPointTo({x, y}, nullptr);
        return shot->pixelAt(int(p.x * s), int(p.y * s));
    };
    // The first point lies below the inset picture, which ends at y = 61.875. The second is in the
    // 13-point margin above the cells, at half the body width.
    const gfx::RGBA8 dualBody = at(*one.bodyView(), 20, 120), fourBody = at(*four.bodyView(), 62.7, 6);
    const gfx::RGBA8 fourCell = at(*four.itemViewArray()[0], 20, 20);
    EXPECT_GE(dualBody.r, 250);
    EXPECT_GE(dualBody.b, 250);
    EXPECT_LT(fourBody.r, 236);
    EXPECT_GE(fourCell.r, 250);
    ASSERT_TRUE(h.snapshotToPNG(png("camera-modes.png")));
}

TEST_F(TakeMode, TwoTilesWithoutMultiCameraAndFourInARowOnALandscapeTablet) {
    cameras(false);
    {
        // The inner scope destroys the phone harness before the tablet one is created.
        Harness h("phone-390");
        auto c = open(h);
        EXPECT_FALSE(c->dualStackView());
        EXPECT_FALSE(c->dualLinearView());
        const double top = c->safeTop() + 59;
        EXPECT_EQ(c->panoLinearView()->frame().origin, (gfx::Point{15, top}));
        // With the dual tiles gone, the remaining two move up into the first row instead of
        // leaving it empty.
        EXPECT_EQ(c->fourGridView()->frame().origin, (gfx::Point{15 + c->panoLinearView()->frame().width() + 15, top}));
        ASSERT_TRUE(h.snapshotToPNG(png("camera-modes-single.png")));
    }
    cameras(true);
    Harness h("tablet-1024");
    ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
    auto c = open(h);
    h.runUntilIdle();
    const double W = c->view()->bounds().width();
    ASSERT_GT(W, c->view()->bounds().height());
    EXPECT_TRUE(c->closeButton());
    EXPECT_FALSE(c->backButton());
    // Two outer margins of 15 and three gaps of 15 come off the width. At a width of 1000 that
    // gives (1000 - 30 - 45) / 4 = 231.25 per tile.
    const double tw = (W - 30 - 45) / 4;
    std::vector<double> xs;
    for (const auto& t : {c->dualStackView(), c->dualLinearView(), c->panoLinearView(), c->fourGridView()}) {
        EXPECT_NEAR(t->frame().y(), c->safeTop() + 59, 1e-9);
        EXPECT_NEAR(t->frame().width(), tw, 1e-9);
        xs.push_back(t->frame().x());
    }
    EXPECT_NEAR(xs[3], 15 + 3 * (tw + 15), 1e-9);
    // Back in portrait: laid out again, two rows of two.
    ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    h.runUntilIdle();
    EXPECT_GT(c->panoLinearView()->frame().y(), c->dualStackView()->frame().y());
}

TEST_F(TakeMode, TilesOpenTheirScreensAndTakeTheNextTapAfterwards) {
    cameras(true);
    Harness h("phone-390");
    auto c = open(h);
    // Without the capture screen the tile opens nothing.
    h.tap(*c->fourGridView()->mskButton());
    h.runUntilIdle();
    // Two means the root and the chooser, so nothing was pushed.
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
    std::vector<long> asked;
    for (long t = 1; t <= 4; ++t)
        TakeModeViewController::registerCaptureScreen(t, [&asked](long type) {
            asked.push_back(type);
            return ui::makeController<BaseViewController>();
        });
    for (const auto& tile : {c->dualLinearView(), c->fourGridView()}) {
        h.tap(*tile->mskButton());
        h.runUntilIdle();
        EXPECT_EQ(nav_->viewControllers().size(), 3u);
        // The tile must accept taps again once its screen has been pushed, or it would be dead
        // after the user comes back.
        EXPECT_TRUE(tile->mskButton()->isEnabled());
        nav_->popViewControllerAnimated(false);
        h.runUntilIdle();
    }
    // Each tap calls its factory exactly once, with the tile's own type number.
    EXPECT_EQ(asked, (std::vector<long>{2, 4}));
    h.tap(*c->backButton());
    h.runUntilIdle();
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

// The shutter: a gradient ring 4 pt wide, a 2 pt clear gap, a gradient disc 60 pt across.
TEST_F(TakeMode, ShutterRingGapAndDisc) {
    Harness h("phone-390");
    auto button = ui::make<PtTakeButton>(gfx::Rect{0, 0, 72, 72});
    auto host = ui::make<ui::View>(gfx::Rect{0, 0, 72, 72});
    // A black backdrop makes the clear gap measurable, and placing it at the window's origin lets
    // the samples use window points directly.
    host->setBackgroundColor(gfx::Color::black());
    host->addSubview(button);
    h.window()->addSubview(host);
    h.runUntilIdle();
    gfx::ImagePtr shot = h.snapshot();
    const double s = shot->pixelSize().width / h.window()->bounds().width();
    auto px = [&](double x, double y) { return shot->pixelAt(int(x * s), int(y * s)); };
    // Down the middle column the ring covers y 0 to 4, the gap 4 to 6 and the disc 6 to 66, so 2,
    // 5 and 36 fall inside each. The corner point is about 48 points from the centre, outside the
    // radius of 36.
    const gfx::RGBA8 ring = px(36, 2), gap = px(36, 5), disc = px(36, 36), corner = px(2, 2);
    EXPECT_GT(ring.g, 150);
    EXPECT_LT(ring.r, 40);
    EXPECT_LT(gap.g, 20);   // black shows through
    EXPECT_GT(disc.g, 150);
    EXPECT_LT(corner.g, 20);
}

}  // namespace
}  // namespace vl
