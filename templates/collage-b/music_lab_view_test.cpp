// The music card (108) and its edit sheet: the two modes and the catalogue row, the card's
// geometry and times, the card gestures and their touch filter, the editor's set-up, exports
// measured by their pixels and read back from the saved file, and the sheet on phone and tablet
// with its wheels, thumb drag and write-back through the editor's edit-text button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/panel_fixture.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/music_edit_view.h"
#include "templates/collage-b/music_lab_view.h"
#include "controls/gradient_bg_button.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::MusicEditView;
using vl::MusicLabView;

// Makes an opaque one-colour photo. Its pixels are in Display P3, the profile the saved exports
// are expected to carry, so a test can compare export pixels with the same RGBA constants
// directly. The bitmap has no alpha channel, and the fourth colour component plays no part in the
// comparisons.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Left half one colour, right half another: the background's blur and the cover tell them apart.
gfx::ImagePtr halves(int w, int h, gfx::RGBA8 left, gfx::RGBA8 right) {
    // The whole bitmap is filled with the right colour first and the left half is then written
    // over it, so for an odd width the middle column belongs to the right half: w = 5 gives
    // columns 0 and 1 to the left colour and 2 to 4 to the right.
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(right);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) b->setPixel(x, y, left);
    return gfx::Image::make(b);
}

// Runs a shell command and returns what it printed on standard output, gathered in pieces of up to
// 511 characters. The exit status is dropped and standard error is not collected, so a command
// that cannot run shows up as an empty or shortened string in the caller's comparison. Callers put
// quotes around paths, because the shell parses the whole line.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Plain average of the three channels, rounded down; the channels are added as int, so 255 * 3
// does not wrap. It ranks light against dark and says nothing about hue: kRed gives 300 / 3 = 100
// and kBlue 310 / 3 = 103, which is why the tests compare r with b wherever they have to tell left
// from right.
int brightness(gfx::RGBA8 p) { return (p.r + p.g + p.b) / 3; }

// Each colour has one clearly dominant channel, so even after blurring and frosting a comparison
// of r with b still tells which half of the photo lies underneath.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kBlue{40, 60, 210, 255};

// Fixture for all the tests below: a temporary photo library from the base class, a fresh window
// manager and the collage-b templates registered, so that the registry can make lab 108.
class Music : public photos::testing::LibraryFixture {
protected:
    // The base class goes first because the rest builds on its set-up. The window manager is a
    // process-wide singleton, so it is reset both here and in TearDown to keep windows of one test
    // out of the next; registering the templates comes before any makeEditable, makeThumb or
    // setupFor call.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerCollageB();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the shared window state goes while the library
        // fixture still stands.
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }

    // An editable card on the harness's window, laid out at `size` with `photo` in its slot.
    static std::shared_ptr<MusicLabView> laidOut(host::testing::Harness& h, gfx::Size size, gfx::ImagePtr photo) {
        // The factory hands back a base type, so the cast also checks that type 108 really builds
        // a MusicLabView. EXPECT with an early return stands in for ASSERT, which googletest
        // allows just in functions returning void; callers get nullptr on failure.
        auto lab = std::dynamic_pointer_cast<MusicLabView>(vl::LabRegistry::shared().makeEditable(108));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        if (photo) lab->nodeArray[0]->setupWithPhoto(photo, lab->itemRatio());
        // The frame has to be set before setupViews, since the card's width and centre are
        // fractions of the canvas size. The canvas starts 100 points down the window, so canvas
        // points are not screen points and touches must be converted with toScreen.
        lab->setFrame({gfx::Point{0, 100}, size});
        h.window()->addSubview(lab);
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        // Lets the queued work of the reload finish, so that a caller can read the cover and the
        // blurred background straight away.
        h.runUntilIdle();
        return lab;
    }
    // Passed to pushLabEditor by the editor test. As a member it outlives the locals of the test
    // body, the harness among them, and is released with the fixture.
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(Music, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<MusicLabView>(vl::LabRegistry::shared().makeThumb(108));
    auto live = std::dynamic_pointer_cast<MusicLabView>(vl::LabRegistry::shared().makeEditable(108));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<MusicLabView> lab; bool thumb; std::int64_t titleSize, subtitleSize; };
    // The same checks run over both modes, with the expected differences carried in the case: font
    // sizes 12 and 8 for the thumbnail against 32 and 16 for the editable card, and everything
    // that depends on being a thumbnail written as !c.thumb.
    for (const Case& c : {Case{thumb, true, 12, 8}, Case{live, false, 32, 16}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.maxNodeCount, 1);
        ASSERT_EQ(c.lab->nodeArray.size(), 1u);
        EXPECT_EQ(c.lab->nodeArray[0]->emptyNode(), !c.thumb);   // demo photo 6 in the thumbnail
        EXPECT_EQ(c.lab->nodeArray[0]->targetRatio, 1);
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(c.lab->containerView->isUserInteractionEnabled(), !c.thumb);
        EXPECT_TRUE(s.allowCanvasRatio && s.allowBlurBg);
        EXPECT_EQ(s.canvasRatio, 0.7);
        EXPECT_EQ(s.canvasRatioString, "7:10");
        EXPECT_EQ(s.itemRatio, 1);
        EXPECT_EQ(s.itemRatioString, "1:1");
        EXPECT_EQ(s.bgBlurRadius, 20);
        EXPECT_EQ(c.lab->titleNode->fontSize, c.titleSize);
        EXPECT_EQ(c.lab->subtitleNode->fontSize, c.subtitleSize);
        EXPECT_EQ(*c.lab->titleNode->wording, "Your Song");
        EXPECT_EQ(*c.lab->subtitleNode->wording, "Great artist");
        EXPECT_EQ(c.lab->leftTime(), 120);
        EXPECT_EQ(c.lab->rightTime(), 270);
        EXPECT_EQ(c.lab->blurEffectView->style(), ui::BlurStyle::SystemThinMaterialLight);
    }
    // The catalogue frames the thumbnail at the canvas ratio, capped at G.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(108, *thumb, box);
    // F is the width limit and G the height limit. At a ratio of 0.7 a box with F = 100 and G =
    // 120 would need a height of 142.9, which is over G, so the height becomes 120 and the width
    // 120 * 0.7 = 84; with G = 150 the full width of 100 is kept.
    const double F = box.F(), G = box.G();
    if (F / 0.7 <= G)
        EXPECT_EQ(frame.size, gfx::Size(F, F / 0.7));
    else
        EXPECT_EQ(frame.size, gfx::Size(G * 0.7, G));
    ASSERT_TRUE(h.runUntilIdle(10));
    // The demo photo shows as the cover and, blurred, as the background.
    EXPECT_TRUE(thumb->itemView->imageView()->image());
    // Compares the image pointers, not their pixels: background and cover share one picture, so
    // the blur starts from exactly what the cover shows.
    EXPECT_EQ(thumb->bgImage, thumb->itemView->imageView()->image());
    EXPECT_TRUE(thumb->bgImageView && thumb->bgImageView->image());
}

