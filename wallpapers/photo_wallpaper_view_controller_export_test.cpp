// The photo wallpaper export: canvas sizes, measured pixels of each layout family (band seams and
// their slant, strips, gradient directions, the blurred photo, fuse and bubble cells), text boxes
// (empty ones left out), the calendar's width, the header shade and no clock; and the save into
// the photo library, with a refused save reported as a failure.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/photo_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_sheet_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using State = vl::PhotoWallpaperViewController::ExportState;
using vl::PhotoWallpaperViewController;
using vl::testing::near;
using vl::testing::solidPicture;

// Checks the picture made from an ExportState by reading single pixels at points worked out by
// hand. The first tests fill the state with stateOf and slotWith, pass it to the static
// renderExport without an editor, and look through at() and is(). The tests of the fixture push a
// real editor instead, and take the state from exportState() or save through the next button. With
// the default 390 x 844 screen the canvas is 887 x 1920 points at scale 2, and the expected
// positions build on those two numbers. Shared settings, library and window manager are set up and
// put back around each fixture test.
const gfx::RGBA8 kRed{220, 30, 30, 255}, kBlue{30, 40, 220, 255}, kGreen{20, 200, 90, 255}, kWhite{255, 255, 255, 255};

// A null photo leaves the node without a setup, which gives an empty slot that lets the background
// through. The ratio is width over height, as in 887.0 / 1920. labIndex carries the grid cell and
// is set just by the fuse test.
vl::PhotoWallpaperViewController::ExportSlot slotWith(gfx::ImagePtr photo, double ratio, std::int64_t labIndex = 0) {
    vl::PhotoWallpaperViewController::ExportSlot slot;
    if (photo) slot.node.setupWithPhoto(photo, ratio);
    slot.labIndex = labIndex;
    return slot;
}

// The background is one plain green, so a point that no photo covers reads as kGreen. Tests that
// need a gradient replace the array.
State stateOf(std::int64_t type, gfx::Size screen = {390, 844}) {
    State s;
    s.type = type;
    s.screen = screen;
    s.canvasColorArray = {gfx::Color::p3(kGreen.r, kGreen.g, kGreen.b)};
    return s;
}

// The pixel at export point (x, y) of a scale-2 picture.
gfx::RGBA8 at(const gfx::ImagePtr& image, double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); }

// The wanted alpha is not handed on, just r, g and b. The four test colours differ by far more
// than the default tolerance of 14 in at least one channel, so a wrong photo cannot pass for the
// right one.
bool is(gfx::RGBA8 p, gfx::RGBA8 c, int tol = 14) { return near(p, c.r, c.g, c.b, tol); }

// A picture whose left half is red and right half blue.
gfx::ImagePtr halvesPicture() {
    auto b = gfx::Bitmap::create(200, 400, gfx::AlphaInfo::NoneSkipLast);
    // The edge at x = 100 halves the 200 pixel width, so it is expected at the middle of the
    // canvas, 443.5, after the crop to 887:1920.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x) b->setPixel(x, y, x < 100 ? kRed : kBlue);
    return gfx::Image::make(b);
}

TEST(PhotoWallpaperExport, CanvasOfPortraitAndLandscapeScreens) {
    Harness h("phone-390");
    struct Case { gfx::Size screen; gfx::Size pixels; };
    // The longer side is 1920 points, 3840 pixels, and the shorter one follows the screen's shape
    // in whole points: 1920 x 390 / 844 = 887.2 gives 887 points or 1774 pixels, and 1920 x 820 /
    // 1180 = 1334.2 gives 2668 pixels.
    for (const Case c : {Case{{390, 844}, {1774, 3840}}, Case{{1180, 820}, {3840, 2668}}, Case{{1024, 1366}, {2878, 3840}}}) {
        SCOPED_TRACE(c.screen.width);
        // The state has no slots here, so the size has to follow from the screen alone.
        auto image = PhotoWallpaperViewController::renderExport(stateOf(7, c.screen));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelSize(), c.pixels);
    }
}

