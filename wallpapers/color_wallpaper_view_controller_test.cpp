// The colour wallpaper editor: page order in both modes, the index clamp after a swipe, direction
// changes, a custom value, the export's size and pixels, and closing the sheet during the save;
// the colour paper view's gradient. Pictures: build/test/wallpapers/color-*.png.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "toolkit/color_function.h"
#include "wallpapers/color_paper_view.h"
#include "wallpapers/color_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_canvas.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::ColorWallpaperViewController;

// Lies under the source root and not in a test's temporary folder, so the pictures are still there
// after TearDown.
fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/wallpapers";
    fs::create_directories(dir);
    return dir;
}

void savePicture(const gfx::Image& image, const std::string& name) {
    const auto bytes = gfx::encodePNG(image);
    std::ofstream out(picturesFolder() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

gfx::RGBA8 bytes(const gfx::Color& c) { return c.toP3Bytes(); }

// Compares channel by channel, alpha included, to allow for rounding in the render: with tolerance
// 2, a value of 100 matches 98 to 102.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Gives each test its own data folder and a reset WindowManager, so files and window state don't
// carry over from one test to the next.
class ColorWallpaper : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-color-wallpaper-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so root_ can take the path only
        // after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        // The order matters: the controllers go first, then the library closes while its folder
        // still exists, and the override is lifted before the folder is deleted.
        nav_.reset();
        photos::PhotoLibrary::shared().close();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Puts an editor on top of a plain home controller and returns it once loading and layout have
    // run. nav_ keeps the stack alive; a second call in the same test replaces it and the window's
    // root.
    std::shared_ptr<ColorWallpaperViewController> push(Harness& h, bool gradient) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto editor = ui::makeController<ColorWallpaperViewController>();
        // Has to come before the push, because viewDidLoad reads the mode.
        editor->setGradient(gradient);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        return editor;
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST(ColorPaperView, SolidHidesTheGradientAndStopsAreEven) {
    Harness h("phone-390");
    // Not in a window yet, so the first checks call setupBackground themselves; the layout path is
    // tested at the end.
    auto paper = ui::make<vl::ColorPaperView>(gfx::Rect{0, 0, 100, 200});
    paper->setBgColorArray({gfx::Color::p3(200, 10, 10)});
    paper->setupBackground();
    EXPECT_TRUE(paper->bgGradientLayer()->isHidden());
    EXPECT_EQ(*paper->backgroundColor(), gfx::Color::p3(200, 10, 10));
    const std::vector<gfx::Color> three{gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 255, 0), gfx::Color::p3(0, 0, 255)};
    paper->setBgColorArray(three);
    struct Case { long direction; gfx::Point start, end; };
    // Points are in unit coordinates: 0 runs left to right, 1 top to bottom, 2 corner to corner.
    // The value 7 shows that an unknown direction is drawn as the diagonal. Three colours put the
    // middle stop at 0.5 in each case.
    for (const Case c : {Case{0, {0, 0.5}, {1, 0.5}}, Case{1, {0.5, 0}, {0.5, 1}}, Case{2, {0, 0}, {1, 1}}, Case{7, {0, 0}, {1, 1}}}) {
        paper->setBgDirection(c.direction);
        paper->setupBackground();
        EXPECT_FALSE(paper->bgGradientLayer()->isHidden());
        EXPECT_EQ(paper->bgGradientLayer()->locations(), (std::vector<double>{0, 0.5, 1}));
        EXPECT_EQ(paper->bgGradientLayer()->startPoint(), c.start);
        EXPECT_EQ(paper->bgGradientLayer()->endPoint(), c.end);
    }
    // A new frame is taken at the next layout, without a call from the host.
    h.window()->addSubview(paper);
    paper->setFrame({0, 0, 300, 120});
    h.runUntilIdle();
    EXPECT_EQ(paper->bgGradientLayer()->frame(), (gfx::Rect{0, 0, 300, 120}));
}

TEST_F(ColorWallpaper, PageOrderInBothModes) {
    const auto all = vl::ColorFunction::allColorList();
    const auto solid = ColorWallpaperViewController::pageList(false);
    ASSERT_EQ(solid.size(), all.size());
    // Checked against a fixed colour and against the thumbnail list, so the pager and the
    // thumbnails can't drift apart unnoticed.
    EXPECT_EQ(solid.front(), std::vector<gfx::Color>{gfx::Color::p3(45, 69, 82)});
    EXPECT_EQ(solid.front(), std::vector<gfx::Color>{vl::ColorFunction::thumbColorList()[2]});
    EXPECT_EQ(solid[solid.size() - 2], std::vector<gfx::Color>{all[1]});  // black
    EXPECT_EQ(solid.back(), std::vector<gfx::Color>{all[0]});             // white
    const auto gradients = ColorWallpaperViewController::pageList(true);
    // This count and the 232 below are fixed numbers, so adding or removing a built-in colour or
    // gradient means changing them here.
    EXPECT_EQ(gradients.size(), 93u);
    EXPECT_EQ(gradients.front(), vl::ColorFunction::thumbGradientList().front());

    Harness h("phone-390");
    auto editor = push(h, false);
    EXPECT_EQ(editor->colorArray.size(), 232u);
    EXPECT_TRUE(editor->directionControl()->isHidden());
    EXPECT_EQ(editor->colorView()->selectedIndex(), 0);
    EXPECT_EQ(editor->bgDirection, 1);
    // The clock fades in over 0.2 seconds, so time has to pass before its alpha can be 1 and
    // before the picture is taken.
    h.advance(0.3);
    EXPECT_EQ(editor->timeLabel()->alpha(), 1);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "color-solid.png").string()));
    // A fresh editor, because the mode can't be switched once the view has loaded.
    auto gradient = push(h, true);
    EXPECT_FALSE(gradient->directionControl()->isHidden());
    EXPECT_EQ(gradient->directionControl()->selectedSegmentIndex(), 1);
    h.advance(0.3);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "color-gradient.png").string()));
}