TEST_F(Music, CardGeometryAndTimes) {
    host::testing::Harness h("phone-390");
    struct Case {
        const char* what;
        gfx::Size canvas;
        double ratio;
        std::int64_t left, right;
        const char* leftText;
        const char* rightText;
        double progress;
    };
    // Progress is the quotient of the two times in single precision, widened afterwards, so the
    // expected values divide floats too. A total of 0 gives 0 instead of a division, and an
    // elapsed time over the total is not clamped: 300 / 200 stays 1.5. Minutes do not roll over
    // into hours, so 3600 seconds read 60:00.
    const Case cases[] = {
        {"defaults", {390, 390 / 0.7}, 0.5, 120, 270, "02:00", "04:30", double(120.0f / 270.0f)},
        {"no total", {390, 390 / 0.7}, 0.5, 0, 0, "00:00", "00:00", 0},
        {"elapsed over the total", {390, 390 / 0.7}, 0.5, 300, 200, "05:00", "03:20", 1.5},
        {"ten minutes, an hour", {300, 500}, 0.8, 600, 3600, "10:00", "60:00", double(600.0f / 3600.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lab = laidOut(h, c.canvas, solid(300, 300, kRed));
        lab->editSettings<vl::MusicSettings>([&](vl::MusicSettings& s) { s.contentRatio = c.ratio; });
        // The setters store the seconds and leave the labels alone, so the setupViews call after
        // them is what brings the new ratio and both times onto the card.
        lab->setLeftTime(c.left);
        lab->setRightTime(c.right);
        lab->setupViews();
        // The height comes from the width through 7 / 11 in single precision, repeated here on
        // purpose: for a = 195 the float quotient shifts b by about 0.000005, far more than the
        // 1e-9 allowed below. In units the card is 420 by 660, and with the default ratio on a
        // canvas of 390 one unit is 195 / 420 = 0.464 points.
        const double a = c.canvas.width * c.ratio, u = a / 420, b = a / double(7.0f / 11.0f);
        EXPECT_NEAR(lab->containerView->bounds().width(), a, 1e-9);
        EXPECT_NEAR(lab->containerView->bounds().height(), b, 1e-9);
        EXPECT_EQ(lab->containerView->center(), gfx::Point(c.canvas.width / 2, c.canvas.height / 2));
        EXPECT_NEAR(lab->contentView->layer()->cornerRadius(), 42 * u, 1e-9);
        const gfx::Rect cover = lab->itemView->frame();
        EXPECT_NEAR(cover.x(), 42 * u, 1e-9);
        EXPECT_NEAR(cover.width(), 336 * u, 1e-9);
        // The cover's corner is cut to whole points, unlike the card's own: at a = 195 it is 33.6
        // * 0.464 = 15.6, which becomes 15, while the card keeps its 19.5.
        EXPECT_EQ(lab->itemView->layer()->cornerRadius(), std::trunc(33.6 * u));
        const gfx::Rect bar = lab->progBarView->frame();
        EXPECT_NEAR(bar.y(), 528 * u, 1e-9);
        EXPECT_NEAR(bar.height(), 4 * u, 1e-9);
        // Rail and thumb follow the same unclamped progress. In the case of 1.5 the rail is half a
        // bar longer than the bar and the thumb's centre sits at the rail's end, beyond the bar.
        EXPECT_NEAR(lab->progRailView->frame().width(), c.progress * bar.width(), 1e-9);
        EXPECT_NEAR(lab->progThumbView->center().x, bar.x() + c.progress * bar.width(), 1e-9);
        EXPECT_NEAR(lab->progThumbView->bounds().width(), 14 * u, 1e-9);
        EXPECT_EQ(lab->leftTimeLabel->text(), c.leftText);
        EXPECT_EQ(lab->rightTimeLabel->text(), c.rightText);
        // The times are 14 units high, the left one starting at 42 units, the right one ending at 378.
        EXPECT_NEAR(lab->leftTimeLabel->frame().height(), 14 * u, 1e-6);
        EXPECT_NEAR(lab->leftTimeLabel->frame().x(), 42 * u, 1e-6);
        EXPECT_NEAR(lab->rightTimeLabel->frame().maxX(), 378 * u, 1e-6);
        EXPECT_NEAR(lab->leftTimeLabel->center().y, 548 * u, 1e-6);
        // The title row is 36 units high, the artist's 25, whatever the font size.
        EXPECT_NEAR(lab->titleItemView->frame().height(), 36 * u, 1e-6);
        EXPECT_NEAR(lab->subtitleItemView->frame().height(), 25 * u, 1e-6);
        EXPECT_NEAR(lab->titleItemView->center().y, 441 * u, 1e-6);
        // The controls are anchored to the card's lower edge, not its top: 120 units up from the
        // bottom, which puts their upper edge at 660 - 120 = 540 units.
        EXPECT_NEAR(lab->bottomBarView->frame().y(), b - 120 * u, 1e-6);
        // All cases share one harness window, so each card is taken off before the next one is
        // added.
        lab->removeFromSuperview();
    }
    // Another canvas ratio keeps the card's width fraction and its centre's fractions.
    auto lab = laidOut(h, {390, 390 / 0.7}, solid(300, 300, kRed));
    // The centre is stored as fractions, x of the width and y of the height, so on a canvas of 390
    // by 390 it lands at 97.5 and 292.5 and the card is 0.5 * 390 = 195 wide. Nothing pulls the
    // card back inside: at a height of 306.4 its lower edge lies at about 445.7, below the canvas.
    lab->editSettings<vl::MusicSettings>([](vl::MusicSettings& s) { s.contentCenter = {0.25, 0.75}; });
    lab->setFrame({0, 100, 390, 390});
    lab->setupViews();
    EXPECT_NEAR(lab->containerView->bounds().width(), 195, 1e-9);
    EXPECT_EQ(lab->containerView->center(), gfx::Point(97.5, 292.5));
}

TEST_F(Music, CardPinchAndPanWithTheirTouchFilter) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut(h, {390, 390 / 0.7}, solid(300, 300, kRed));
    const double W = 390, H = 390 / 0.7;
    // Converts a point in card points to the screen at the moment of the call. After the card has
    // moved the same arguments give a new place, and after a resize the unit passed in must be the
    // new one as well.
    auto onCard = [&](double x, double y) { return host::testing::Harness::toScreen(*lab->contentView, {x, y}); };
    const double u = 195.0 / 420;
    // A pan on the card's face (below the cover, above the bar) moves it; the centre is stored.
    h.drag(onCard(100 * u, 600 * u), {onCard(100 * u, 600 * u).x + 40, onCard(100 * u, 600 * u).y + 30});
    h.runUntilIdle();
    // The move of 40 points is stored as (195 + 40) / 390 = 0.603 of the width. The tolerance of
    // 0.01 is 3.9 points across, so a pan that did not move the card, left at 0.5, is still told
    // apart.
    EXPECT_NEAR(lab->contentCenter().x, (W / 2 + 40) / W, 0.01);
    EXPECT_NEAR(lab->contentCenter().y, (H / 2 + 30) / H, 0.01);
    // A pan that starts on the cover re-frames the photo and leaves the card.
    const gfx::Point before = lab->containerView->center();
    h.drag(onCard(210 * u, 210 * u), {onCard(210 * u, 210 * u).x + 30, onCard(210 * u, 210 * u).y});
    h.runUntilIdle();
    EXPECT_EQ(lab->containerView->center(), before);
    // Touches on the cover and on the thumb are refused by the card's gestures.
    struct Probe { const char* what; double x, y; bool taken; };
    // The thumb's centre is worked out from the default times: 42 + 336 * 120 / 270 = 191.3 units
    // across, and 530 down, the middle of the bar that runs from 528 to 532. The face probe at 600
    // units lies in the strip of player controls, which starts at 540, so that strip leaves
    // touches to the card.
    const Probe probes[] = {{"cover", 210, 210, false}, {"thumb", 42 + 336 * 120.0 / 270, 530, false}, {"face", 100, 600, true}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        // The filter is asked directly with a made-up touch, so no gesture starts and the card
        // stays put from one probe to the next. Both recognizers must give the same answer, or a
        // pinch could resize the card while the cover or the thumb is being handled.
        ui::Touch touch;
        touch.setWindow(h.window());
        touch.setLocation(host::testing::Harness::toScreen(*lab->contentView, {p.x * u, p.y * u}));
        EXPECT_EQ(lab->shouldReceiveTouch(lab->contentPanGesture.get(), &touch), p.taken);
        EXPECT_EQ(lab->shouldReceiveTouch(lab->contentPinchGesture.get(), &touch), p.taken);
    }
    // A pinch on the face widens the card; one far below a tenth of the canvas stops at 0.1.
    lab->editSettings<vl::MusicSettings>([](vl::MusicSettings& s) { s.contentCenter = {0.5, 0.5}; });
    // Editing the settings does not move the views, so the card is laid out again to return to the
    // middle before the pinch points are computed from its place.
    lab->setupViews();
    h.pinch(onCard(210 * u, 620 * u), 1.4);
    h.runUntilIdle();
    // The pinch multiplies the stored ratio: 0.5 * 1.4 = 0.7, a card 273 points wide on the canvas
    // of 390.
    EXPECT_NEAR(lab->contentRatio(), 0.5 * 1.4, 0.02);
    EXPECT_NEAR(lab->containerView->bounds().width(), lab->contentRatio() * W, 1e-9);
    // The scale must end up in contentRatio and the laid-out bounds. A transform left on the
    // container would scale the card a second time on top of its new size.
    EXPECT_EQ(lab->containerView->transform(), gfx::AffineTransform::identity());
    // The unit is read again because the card has grown from 0.464 to about 0.65 points per unit;
    // with the old one the fingers would land some 150 units across instead of 210.
    const double u2 = lab->cardLayout.u;
    h.pinch(host::testing::Harness::toScreen(*lab->contentView, {210 * u2, 620 * u2}), 0.12);
    h.runUntilIdle();
    // 0.7 * 0.12 would be 0.084, below the lower limit, so the ratio is exactly 0.1 and is
    // compared without a tolerance.
    EXPECT_EQ(lab->contentRatio(), 0.1);
}

TEST_F(Music, EditorSetUpSizesTheCanvasByItsRatio) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(108);
    ASSERT_TRUE(setup && setup->size);
    EXPECT_EQ(setup->instanceKey, "musicLabView");
    struct Case { std::string ratioString; double ratio; double width, hmax; gfx::Size size; };
    // The width is kept while width / ratio fits under hmax; otherwise the height becomes hmax and
    // the width follows from it. 390 / 0.7 = 557.1 fits under 700 but not under 500, where the
    // canvas shrinks to 500 * 0.7 = 350 wide.
    const Case cases[] = {
        {"7:10", 0.7, 390, 700, {390, 390 / 0.7}},
        {"7:10", 0.7, 390, 500, {350, 500}},          // capped: the width from the height
        {"1:1", 1, 375, 700, {375, 375}},
        {"16:9", 16.0 / 9, 390, 700, {390, 390 / (16.0 / 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratioString + " " + std::to_string(c.hmax));
        vl::LabSetupContext context;
        context.labType = 108;
        context.minWidth = c.width;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = c.width;
        vl::LabBaseViewPtr view = setup->create(context);
        // The ratio is held twice, as text and as a number, and both are changed together so that
        // the size rule sees one consistent ratio whichever of them it reads.
        view->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.ratio;
        });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(Music, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; gfx::Size canvas; double width; };
    // The sizes differ in kind: a plain tall canvas, one that is nearly square with an odd pixel
    // width, and a large export where strips and rounding matter most. Heights are cut to whole
    // pixels, so 1200 wide gives 1714 from 1714.3.
    const Case cases[] = {{"phone-390", {390, 390 / 0.7}, 1200}, {"phone-375", {375, 401}, 1001},
                          {"phone-390", {390, 390 / 0.7}, 4032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(int(c.width)));
        host::testing::Harness h(c.device);
        auto lab = laidOut(h, c.canvas, halves(400, 400, kRed, kBlue));
        // Required before the job is made, because the export draws the background frozen from
        // what the view shows at that time.
        ASSERT_TRUE(lab->bgBlurImage);   // the background is the cover's picture, blurred
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize(c.canvas, c.width);
        EXPECT_EQ(job.size(), expected);
        // The portrait 4032 case: 4032 wide, the height from the canvas, exactly.
        if (c.width == 4032) EXPECT_EQ(expected, gfx::Size(4032, std::trunc(c.canvas.height / c.canvas.width * 4032)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);
        EXPECT_FALSE(picture->hasAlpha());
        // Taken from the width because that side is hit exactly, while the height has been cut to
        // whole pixels; 1200 / 390 gives 3.08 pixels per point.
        const double px = expected.width / c.canvas.width;   // pixels per canvas point
        const vl::MusicCardLayout& l = lab->cardLayout;
        // The layout's rectangles count from the card's top-left corner, while the container's
        // centre is in canvas points. This is the card's corner on the canvas, the offset that
        // at() adds before scaling to pixels.
        const gfx::Point o{lab->containerView->center().x - l.a / 2, lab->containerView->center().y - l.b / 2};
        auto at = [&](double x, double y) { return picture->pixelAt(int((o.x + x) * px), int((o.y + y) * px)); };
        auto canvasAt = [&](double x, double y) { return picture->pixelAt(int(x * px), int(y * px)); };
        // The cover shows the photo sharp: its left half red, its right half blue.
        EXPECT_TRUE(near(at(l.cover.x() + l.cover.width() * 0.25, l.cover.midY()), kRed, 6));
        EXPECT_TRUE(near(at(l.cover.x() + l.cover.width() * 0.75, l.cover.midY()), kBlue, 6));
        // The background is the blurred photo: red on the left edge, blue on the right.
        const gfx::RGBA8 left = canvasAt(3, c.canvas.height / 2), right = canvasAt(c.canvas.width - 3, c.canvas.height / 2);
        EXPECT_GT(left.r, left.b) << int(left.r) << "," << int(left.b);
        EXPECT_GT(right.b, right.r) << int(right.r) << "," << int(right.b);
        // The frosted face: lighter than the background beside it, and warmer on its left.
        const gfx::RGBA8 face = at(8 * l.u, l.b * 0.5), faceRight = at(l.a - 8 * l.u, l.b * 0.5);
        // The face is read 8 units in from the card's edges, in the margin beside the cover, which
        // starts at 42 units, so neither the photo nor the bar gets into the sample.
        EXPECT_GT(brightness(face), brightness(left) + 20);
        EXPECT_GT(face.r, faceRight.r);
        // The bar's elapsed part is dark, the rest lighter; the card's corner shows the background.
        EXPECT_LT(brightness(at(l.bar.x() + 5 * l.u, l.bar.midY())), 60);
        // With the default times the rail is 336 * 120 / 270 = 149 units long, so 5 units in is
        // inside the elapsed part. The second sample lies 20 units past the rail's end to clear
        // the thumb, which reaches 7 units to either side of it.
        EXPECT_GT(brightness(at(l.bar.x() + l.rail.width() + 20 * l.u, l.bar.midY())), brightness(at(l.bar.x() + 5 * l.u, l.bar.midY())));
        // The point (1, 1) is inside the card's rectangle but outside its rounded corner: with a
        // radius of 19.5 points it is about 26 points from the corner's centre. It is compared
        // with the background 2 points left of the card.
        EXPECT_LT(std::abs(brightness(at(1, 1)) - brightness(canvasAt(o.x - 2, o.y + 1))), 30);
        // Saved as the editor saves it, drawn and encoded in strips at once: the same picture.
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        EXPECT_FALSE(banded.imageInfo);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        // The whole picture goes through one JPEG round trip at the same quality before the
        // comparison, so compression loss affects both sides and a difference over 3 points to the
        // strips themselves.
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*picture, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        ASSERT_EQ(fromBands->image->pixelSize(), expected);
        // One point each from the cover, the frosted face and the elapsed bar. The cover's middle
        // is where red meets blue, so a strip shifted sideways would show there.
        for (gfx::Point p : {gfx::Point{l.cover.midX(), l.cover.midY()}, gfx::Point{8 * l.u, l.b * 0.5},
                             gfx::Point{l.bar.x() + 5 * l.u, l.bar.midY()}}) {
            const gfx::RGBA8 whole = fromWhole->image->pixelAt(int((o.x + p.x) * px), int((o.y + p.y) * px));
            const gfx::RGBA8 strip = fromBands->image->pixelAt(int((o.x + p.x) * px), int((o.y + p.y) * px));
            EXPECT_TRUE(near(strip, whole, 3)) << p.x << "," << p.y << ": " << int(strip.r) << " " << int(strip.g) << " "
                                               << int(strip.b) << " against " << int(whole.r) << " " << int(whole.g) << " "
                                               << int(whole.b);
        }
        // Device and width are part of the name, so the three cases write three files, for example
        // music_phone-390_1200.png.
        const std::string name = std::string("music_") + c.device + "_" + std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(*picture)).ok());
        lab->removeFromSuperview();
    }
}