TEST(PhotoWallpaperExport, BandSeamsSlantBothWays) {
    Harness h("phone-390");
    // Two bands of 960 points overlapping by a slant of 480: the seam runs from (0, 1200) to
    // (887, 720), or mirrored with interlockBottom.
    for (bool interlock : {false, true}) {
        SCOPED_TRACE(interlock);
        State s = stateOf(2);
        s.interlockBottom = interlock;
        // Each band shows its photo cropped to the screen's shape, as the paper does.
        s.slots = {slotWith(solidPicture(kRed), 887.0 / 1920), slotWith(solidPicture(kBlue), 887.0 / 1920)};
        auto image = PhotoWallpaperViewController::renderExport(s);
        ASSERT_TRUE(image);
        // Heights at which the seam meets the left and the right edge; interlockBottom swaps them.
        const double lowLeft = interlock ? 720 : 1200, lowRight = interlock ? 1200 : 720;
        // The samples sit 10 points in from the edge, where the seam has moved by 10 x 480 / 887 =
        // 5.4 points. The distance of 40 above and below leaves room for that and for a soft edge.
        EXPECT_TRUE(is(at(image, 10, lowLeft - 40), kRed));
        EXPECT_TRUE(is(at(image, 10, lowLeft + 40), kBlue));
        EXPECT_TRUE(is(at(image, 877, lowRight - 40), kRed));
        EXPECT_TRUE(is(at(image, 877, lowRight + 40), kBlue));
        if (interlock) vl::testing::writePicture(image, "export-2-interlock.png");
    }
    // Type 0: one band over the whole picture.
    State one = stateOf(0);
    one.slots = {slotWith(solidPicture(kRed), 887.0 / 1920)};
    auto image = PhotoWallpaperViewController::renderExport(one);
    // Two opposite corners: a band that stopped short of an edge there would show the green
    // background.
    EXPECT_TRUE(is(at(image, 2, 2), kRed));
    EXPECT_TRUE(is(at(image, 884, 1917), kRed));
}

TEST(PhotoWallpaperExport, TypeOneIsBlurred) {
    Harness h("phone-390");
    // The two states share one slot and differ in type alone, so a difference between the pictures
    // comes from the type.
    auto sharp = stateOf(0), blurred = stateOf(1);
    sharp.slots = blurred.slots = {slotWith(halvesPicture(), 887.0 / 1920)};
    auto a = PhotoWallpaperViewController::renderExport(sharp), b = PhotoWallpaperViewController::renderExport(blurred);
    ASSERT_TRUE(a && b);
    const double seam = 887.0 / 2;
    EXPECT_TRUE(is(at(a, seam - 12, 960), kRed));
    EXPECT_TRUE(is(at(a, seam + 12, 960), kBlue));
    // Across the seam the blurred photo mixes both halves.
    const gfx::RGBA8 mixed = at(b, seam - 12, 960);
    // Pure red has 30 in blue and pure blue has 30 in red. Both channels above 70 at one point can
    // therefore come from neither half alone.
    EXPECT_GT(mixed.b, 70);
    EXPECT_GT(mixed.r, 70);
    EXPECT_TRUE(is(at(b, 20, 960), kRed, 30)) << "far from the seam the colour stays";
}

TEST(PhotoWallpaperExport, ColumnsStripsAndTheFade) {
    Harness h("phone-390");
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        State s = stateOf(6);
        s.showBroken = broken;
        // The band takes the lower 1152 of the 1920 points, from y = 768 down, hence the ratio 887
        // / 1152.
        s.slots = {slotWith(solidPicture(kRed), 887.0 / 1152)};
        auto image = PhotoWallpaperViewController::renderExport(s);
        ASSERT_TRUE(image);
        // Above the band the background; the band fades in over its top quarter (1152 / 4 points).
        EXPECT_TRUE(is(at(image, 443, 700), kGreen));
        // x = 25 is about the middle of the first strip, which is 49.5 points wide, so the point
        // is red with and without gaps.
        EXPECT_TRUE(is(at(image, 25, 1500), kRed));
        // 144 points down is the middle of the 288 point fade, where neither the photo nor the
        // background may show unmixed.
        const gfx::RGBA8 fading = at(image, 25, 768 + 144);
        EXPECT_FALSE(is(fading, kRed, 20));
        EXPECT_FALSE(is(fading, kGreen, 20));
        // Twelve strips 49.5 points wide with gaps of 26.6: the first gap is centred near x 62.8,
        // the last strip ends at the right edge.
        EXPECT_TRUE(is(at(image, 62.8, 1500), broken ? kGreen : kRed));
        // Twelve strips and eleven gaps make 12 x 49.5 + 11 x 26.6 = 886.6 points, so the last
        // strip starts near 837.5 and covers x = 880.
        EXPECT_TRUE(is(at(image, 880, 1500), kRed));
        if (broken) vl::testing::writePicture(image, "export-6-strips.png");
    }
    // Type 9: two rows of two, 443 points wide.
    State four = stateOf(9);
    const gfx::RGBA8 colours[4] = {kRed, kBlue, kWhite, gfx::RGBA8{240, 200, 20, 255}};
    // Slots fill the grid row by row: the third colour, white, opens the second row. A cell is
    // 1152 / 2 = 576 points high.
    for (const auto& c : colours) four.slots.push_back(slotWith(solidPicture(c), 443.0 / 576));
    auto image = PhotoWallpaperViewController::renderExport(four);
    // y = 1168 lies in the first row, which ends at 768 + 576 = 1344, and below 1056, where a fade
    // over the top quarter would be over. The samples at 768 + 900 = 1668 lie in the second row.
    EXPECT_TRUE(is(at(image, 200, 768 + 400), kRed));
    EXPECT_TRUE(is(at(image, 660, 768 + 400), kBlue));
    EXPECT_TRUE(is(at(image, 200, 768 + 900), kWhite));
    EXPECT_TRUE(is(at(image, 660, 768 + 900), colours[3]));
    // x = 886.5 is pixel column 1773, the last one of the picture; two cells of 443 end at 886.
    EXPECT_TRUE(is(at(image, 886.5, 1500), kGreen)) << "887 is not a multiple of two: the last point is background";
}