TEST_F(ColorWallpaper, SwipeClampsDirectionRedrawsCustomValueComesFirst) {
    Harness h("phone-390");
    auto editor = push(h, true);
    const double W = editor->view()->bounds().width();
    // A swipe that ends beyond the last page keeps the last index.
    const long count = static_cast<long>(editor->colorArray.size());
    // Setting the offset is not a swipe, so the test calls pageDidSettle itself. The offset lies
    // three pages beyond the end of the list and must come back as count - 1.
    editor->collectionView()->setContentOffset({W * static_cast<double>(count + 3), 0});
    editor->pageDidSettle();
    EXPECT_EQ(editor->currentIndex, count - 1);
    EXPECT_EQ(editor->colorView()->selectedIndex(), count - 1);
    // 2.4 pages rounds down to page 2.
    editor->collectionView()->setContentOffset({W * 2.4, 0});
    editor->pageDidSettle();
    EXPECT_EQ(editor->currentIndex, 2);
    // Lets the pager lay out its cells at the new offset before visibleCells is read.
    h.runUntilIdle();

    // The direction redraws the visible pages at once, and pages made later.
    editor->changeDirection(0);
    for (const auto& cell : editor->collectionView()->visibleCells()) {
        auto page = std::dynamic_pointer_cast<vl::ColorPaperCell>(cell);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->colorView()->bgGradientLayer()->startPoint(), (gfx::Point{0, 0.5}));
    }
    // Page 40 is far from page 2, so the cells shown there are filled after the direction change
    // and must take it from the controller.
    editor->collectionView()->setContentOffset({W * 40, 0});
    h.runUntilIdle();
    for (const auto& cell : editor->collectionView()->visibleCells())
        EXPECT_EQ(std::dynamic_pointer_cast<vl::ColorPaperCell>(cell)->colorView()->bgDirection, 0);

    // A custom value is the first page and swatch; an empty one is ignored.
    const std::vector<gfx::Color> custom{gfx::Color::p3(1, 2, 3), gfx::Color::p3(250, 251, 252), gfx::Color::p3(9, 9, 9)};
    editor->addCustomColors({});
    EXPECT_EQ(editor->colorArray.size(), static_cast<std::size_t>(count));
    // The first value was ignored, so the count grows by one in total.
    editor->addCustomColors(custom);
    EXPECT_EQ(editor->colorArray.size(), static_cast<std::size_t>(count + 1));
    EXPECT_EQ(editor->colorArray.front(), custom);
    // The strip must shift together with the pages, or a swatch would open its neighbour's page.
    EXPECT_EQ(editor->colorView()->dataSource.front(), custom);
    EXPECT_EQ(editor->currentIndex, 0);
    // The pager stood at page 40, so an offset of 0 proves that it was scrolled to the new page
    // and not just reloaded.
    EXPECT_EQ(editor->collectionView()->contentOffset().x, 0);
}