TEST_F(Music, ExportCarriesNoMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    // Both library photos get a camera model, so that its absence from the saved export proves it
    // was dropped and not merely missing from the source.
    base::Value::Dictionary tiff{{"Model", base::Value("Phone Camera A")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *solid(800, 600, kRed), gfx::ImageFileType::JPEG, 0.95, &props));
    ASSERT_TRUE(gfx::writeImageFile((root / "b.jpg").string(), *solid(600, 600, kBlue), gfx::ImageFileType::JPEG, 0.95, &props));
    // The library is opened after both files have been written to its folder; the card starts with
    // an empty slot and takes its photos from the library later.
    openLibrary();
    auto lab = laidOut(h, {390, 390 / 0.7}, nullptr);
    // Saves the result the way an image with optional metadata is saved, passing imageInfo when
    // there is one, then reads the file back with outside tools instead of trusting the result
    // object.
    auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        // The first tool prints the size and a space, the second the bare values one per line and
        // nothing for a tag that is absent. A carried model would therefore add a line after
        // Display P3 and break the exact comparison; 857 is 600 / 0.7 = 857.1 cut to whole pixels.
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    const double u = lab->cardLayout.u;
    // Reads one pixel inside the cover, at 210 by 210 units. The unit was taken once above, which
    // holds because nothing in this test resizes the card.
    auto coverPixel = [&](const vl::LabExportResult& r) {
        const double px = r.image->pixelSize().width / 390;
        const gfx::Point c = lab->containerView->center();
        const gfx::Point o{c.x - lab->cardLayout.a / 2, c.y - lab->cardLayout.b / 2};
        return r.image->pixelAt(int((o.x + 210 * u) * px), int((o.y + 210 * u) * px));
    };
    // A library photo: the card carries none of its metadata.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), 1);
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_FALSE(result.imageInfo);
    EXPECT_EQ(saved(result, "m1.jpg"), "600x857 Display P3\n");
    EXPECT_TRUE(near(coverPixel(result), kRed, 8));
    // A photo replaced between two exports: the second shows the new one.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), 1);
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    // A new job is needed for each export: a job draws from the state frozen for it, so one made
    // earlier would still show the red photo.
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "m2.jpg"), "600x857 Display P3\n");
    EXPECT_TRUE(near(coverPixel(result), kBlue, 8));
    // A photo deleted behind the library's back is counted, not drawn as if it were there.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    // The export does not stop at the missing file: it still returns a picture of the full size,
    // and the failure is reported through the count and ok(). Callers have to look at those, since
    // a present image alone does not mean that the photo is in it.
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(600, 857));
}