TEST(PhotoWallpaperExport, GradientDirections) {
    Harness h("phone-390");
    const gfx::RGBA8 a{230, 20, 40, 255}, b{20, 40, 230, 255};
    // The points first and last lie 3 points inside the two ends of the gradient: direction 0 runs
    // from left to right, 1 from top to bottom, 2 from the top left to the bottom right corner.
    struct Case { std::int64_t direction; gfx::Point first, last; };
    // Empty slots leave the whole background in view.
    for (const Case c : {Case{0, {3, 960}, {884, 960}}, Case{1, {443, 3}, {443, 1917}}, Case{2, {3, 3}, {884, 1917}}}) {
        SCOPED_TRACE(c.direction);
        State s = stateOf(7);
        s.slots = {slotWith(nullptr, 1), slotWith(nullptr, 1)};
        s.canvasColorArray = {gfx::Color::p3(a.r, a.g, a.b), gfx::Color::p3(b.r, b.g, b.b)};
        s.canvasDirection = c.direction;
        auto image = PhotoWallpaperViewController::renderExport(s);
        ASSERT_TRUE(image);
        // Three points in, the colour has hardly moved: 3 / 887 of the 210 steps in red is 0.7,
        // far inside the tolerance of 16.
        EXPECT_TRUE(is(at(image, c.first.x, c.first.y), a, 16));
        EXPECT_TRUE(is(at(image, c.last.x, c.last.y), b, 16));
    }
}