TEST_F(ColorWallpaper, ExportSizeAndPixels) {
    Harness h("phone-390");
    // Portrait 390 x 844: 887 x 1920 points (cut to whole points), landscape 1920 wide.
    EXPECT_EQ(vl::wallpaperCanvasSize({390, 844}), (gfx::Size{887, 1920}));
    EXPECT_EQ(vl::wallpaperCanvasSize({844, 390}), (gfx::Size{1920, 887}));
    // 1920 x 1024 / 1366 is 1439.3, cut to 1439.
    EXPECT_EQ(vl::wallpaperCanvasSize({1024, 1366}), (gfx::Size{1439, 1920}));

    const gfx::Color a = gfx::Color::p3(237, 28, 36), b = gfx::Color::p3(252, 236, 33);
    struct Case { long direction; gfx::Point first, last; };
    // Samples are in pixels of the 1774 x 3840 picture, two or three in from the edges where the
    // gradient starts and ends. Green changes most, by 208 from end to end, so two rows of 3840
    // shift it by about 0.1, well within the tolerance of 3.
    for (const Case c : {Case{1, {887, 2}, {887, 3837}}, Case{0, {2, 1920}, {1771, 1920}}, Case{2, {2, 2}, {1771, 3837}}}) {
        SCOPED_TRACE(c.direction);
        auto image = ColorWallpaperViewController::renderPage({a, b}, c.direction, {390, 844});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelSize(), (gfx::Size{1774, 3840}));
        EXPECT_TRUE(near(image->pixelAt(static_cast<int>(c.first.x), static_cast<int>(c.first.y)), bytes(a), 3));
        EXPECT_TRUE(near(image->pixelAt(static_cast<int>(c.last.x), static_cast<int>(c.last.y)), bytes(b), 3));
        if (c.direction == 2) savePicture(*image, "color-export-diagonal.png");
    }
    auto plain = ColorWallpaperViewController::renderPage({gfx::Color::p3(4, 178, 106)}, 1, {390, 844});
    // A single colour involves no blending, so the match is exact.
    EXPECT_EQ(plain->pixelAt(900, 1900), (gfx::RGBA8{4, 178, 106, 255}));
}

TEST_F(ColorWallpaper, SaveReachesTheLibraryEvenWhenTheSheetClosesFirst) {
    const fs::path library = root_ / "Pictures";
    fs::create_directories(library);
    auto& photoLibrary = photos::PhotoLibrary::shared();
    ASSERT_TRUE(photoLibrary.open(library, root_ / "index", false));
    // Records the permission as granted, so the save doesn't depend on the answer to a request.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Authorized)))
                    .ok());
    // Taken before the save, so the check at the end counts just what this test adds.
    const auto before = photoLibrary.fetchAssets().count();
    Harness h("phone-390");
    auto editor = push(h, false);
    h.tap(*editor->nextButton());
    ASSERT_TRUE(editor->saveSheetView());
    // The button goes off before the export starts and comes on again in its completion, which
    // makes it the sign of a finished save further down.
    EXPECT_FALSE(editor->nextButton()->isEnabled());
    // Closed at once: a tap outside the body as soon as it has appeared.
    h.advance(0.6);
    h.tap(gfx::Point{100, 120});
    h.advance(0.5);
    // The save needs both the main loop and the library's queue. Each turn runs the loop, then
    // waits with an empty sync block for work already queued. The limit of 200 turns a save that
    // never finishes into a failed check and not a hang.
    for (int i = 0; i < 200 && !editor->nextButton()->isEnabled(); ++i) {
        base::MainLoop::runUntilIdle(1);
        photoLibrary.queue().sync([] {});
    }
    // The close callback has cleared the pointer, and the completion coped with the missing sheet.
    EXPECT_FALSE(editor->saveSheetView());
    EXPECT_TRUE(editor->nextButton()->isEnabled());
    EXPECT_EQ(photoLibrary.fetchAssets().count(), before + 1);
    // The picture is stored, yet no success message may appear once the sheet has been closed.
    EXPECT_FALSE(h.findText("Saved to the album"));
}

}  // namespace