// A library photo whose cover is large enough to be made in bands of rows at once: horizontal grey
// stripes, 40 photo rows each, read down the cover's middle in the picture and in the saved JPEG,
// so that a band placed a few rows off, a missing band or a seam between two shows.
TEST_F(Music, ALargeLibraryCoverComesOutWholeAcrossItsBands) {
    host::testing::Harness h("phone-390");
    // 1200 rows in stripes of 40 make 30 stripes, the first one dark and every odd-numbered one
    // light.
    constexpr int kSide = 1200, kStripe = 40;
    const gfx::RGBA8 dark{30, 30, 30, 255}, light{225, 225, 225, 255};
    auto b = gfx::Bitmap::create(kSide, kSide, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) b->setPixel(x, y, (y / kStripe) % 2 ? light : dark);
    ASSERT_TRUE(gfx::writeImageFile((root / "stripes.jpg").string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.95));
    openLibrary();
    const gfx::Size canvas{390, 390 / 0.7};
    auto lab = laidOut(h, canvas, nullptr);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("stripes.jpg"), 1);
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    // The cover is 336 / 420 * 195 = 156 points, which at 1000 / 390 pixels per point makes 400
    // pixels, so one output row stands for 3 photo rows.
    const double width = 1000;   // a cover of 400 rows
    const vl::MusicCardLayout& l = lab->cardLayout;
    const double px = width / canvas.width;
    const double left = lab->containerView->center().x - l.a / 2 + l.cover.midX();
    const double top = lab->containerView->center().y - l.b / 2 + l.cover.y();
    // Walks down one pixel column, works out which stripe each row should show and counts the rows
    // that differ. Each mismatch is reported without stopping, so the failures list where a band
    // went wrong. The caller sets the tolerance, because the JPEG adds compression error of its
    // own.
    auto stripesOf = [&](const gfx::Image& picture, int tolerance) {
        int checked = 0, wrong = 0;
        for (int y = int(top * px) + 3; y < int((top + l.cover.height()) * px) - 3; ++y) {
            // Maps the middle of the pixel row back to a row of the photo. The hundredth row below
            // the cover's top gives 100.5 / 400 * 1200 = 301.5, which is stripe 7 and therefore
            // light.
            const double row = ((y + 0.5) / px - top) / l.cover.height() * kSide;
            const double fromEdge = std::fmod(row, kStripe);
            // Rows within 6 photo rows of a stripe's edge, 2 output rows, are left out because
            // scaling and compression mix the two greys there. A band 3 output rows off is shifted
            // by 9 photo rows and still puts the wrong grey into rows that are checked.
            if (fromEdge < 6 || fromEdge > kStripe - 6) continue;
            const gfx::RGBA8 want = (int(row) / kStripe) % 2 ? light : dark;
            ++checked;
            if (!near(picture.pixelAt(int(left * px), y), want, tolerance)) {
                ++wrong;
                ADD_FAILURE() << "row " << y << " (photo row " << row << ")";
            }
        }
        // Guards against a loop that skips nearly everything and passes for that reason. About 28
        // of every 40 photo rows count, so some 275 of the 394 rows visited should be checked.
        EXPECT_GT(checked, 200);
        return wrong;
    };
    vl::LabExportResult result = lab->exportJob(width).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // The two greys are 195 apart, so 12 here, and 20 for the JPEG below, allow for scaling and
    // compression without letting one stripe pass for the other.
    EXPECT_EQ(stripesOf(*result.image, 12), 0);
    const vl::LabExportJPEG jpeg = lab->exportJob(width).renderJPEG(gfx::kDefaultJPEGQuality);
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    EXPECT_EQ(jpeg.missingPhotoCount, 0);
    gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(stripesOf(*decoded->image, 20), 0);
}