TEST(PhotoWallpaperExport, FuseAndBubbleCells) {
    Harness h("phone-390");
    const double Wx = 887, Hx = 1920;
    // Neighbouring indices differ by 20 in red and 15 in green, both above the tolerance of 14, so
    // a photo in the wrong cell is noticed. Index 12 gives red 250; 13 would overflow the byte.
    auto colourOf = [](std::size_t i) { return gfx::RGBA8{std::uint8_t(20 * i + 10), std::uint8_t(250 - 15 * i), 120, 255}; };
    // Fuse: cells by grid index, the grid turned by -30 degrees about (0.42, 0.46) of the canvas.
    State fuse = stateOf(5);
    fuse.itemRatio = 0.75;
    fuse.hasFooterNotch = true;
    // Indices into a grid of four columns, counted row by row; the corner cells 0 and 15 and the
    // cells 4 and 11 stay free.
    const std::vector<std::int64_t> cells{1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14};
    for (std::size_t i = 0; i < cells.size(); ++i) fuse.slots.push_back(slotWith(solidPicture(colourOf(i)), 0.75, cells[i]));
    auto image = PhotoWallpaperViewController::renderExport(fuse);
    ASSERT_TRUE(image);
    vl::testing::writePicture(image, "export-5.png");
    // The gap s is 35.48 points and the cell width B 397.4, multiplied in single precision and
    // then widened. The ratio 0.75 makes a cell 529.8 high.
    const double s = double(0.04f * float(Wx)), B = double(0.448f * float(Wx)), Bh = B / 0.75;
    const double gw = 4 * B + 3 * s, gh = 4 * Bh + 3 * s, angle = -30 * std::numbers::pi / 180;
    int checked = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::int64_t c = cells[i] % 4, row = cells[i] / 4;
        // Centre of the cell relative to the centre of the unturned grid. Odd columns hang half a
        // cell lower. Cell 6, column 2 of row 1, has lx = 251.9 and ly = -247.2.
        const double lx = s + (B + s) * double(c) + B / 2 - gw / 2;
        const double ly = s + (s + Bh) * double(row) + 0.5 * Bh * double(c % 2) + Bh / 2 - gh / 2;
        // Turns that offset about the pivot. Cell 6 lands at about (467, 543) and is compared;
        // cell 5 lands at about (225, 989), under the shade, and is skipped.
        const double x = 0.42 * Wx + lx * std::cos(angle) - ly * std::sin(angle);
        const double y = 0.46 * Hx + lx * std::sin(angle) + ly * std::cos(angle);
        // Above the footer shade (from 0.4 of the height) the cells show their photo unchanged.
        if (x < 5 || x > Wx - 5 || y < 5 || y > 0.4 * Hx) continue;
        SCOPED_TRACE("cell " + std::to_string(cells[i]));
        EXPECT_TRUE(is(at(image, x, y), colourOf(i)));
        ++checked;
    }
    // With these numbers cells 2, 3 and 6 are compared. Without a lower bound the loop could skip
    // every cell and still pass.
    EXPECT_GE(checked, 2);
    EXPECT_TRUE(is(at(image, 443, 1915), {0, 0, 0, 255}, 6)) << "the footer shade ends in black";

    // Bubbles: diameters and centres from the paper's table over a square of the canvas width.
    State bubbles = stateOf(11);
    bubbles.widthRatioArray = vl::BubblePaperView::bubbleWidthRatios();
    bubbles.ratioCenterArray = vl::BubblePaperView::bubbleCenters();
    bubbles.ratioCenterY = 0.68;
    for (std::size_t i = 0; i < bubbles.widthRatioArray.size(); ++i)
        bubbles.slots.push_back(slotWith(solidPicture(colourOf(i)), 1));
    image = PhotoWallpaperViewController::renderExport(bubbles);
    ASSERT_TRUE(image);
    vl::testing::writePicture(image, "export-11.png");
    const double A = Wx;
    // The table is indexed without a bounds check, so it has to hold at least 13 bubbles.
    for (std::size_t i : {0u, 6u, 12u}) {
        SCOPED_TRACE("bubble " + std::to_string(i));
        const gfx::Point c = bubbles.ratioCenterArray[i];
        // The diameter is cut to whole points after the ratio has passed through single precision.
        const double d = std::trunc(double(float(bubbles.widthRatioArray[i])) * A);
        // The square has its centre at half the width and 0.68 of the height, so its top lies at
        // 1305.6 - 443.5 = 862.1. The centres in the table are fractions of its side.
        const double x = Wx / 2 - A / 2 + c.x * A, y = 0.68 * Hx - A / 2 + c.y * A;
        EXPECT_TRUE(is(at(image, x, y), colourOf(i)));
        // Round: the square's corner is not the photo.
        EXPECT_FALSE(is(at(image, x - d / 2 + 2, y - d / 2 + 2), colourOf(i), 4));
    }
    EXPECT_TRUE(is(at(image, 3, 3), kGreen));
}

TEST(PhotoWallpaperExport, FramedPhotoPaddingAndCorner) {
    Harness h("phone-390");
    State s = stateOf(10);
    s.padding = 25;
    s.itemRatio = 4.0 / 3;
    s.itemPositionY = 0.62;
    s.itemCorner = 40;
    s.slots = {slotWith(solidPicture(kRed), 4.0 / 3)};
    auto image = PhotoWallpaperViewController::renderExport(s);
    ASSERT_TRUE(image);
    // Screen points grow by k = 2.274: the padding of 25 becomes 56.9, which leaves a frame 773.3
    // wide and 580 high. itemPositionY places its centre at 1190.4, so its top is at 900.4.
    const double k = 887.0 / 390, Fw = 887 - 2 * k * 25, Fh = Fw * 3 / 4, top = 0.62 * 1920 - Fh / 2;
    EXPECT_TRUE(is(at(image, 443, 0.62 * 1920), kRed));
    EXPECT_TRUE(is(at(image, k * 25 - 4, 0.62 * 1920), kGreen)) << "the padding, scaled to the canvas";
    EXPECT_TRUE(is(at(image, k * 25 + 4, 0.62 * 1920), kRed));
    // The radius is 2.274 x 40 = 91 points. On the diagonal such a corner cuts off about 26.6
    // points from either side, so a point 3 inside both edges is background.
    EXPECT_TRUE(is(at(image, k * 25 + 3, top + 3), kGreen)) << "the corner is rounded by k x 40";
    EXPECT_TRUE(is(at(image, 443, top - 4), kGreen));
}

// Gives a test its own folder for settings and library, and holds the navigation controller. nav_
// outlives the Harness, which is a local of the test body, until TearDown or the test releases it.
class PhotoWallpaperSave : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X characters, so it needs a writable
        // string, and the name is read from pattern afterwards.
        std::string pattern = (fs::temp_directory_path() / "vl-wallpaper-export-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    // The order matters: the controllers go first, then the library is closed, and the folder that
    // holds its index is deleted last, once the path override is gone.
    void TearDown() override {
        nav_.reset();
        photos::PhotoLibrary::shared().close();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Builds a home screen with the editor on top in the harness window. The type is set before
    // the push, so what the editor builds on appearing can already depend on it. The push is not
    // animated, and running until idle is enough.
    std::shared_ptr<PhotoWallpaperViewController> push(Harness& h, std::int64_t type) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto editor = ui::makeController<PhotoWallpaperViewController>();
        editor->type = type;
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        return editor;
    }
    // Opens the shared library on a folder below root_ and writes the wanted permission into the
    // settings, so that a save meets a fixed answer. The caller has to close the library before
    // opening it a second time.
    photos::PhotoLibrary& openLibrary(photos::AuthorizationStatus status) {
        const fs::path library = root_ / "Pictures";
        fs::create_directories(library);
        auto& photoLibrary = photos::PhotoLibrary::shared();
        EXPECT_TRUE(photoLibrary.open(library, root_ / "index", false));
        EXPECT_TRUE(base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(status))).ok());
        return photoLibrary;
    }
    // Alternates between the main loop and the library's queue until the save has enabled the
    // button again. The empty synchronous block waits for its turn on that queue. After 400 rounds
    // it gives up silently, so callers check the button themselves. The last 0.6 seconds let the
    // sheet finish or close.
    void waitForButton(Harness& h, PhotoWallpaperViewController& e, photos::PhotoLibrary& library) {
        for (int i = 0; i < 400 && !e.nextButton->isEnabled(); ++i) {
            base::MainLoop::runUntilIdle(1);
            library.queue().sync([] {});
        }
        h.advance(0.6);
        h.runUntilIdle();
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(PhotoWallpaperSave, OverlaysOfTheEditorAreDrawnButNotTheClock) {
    Harness h("phone-390");
    auto e = push(h, 0);
    e->pickerSelected({vl::MediaItem::ofImage(solidPicture(kWhite))});
    e->pickerClosed();
    h.advance(0.6);
    h.runUntilIdle();
    // The clock has to be visible on screen, or its absence from the picture would prove nothing.
    ASSERT_EQ(e->timeLabel->alpha(), 1);
    // A text box with a filled background, an empty one (left out), a calendar and the header shade.
    auto box = std::make_shared<vl::TextNode>();
    box->wording = "Hi";
    box->fillColor = gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b);
    box->fillAlpha = 1;
    box->ratioCenter = {0.5, 0.5};
    box->setupBounds();
    auto empty = std::make_shared<vl::TextNode>();
    empty->wording = "";
    empty->fillColor = gfx::Color::p3(kRed.r, kRed.g, kRed.b);
    // A red fill and bounds set by hand: if the empty box were drawn, red would show at 0.3 of the
    // height.
    empty->fillAlpha = 1;
    empty->ratioCenter = {0.5, 0.3};
    empty->bounds = {0, 0, 100, 60};
    empty->tempFrame = true;
    e->textNodeArray = {box, empty};
    e->calendarImage = solidPicture(kGreen, 350, 100);
    e->calendarCenter = {0.5, 0.8};
    // The menu item toggles the shade, here on; the same call further down turns it off for the
    // clock check.
    e->mainMenuView(*e->menuView, e->headerNotchItem);
    auto image = PhotoWallpaperViewController::renderExport(e->exportState());
    ASSERT_TRUE(image);
    vl::testing::writePicture(image, "export-0-overlays.png");
    EXPECT_EQ(image->pixelSize(), (gfx::Size{1774, 3840}));
    // v scales heights and k widths. They differ slightly, 2.2749 against 2.2744, because the
    // canvas width is a whole 887 instead of 887.2.
    const double v = 1920.0 / 844, k = 887.0 / 390;
    // The box, scaled by v about its centre.
    const double halfWidth = box->bounds.width() * v / 2;
    EXPECT_TRUE(is(at(image, 443.5 - halfWidth + 6, 960), kBlue));
    EXPECT_TRUE(is(at(image, 443.5 - halfWidth - 6, 960), kWhite));
    EXPECT_TRUE(is(at(image, 443.5, 0.3 * 1920), kWhite)) << "the empty box is left out";
    // The calendar is the shorter side minus 60 wide, whatever its width on screen.
    EXPECT_TRUE(is(at(image, 443.5 - 827.0 / 2 + 4, 0.8 * 1920), kGreen));
    // 887 - 60 = 827, so the left edge is at x = 30. The 60 is not scaled: the 330 points on
    // screen times k would give just 750.5.
    EXPECT_TRUE(is(at(image, 443.5 - 827.0 / 2 - 4, 0.8 * 1920), kWhite));
    // The header shade: black down to the scaled safe inset, clear 0.2 of the height lower.
    const double T = k * e->safeTop();
    // With a small inset the sample at T - 4 could fall outside the picture.
    ASSERT_GT(T, 10);
    EXPECT_TRUE(is(at(image, 100, T - 4), {0, 0, 0, 255}, 4));
    EXPECT_TRUE(is(at(image, 100, T + 0.2 * 1920 + 4), kWhite));
    // Where the clock preview stands on screen the picture shows the photo only.
    e->mainMenuView(*e->menuView, e->headerNotchItem);
    image = PhotoWallpaperViewController::renderExport(e->exportState());
    const gfx::Rect clock = e->timeLabel->frame();
    // An empty clock frame would let the loops below run without a comparison.
    ASSERT_GT(clock.height(), 20);
    for (double y = clock.y(); y < clock.maxY(); y += 4)
        for (double x = clock.x(); x < clock.maxX(); x += 4) ASSERT_TRUE(is(at(image, x * k, y * v), kWhite, 3));
}