// --- The edit sheet -------------------------------------------------------------------------------------

TEST_F(Music, SheetLayoutOnPhoneAndTabletWithAndWithoutTheKeyboard) {
    struct Case { const char* device; double keyboard; };
    // The keyboard heights cover the three placements: none, one that leaves room for the sheet,
    // and 500 on the smallest phone, where the sheet may not fit above it.
    const Case cases[] = {{"phone-390", 0}, {"phone-390", 300}, {"tablet-1024", 0}, {"tablet-1024", 400}, {"phone-320", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(int(c.keyboard)));
        host::testing::Harness h(c.device);
        const gfx::Rect screen = h.window()->bounds();
        auto sheet = ui::make<MusicEditView>(screen);
        h.window()->addSubview(sheet);
        // The height is given to the sheet directly, so its placement is tested without bringing
        // up a keyboard.
        sheet->setKeyboardHeight(c.keyboard);
        const double m = std::min(screen.width(), screen.height());
        // The sheet's width comes from the shorter side of the screen, 0.65 of it on a tablet and
        // 40 points less than it on a phone. For 390 that is 350, and one unit is 350 / 420 =
        // 0.833 points.
        const double W = ui::Device::isPad() ? m * 0.65 : m - 40, u = W / 420;
        EXPECT_NEAR(sheet->contentWidth(), W, 1e-9);
        EXPECT_EQ(sheet->titleItemView->frame(), gfx::Rect(0.1 * W, 0, 0.8 * W, 50));
        // The title box has a fixed height of 50 points while the gaps below it scale with the
        // unit, so on a phone of 390 the artist row starts at 50 + 12 * 0.833 = 60 and the
        // progress row at 116.7.
        EXPECT_NEAR(sheet->subtitleItemView->frame().y(), 50 + 12 * u, 1e-9);
        EXPECT_NEAR(sheet->progItemView->frame().y(), 50 + 80 * u, 1e-9);   // from the title box
        EXPECT_NEAR(sheet->progThumbView->bounds().width(), 24 * u, 1e-9);
        EXPECT_NEAR(sheet->leftTimeLabel->frame().height(), 16 * u, 1e-6);
        EXPECT_NEAR(sheet->leftTimeLabel->frame().x(), 0.1 * W, 1e-6);
        EXPECT_NEAR(sheet->rightTimeLabel->frame().maxX(), 0.9 * W, 1e-6);
        EXPECT_EQ(sheet->dotLabel->center(), sheet->pickerView->center());
        const gfx::Rect body = sheet->bodyView->frame();
        EXPECT_NEAR(body.width(), W, 1e-9);
        // The wheels are the lowest part, so their lower edge sets the height of the body;
        // anything placed below them would have to extend it.
        EXPECT_NEAR(body.height(), sheet->pickerView->frame().maxY(), 1e-9);
        EXPECT_NEAR(body.midX(), screen.width() / 2, 1e-9);
        if (c.keyboard <= 0) {
            EXPECT_NEAR(body.midY(), screen.height() / 2, 1e-9);
        } else if (screen.height() - c.keyboard - body.height() >= 0) {
            EXPECT_NEAR(body.maxY(), screen.height() - c.keyboard, 1e-9);   // on the keyboard
        } else {
            EXPECT_NEAR(body.y(), 0, 1e-9);   // never above the top
        }
    }
}