TEST_F(PhotoWallpaperSave, SaveAddsAnAssetAndAFailureClosesTheSheet) {
    {
        // The two halves share one test. The inner scope ends the first Harness and editor before
        // the library is opened again with another permission.
        auto& library = openLibrary(photos::AuthorizationStatus::Authorized);
        const auto before = library.fetchAssets().count();
        Harness h("phone-390");
        auto e = push(h, 8);
        // No photo is picked: the layout is saved with empty slots.
        e->pickerClosed();
        h.advance(0.6);
        h.tap(*e->nextButton);
        // The sheet is there and the button disabled straight after the tap, before the save has
        // run.
        ASSERT_TRUE(e->saveSheetView);
        EXPECT_FALSE(e->nextButton->isEnabled());
        waitForButton(h, *e, library);
        EXPECT_TRUE(e->nextButton->isEnabled());
        EXPECT_EQ(library.fetchAssets().count(), before + 1);
        ASSERT_TRUE(e->saveSheetView);
        EXPECT_TRUE(e->saveSheetView->finished());
        ASSERT_TRUE(e->saveSheetView->image());
        EXPECT_EQ(e->saveSheetView->image()->pixelSize(), (gfx::Size{1774, 3840}));
        // The asset lies in the library folder and decodes to the reported size.
        bool found = false;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "Pictures")) {
            if (!entry.is_regular_file()) continue;
            gfx::DecodeResult decoded = gfx::decodeFile(entry.path().string());
            if (decoded && decoded->image->pixelSize() == gfx::Size{1774, 3840}) found = true;
        }
        EXPECT_TRUE(found);
        h.advance(1);
        h.runUntilIdle();
        vl::testing::writePicture(h.snapshot(), "editor-saved-sheet.png");
        // Done by hand because TearDown runs once, after both halves, and the shared library is
        // opened again below.
        nav_.reset();
        photos::PhotoLibrary::shared().close();
    }
    auto& library = openLibrary(photos::AuthorizationStatus::Denied);
    // Counted anew, since the folder still holds the picture saved by the first half.
    const auto before = library.fetchAssets().count();
    Harness h("phone-390");
    auto e = push(h, 3);
    e->pickerClosed();
    h.advance(0.6);
    h.tap(*e->nextButton);
    waitForButton(h, *e, library);
    EXPECT_TRUE(e->nextButton->isEnabled());
    EXPECT_EQ(library.fetchAssets().count(), before);
    EXPECT_FALSE(e->saveSheetView) << "the sheet closes itself after a failed save";
    EXPECT_FALSE(h.findText("Saved to the album"));
}

}  // namespace