TEST_F(Music, SheetWheelsAndThumbDrag) {
    host::testing::Harness h("phone-390");
    auto sheet = ui::make<MusicEditView>(h.window()->bounds());
    h.window()->addSubview(sheet);
    EXPECT_EQ(sheet->numberOfComponentsInPickerView(*sheet->pickerView), 2);
    // One wheel of minutes from 0 to 9 and one of seconds from 0 to 59, so the longest total that
    // can be picked is 9:59.
    EXPECT_EQ(sheet->numberOfRowsInComponent(*sheet->pickerView, 0), 10);
    EXPECT_EQ(sheet->numberOfRowsInComponent(*sheet->pickerView, 1), 60);
    EXPECT_EQ(sheet->attributedTitleForRow(*sheet->pickerView, 7, 1)->string(), "07");
    // The wheels show the total.
    EXPECT_EQ(sheet->pickerView->selectedRowInComponent(0), 4);
    EXPECT_EQ(sheet->pickerView->selectedRowInComponent(1), 30);
    struct Pick { long row, component; std::int64_t right, left; const char* rightText; const char* leftText; };
    // The picks build on one another, and each changes one wheel. From 4:30, minute 5 gives 5 * 60
    // + 30 = 330; minute 0 leaves 30, which pulls the elapsed 120 down to 30; second 0 leaves
    // nothing. Raising the total to 540 afterwards does not bring the lost elapsed time back.
    const Pick picks[] = {
        {5, 0, 330, 120, "05:30", "02:00"},   // more minutes
        {0, 0, 30, 30, "00:30", "00:30"},     // below the elapsed time: it follows the total down
        {0, 1, 0, 0, "00:00", "00:00"},       // nothing at all: an empty bar, the thumb at its start
        {9, 0, 540, 0, "09:00", "00:00"},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.rightText);
        // Calls the handler a settled wheel would call, without turning the wheels themselves, so
        // the sheet has to keep the other component's value on its own.
        sheet->didSelectRow(*sheet->pickerView, p.row, p.component);
        EXPECT_EQ(sheet->rightTime(), p.right);
        EXPECT_EQ(sheet->leftTime(), p.left);
        EXPECT_EQ(sheet->rightTimeLabel->text(), p.rightText);
        EXPECT_EQ(sheet->leftTimeLabel->text(), p.leftText);
    }
    EXPECT_EQ(sheet->progRailView->frame().width(), 0);
    EXPECT_NEAR(sheet->progThumbView->center().x, 0, 1e-9);
    // The thumb drag: far right stops half a thumb from the end, far left half a thumb from the
    // start; the elapsed time follows, never exactly 0 or the whole total.
    const double box = sheet->progItemView->bounds().width(), half = sheet->progThumbView->bounds().width() / 2;
    // Lays the sheet out with the total of 540 first, so that the thumb's place on screen is
    // settled when the drag reads its starting point.
    sheet->setupViews();
    h.drag(host::testing::Harness::centerOf(*sheet->progThumbView),
           {host::testing::Harness::centerOf(*sheet->progThumbView).x + 2 * box, host::testing::Harness::centerOf(*sheet->progThumbView).y});
    h.runUntilIdle();
    EXPECT_NEAR(sheet->progThumbView->center().x, box - half, 1e-6);
    // The elapsed time is the thumb centre's share of the box, cut to whole seconds. With a box of
    // 280 and a thumb of 20 the far right stop would be 270 / 280 * 540 = 520.7, stored as 520.
    EXPECT_EQ(sheet->leftTime(), std::int64_t(std::trunc((box - half) / box * 540)));
    EXPECT_EQ(sheet->leftTimeLabel->text(), MusicLabView::timeString(sheet->leftTime()));
    // The rail takes the same share as the elapsed time before it is cut to seconds, but of the
    // bar's own width, so it follows the thumb smoothly and not in steps of a second.
    EXPECT_NEAR(sheet->progRailView->frame().width(), (box - half) / box * sheet->progBarView->bounds().width(), 1e-6);
    // While dragging the elapsed label was 14 units high; the next layout makes it 16.
    const double u = sheet->contentWidth() / 420;
    EXPECT_NEAR(sheet->leftTimeLabel->frame().height(), 14 * u, 1e-6);
    sheet->setupViews();
    EXPECT_NEAR(sheet->leftTimeLabel->frame().height(), 16 * u, 1e-6);
    h.drag(host::testing::Harness::centerOf(*sheet->progThumbView),
           {host::testing::Harness::centerOf(*sheet->progThumbView).x - 3 * box, host::testing::Harness::centerOf(*sheet->progThumbView).y});
    h.runUntilIdle();
    EXPECT_NEAR(sheet->progThumbView->center().x, half, 1e-6);
    // The same rule at the other end: with a box of 280 and a half thumb of 10 it gives 10 / 280 *
    // 540 = 19.3, stored as 19.
    EXPECT_EQ(sheet->leftTime(), std::int64_t(std::trunc(half / box * 540)));
    EXPECT_GT(sheet->leftTime(), 0);
}

TEST_F(Music, EditTextButtonOpensTheSheetAndDoneWritesBack) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    host::testing::Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 108);
    auto music = std::dynamic_pointer_cast<MusicLabView>(e->baseView());
    ASSERT_TRUE(music);
    // A photo is put in and the canvas set up again before the sheet opens, so the editor has a
    // filled card behind it and in the pictures written below.
    music->nodeArray[0]->setupWithPhoto(halves(400, 400, kRed, kBlue), 1);
    music->reloadDataAtIndex(-1);
    e->setupLabView();
    h.runUntilIdle();
    ASSERT_TRUE(e->editTextButton() && !e->editTextButton()->isHidden());

    h.tap(*e->editTextButton());
    h.runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<MusicEditView>(e->musicEditView);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->superview(), e->view().get());
    // The navigation bar is faded out and not removed while the sheet is open; the done button
    // closes the sheet and must bring the alpha back to 1.
    EXPECT_EQ(e->navigationView()->alpha(), 0);
    EXPECT_EQ(sheet->title(), "Your Song");
    EXPECT_EQ(sheet->subtitle(), "Great artist");
    EXPECT_EQ(sheet->leftTime(), 120);
    EXPECT_EQ(sheet->rightTime(), 270);
    // The title field has the keyboard; the sheet stands on it.
    EXPECT_TRUE(sheet->titleTextField->isEditing());
    EXPECT_GT(sheet->keyboardHeight, 0);
    EXPECT_NEAR(sheet->bodyView->frame().maxY(), e->view()->bounds().height() - sheet->keyboardHeight, 1e-6);
    // The done button: 20 points from the right edge, 22 below the top safe inset.
    ASSERT_TRUE(e->musicDoneButton);
    EXPECT_EQ(e->musicDoneButton->superview(), e->view().get());
    // The button is 34 points wide, so its centre is half of that, 17, further in than its
    // 20-point margin: 390 - 20 - 17 = 353.
    EXPECT_EQ(e->musicDoneButton->center(), gfx::Point(390 - 20 - 17, e->safeTop() + 22));
    h.advance(0.2);
    EXPECT_TRUE(base::files::writeFileAtomically(out / "music_sheet_open.png", gfx::encodePNG(*h.snapshot())).ok());
    h.advance(3);

    // Typing replaces the title; the picker sets a total of 3:05.
    sheet->titleTextField->setText("");
    ASSERT_TRUE(h.type("Night Drive"));
    // The minutes give 3 * 60 + 30 = 210 and the seconds then 3 * 60 + 5 = 185. The elapsed 120
    // stays below the total at both steps, so it is not pulled down and must come back unchanged.
    sheet->didSelectRow(*sheet->pickerView, 3, 0);
    sheet->didSelectRow(*sheet->pickerView, 5, 1);
    h.tap(*e->musicDoneButton);
    h.runUntilIdle();
    // Closing must let go of the sheet and take both sheet and button off the editor's view. The
    // local pointer keeps the sheet alive, which allows its state to be checked after it has
    // closed.
    EXPECT_FALSE(e->musicEditView);
    EXPECT_FALSE(sheet->superview());
    EXPECT_FALSE(e->musicDoneButton->superview());
    EXPECT_EQ(e->navigationView()->alpha(), 1);
    EXPECT_EQ(*music->titleNode->wording, "Night Drive");
    EXPECT_EQ(music->rightTime(), 185);
    EXPECT_EQ(music->leftTime(), 120);
    // Setting the times on the card only stores them, so the new text in the label proves that the
    // done action also laid the card out again.
    EXPECT_EQ(music->rightTimeLabel->text(), "03:05");
    EXPECT_FALSE(sheet->titleTextField->isEditing());
    // Opening again starts from the card's values.
    e->editTextAction();
    h.runUntilIdle();
    auto again = std::dynamic_pointer_cast<MusicEditView>(e->musicEditView);
    ASSERT_TRUE(again);
    // Each opening makes a new sheet filled from the card. The first one is still held by the
    // local pointer, so its address cannot have been reused and comparing the two pointers is
    // meaningful.
    EXPECT_NE(again, sheet);
    EXPECT_EQ(again->title(), "Night Drive");
    EXPECT_EQ(again->rightTime(), 185);
    // Done without changes writes the same values back.
    e->musicDoneAction(e->musicDoneButton.get());
    h.runUntilIdle();
    EXPECT_EQ(*music->titleNode->wording, "Night Drive");
    EXPECT_EQ(*music->subtitleNode->wording, "Great artist");
    EXPECT_EQ(music->rightTime(), 185);
    EXPECT_TRUE(base::files::writeFileAtomically(out / "music_editor.png", gfx::encodePNG(*h.snapshot())).ok());
}

}  // namespace
