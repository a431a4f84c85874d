// The part blur (76): region types and their geometry, the region's drag and pinch, the blurred
// copy, and exports measured by their pixels and read back from saved files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects.h"
#include "templates/effects/part_blur_view.h"
#include "toolkit/device_manager.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using State = ui::GestureRecognizerState;
using vl::PartBlurView;

// Green and blue share the red value 40 and differ by 140 in green and 130 in blue, far beyond the
// tolerances of 8 and 10 used below, so a pixel check can tell which of two photos was drawn.
const gfx::RGBA8 kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255};

// A solid photo keeps its colour in the middle when blurred, so the tests can identify the photo
// in a blurred copy as well as in a sharp one.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Vertical black and white stripes `stripe` pixels wide: sharp where neighbours differ, grey where
// blurred.
gfx::ImagePtr stripedPicture(int w, int h, int stripe) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(kBlack);
    // Integer division groups the columns: with a stripe of 6, columns 0 to 5 give 0 and turn
    // white, 6 to 11 give 1 and stay black. The stripe must not be zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / stripe) % 2 == 0) b->setPixel(x, y, kWhite);
    return gfx::Image::make(b);
}

// Collects what the command writes to standard output. If the command can't be started the result
// is empty, so a caller comparing it with an expected reading fails there.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Keeps an export as a file for looking at by eye. A failed write is recorded but doesn't stop the
// test; the image is dereferenced, so callers check it for null first.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// The range of red values along a row segment: the stripes' full swing where sharp, little where
// blurred.
int contrastAlong(const gfx::ImagePtr& image, int x0, int x1, int y) {
    // The extremes start reversed so that the first pixel sets both. The end x1 is exclusive, and
    // an empty range would return -255. Red alone is enough because the stripes are black and
    // white.
    int lo = 255, hi = 0;
    for (int x = x0; x < x1; ++x) {
        lo = std::min(lo, int(image->pixelAt(x, y).r));
        hi = std::max(hi, int(image->pixelAt(x, y).r));
    }
    return hi - lo;
}

class PartBlurTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        // The base fixture goes first. The current thread is then marked as main, since the tests
        // drain the main queue from it with runUntilIdle, and the effects are registered before
        // any test asks the registry for type 76.
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Makes an editor view ready for use. The frame is set before setupViews because the region's
    // place and size are fractions of the view's size. ASSERT can't be used in a function that
    // returns a value, so a failure gives null and each caller asserts the result.
    static std::shared_ptr<PartBlurView> editable(gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<PartBlurView>(vl::LabRegistry::shared().makeEditable(76));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // Returns a copy, so later changes to the view don't show in it.
    static vl::PartBlurSettings settingsOf(const PartBlurView& lab) { return *lab.settings().as<vl::PartBlurSettings>(); }

    // Writes a JPEG into the library folder with its own camera model, the value savedReading
    // later looks for in an export. Call it before openLibrary. The ASSERT leaves only this
    // helper, not the calling test.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }

    // Saves through the app's own function, then reads the file with outside tools. The first
    // prints the size and a space, the second the bare values of the profile name and the model,
    // one per line, which gives "600x600 Display P3", a line break, then the model. Without info a
    // null pointer is passed.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(PartBlurTest, ThumbnailShowsTheDemoPhotoBlurredEditorStartsEmpty) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<PartBlurView>(vl::LabRegistry::shared().makeThumb(76));
    auto live = std::dynamic_pointer_cast<PartBlurView>(vl::LabRegistry::shared().makeEditable(76));
    ASSERT_TRUE(thumb && live);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(76));
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    // The loop below reads phones[2], so the list needs at least three entries.
    ASSERT_GT(phones.size(), 2u);
    for (const auto& lab : {thumb, live}) {
        ASSERT_EQ(lab->nodeArray.size(), 1u);
        EXPECT_EQ(lab->settings().maxNodeCount, 1);
        EXPECT_EQ(lab->settings().bgBlurRadius, 50);
        EXPECT_EQ(lab->settings().itemRatioString, "Auto");
        EXPECT_TRUE(lab->settings().allowItemRatio);
        EXPECT_EQ(lab->type(), 3);
        ASSERT_TRUE(lab->nodeArray[0]->device);
        EXPECT_EQ(lab->nodeArray[0]->device->mId, phones[2]->mId);
        // Same model id but a different object: the node holds its own device, so editing it can't
        // alter the shared list.
        EXPECT_NE(lab->nodeArray[0]->device, phones[2]);
    }
    // The thumbnail overrides the settings' default border width of 2.
    EXPECT_EQ(settingsOf(*thumb).itemBorderWidth, 1);
    EXPECT_EQ(settingsOf(*live).itemBorderWidth, 2);
    EXPECT_TRUE(thumb->nodeArray[0]->image());   // the demo photo
    EXPECT_TRUE(thumb->srcImage);
    EXPECT_TRUE(live->nodeArray[0]->emptyNode());
    EXPECT_FALSE(live->srcImage);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    // The thumbnail's blurred copy arrives on the main queue.
    base::MainLoop::runUntilIdle(20);
    EXPECT_TRUE(thumb->bgBlurImage);
    EXPECT_EQ(thumb->blurImageView->image(), thumb->bgBlurImage);
}

TEST_F(PartBlurTest, SetTypeResetsOnlyForANewType) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    struct Case { std::int64_t type; double ratio; double centerY; };
    // The ratios are single-precision values widened to double, so double(0.6f) is not equal to
    // 0.6 and the exact comparisons need this form. A fresh view has type 3 and the list starts at
    // 0, so each case really changes the type.
    const Case cases[] = {{0, double(1.4f), 0.92}, {1, 0.5, 0.5}, {2, double(0.8f), 0.5}, {3, double(0.6f), 0.5}, {4, double(0.6f), 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        lab->setType(c.type);
        EXPECT_EQ(lab->contentRatio(), c.ratio);
        EXPECT_EQ(lab->contentCenter(), gfx::Point(0.5, c.centerY));
        // The same type again keeps what the user changed.
        lab->setContentRatio(0.33);
        // These values also serve the next case: they are still in place when its setType runs,
        // and must be replaced by that type's defaults.
        lab->setContentCenter({0.2, 0.7});
        lab->setType(c.type);
        EXPECT_EQ(lab->contentRatio(), 0.33);
        EXPECT_EQ(lab->contentCenter(), gfx::Point(0.2, 0.7));
    }
}

TEST_F(PartBlurTest, RegionGeometryOfTheFiveTypes) {
    vl::PartBlurSettings s;
    s.contentCenterX = s.contentCenterY = 0.5;
    const gfx::Size photo{300, 400}, canvas{300, 400};
    // The lens: rings truncated from the single-precision 0.04.
    struct Lens { double width; double r1, r2, sharp; };
    for (const Lens& l : {Lens{110, 4, 8, 86}, Lens{100, 3, 6, 82}}) {
        SCOPED_TRACE(l.width);
        // The lens is sized by the photo's height, hence width / 400 as the ratio. At 110 the
        // outer ring is 4.4 cut to 4, the inner is 8, and 110 - 2 * (4 + 8) leaves 86. At 100 the
        // single-precision 0.04 lies just under 0.04, so the product is just under 4 and is cut to
        // 3; the inner ring is 6 and 82 remain. Double precision would give 4 here.
        s.type = 1;
        s.contentRatio = l.width / photo.height;
        const vl::PartBlurRegion r = PartBlurView::regionLayout(s, photo, canvas, nullptr);
        EXPECT_NEAR(r.overlay.width(), l.width, 1e-9);
        EXPECT_EQ(r.ring1, l.r1);
        EXPECT_EQ(r.ring2, l.r2);
        EXPECT_NEAR(r.sharp.width(), l.sharp, 1e-9);
        // A corner of half the width makes the square opening a circle.
        EXPECT_NEAR(r.sharpCorner, l.sharp / 2, 1e-9);
        EXPECT_NEAR(r.sharp.x() + r.sharp.width() / 2, 150, 1e-9);
    }
    // The bars fill the square's width exactly, their tops at 0.04, 0.18, 0 and 0.1 of it.
    s.type = 2;
    // On this 300-point-wide photo the square is 240 points, so the bars start 9.6, 43.2, 0 and 24
    // points down. Bars are in the sharp rectangle's coordinates, so the first begins at 0 and the
    // last ends at 240 wherever the region lies.
    s.contentRatio = double(0.8f);
    {
        const vl::PartBlurRegion r = PartBlurView::regionLayout(s, photo, canvas, nullptr);
        const double b = double(0.8f) * 300;
        EXPECT_NEAR(r.overlay.width(), b, 1e-9);
        EXPECT_NEAR(r.bars[0].x(), 0, 1e-9);
        EXPECT_NEAR(r.bars[3].x() + r.bars[3].width(), b, 1e-3);
        const double tops[] = {0.04, 0.18, 0, 0.1};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.bars[i].y(), tops[i] * b, 1e-3) << i;
        EXPECT_FALSE(r.sharpWhite);
    }
    // Corner marks and outline: the canvas's proportions.
    for (std::int64_t t : {3, 4}) {
        s.type = t;
        // With a 300 by 400 canvas the region is 180 by 240, the corner 18 and the mark 36. The
        // corner and mark follow the width, and markSize is filled for both types.
        s.contentRatio = double(0.6f);
        const vl::PartBlurRegion r = PartBlurView::regionLayout(s, photo, canvas, nullptr);
        EXPECT_NEAR(r.overlay.width(), double(0.6f) * 300, 1e-9);
        EXPECT_NEAR(r.overlay.height(), double(0.6f) * 400, 1e-9);
        EXPECT_NEAR(r.sharpCorner, double(0.1f) * double(0.6f) * 300, 1e-9);
        EXPECT_NEAR(r.markSize, double(0.2f) * double(0.6f) * 300, 1e-9);
    }
    // The device: its screen is the opening, by height while upright.
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    ASSERT_GT(phones.size(), 2u);
    s.type = 0;
    s.contentRatio = 0.5;
    const vl::DeviceModel& d = *phones[2];
    const vl::PartBlurRegion r = PartBlurView::regionLayout(s, photo, canvas, &d);
    // Half of the photo's height of 400 gives 200, and the device's own proportions give the
    // width. The opening is in photo coordinates while the screen rectangle starts at the device's
    // corner, so the overlay's origin is subtracted before comparing.
    EXPECT_NEAR(r.overlay.height(), 200, 1e-9);
    EXPECT_NEAR(r.overlay.width(), d.deviceRatio() * 200, 1e-9);
    const gfx::Rect screen = vl::deviceScreenRect(&d, r.overlay.size);
    EXPECT_NEAR(r.sharp.width(), screen.width(), 1e-3);
    EXPECT_NEAR(r.sharp.x() - r.overlay.x(), screen.x(), 1e-3);
    // An unknown type has no region.
    s.type = 7;
    EXPECT_EQ(PartBlurView::regionLayout(s, photo, canvas, &d).overlay.size, gfx::Size(0, 0));
}

TEST_F(PartBlurTest, RegionDragSnapsWithinTwoPointsPinchOfOneKeepsTheSize) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(300, 400, kGreen), 0.75);
    lab->setupViews();
    struct Case { double offset; double expectedX; };
    // The vertical centre line is at 150. An offset of exactly 2 still snaps, while -2.5 stays at
    // 147.5.
    for (const Case& c : {Case{-1.5, 150}, Case{2, 150}, Case{-2.5, 147.5}, Case{30, 180}}) {
        SCOPED_TRACE(c.offset);
        // Each case starts at x = 60, well away from the centre line, so that only the end of the
        // drag can snap. The overlay is laid out again before its centre is read as the starting
        // point.
        lab->setContentCenter({0.2, 0.5});
        lab->reloadDeviceView();
        const double from = lab->overlayView->center().x;
        lab->phonePanStep(State::Began, {});
        // The translation is measured from the start: from 60, an offset of -1.5 needs 88.5 to
        // reach 148.5. Ended then brings a zero translation, which must not pull the region back.
        lab->phonePanStep(State::Changed, {150 + c.offset - from, 0});
        lab->phonePanStep(State::Ended, {});
        EXPECT_NEAR(lab->overlayView->center().x, c.expectedX, 1e-9);
        EXPECT_NEAR(lab->contentCenter().x, c.expectedX / 300, 1e-12);
    }
    // The bars on a portrait canvas: a pinch of 1 changes nothing, a pinch of 1.5 grows them.
    lab->setType(2);
    lab->setupViews();
    const double before = lab->contentRatio();
    lab->phonePinchStep(State::Began, 1);
    lab->phonePinchStep(State::Ended, 1);
    EXPECT_NEAR(lab->contentRatio(), before, 1e-12);
    // The scale comes with Began and Ended reports 1, so the final size has to use what the
    // gesture gathered earlier: 0.8 becomes 1.2.
    lab->phonePinchStep(State::Began, 1.5);
    lab->phonePinchStep(State::Ended, 1);
    EXPECT_NEAR(lab->contentRatio(), before * 1.5, 1e-9);
    // The growth must end up in the ratio alone; a transform left on the overlay would enlarge it
    // a second time.
    EXPECT_TRUE(lab->overlayView->transform().isIdentity());
}

TEST_F(PartBlurTest, ALateBlurIsDroppedAndAPortraitPhotoTakesTheSmallerRegion) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, kGreen), 1);
    lab->reloadDataAtIndex(-1);
    // The blur's result is delivered only when the main loop runs, which leaves room to change the
    // photo while the first blur is outstanding.
    EXPECT_TRUE(lab->blurPending());
    EXPECT_EQ(lab->contentRatio(), double(0.6f));   // a landscape photo keeps the region
    // Another photo before the first blur came back: only the second one's copy is shown.
    lab->nodeArray[0]->setupWithPhoto(solidPicture(300, 400, kBlue), 1);
    lab->reloadDataAtIndex(-1);
    EXPECT_EQ(lab->contentRatio(), double(0.8f));
    base::MainLoop::runUntilIdle(20);
    base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(lab->bgBlurImage);
    const gfx::Size s = lab->bgBlurImage->pixelSize();
    // Were the first photo's blur still accepted, the middle could be green, with a green channel
    // near 200 instead of 60.
    EXPECT_TRUE(near(lab->bgBlurImage->pixelAt(int(s.width / 2), int(s.height / 2)), kBlue, 10));
    EXPECT_EQ(lab->blurImageView->image(), lab->bgBlurImage);
    // The same photo laid out again keeps a size the user chose.
    lab->setContentRatio(0.45);
    lab->reloadDataAtIndex(-1);
    EXPECT_EQ(lab->contentRatio(), 0.45);
}

TEST_F(PartBlurTest, ExportExactSizeSharpRegionOverBlur) {
    struct Case { const char* device; std::int64_t type; gfx::Size canvas; double width; gfx::Size expected; };
    // The width applies to the shorter side: 900 on a 400 by 300 canvas gives 1200 by 900.
    // Fractions are cut, so 1200.7 counts as 1200, and 1001 * 400 / 330 = 1213.3 gives 1213.
    const Case cases[] = {
        {"phone-375", 3, {300, 400}, 1200, {1200, 1600}},
        {"phone-390", 3, {300, 400}, 1200, {1200, 1600}},   // the scale-3 screen: no longer 1.5 times
        {"phone-390", 1, {300, 400}, 1200.7, {1200, 1600}},
        {"phone-390", 2, {400, 300}, 900, {1200, 900}},
        {"phone-375", 4, {330, 400}, 1001, {1001, 1213}},
        {"phone-390", 0, {300, 400}, 600, {600, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " type " + std::to_string(c.type));
        host::testing::Harness h(c.device);
        auto lab = editable(c.canvas);
        ASSERT_TRUE(lab);
        const double ratio = c.canvas.width / c.canvas.height;
        // The photo takes the canvas's proportions and is 800 pixels high, so a 6-pixel stripe is
        // 12 pixels wide in an export 1600 high.
        lab->nodeArray[0]->setupWithPhoto(stripedPicture(int(800 * ratio), 800, 6), ratio);
        lab->setType(c.type);
        if (c.type == 0) {
            // By default the device is 1.4 times the photo's height and centred at 0.92, running
            // past the bottom edge. A smaller, centred one puts the sampled middle row inside its
            // screen.
            lab->setContentRatio(0.6);
            lab->setContentCenter({0.5, 0.5});
        }
        lab->reloadDataAtIndex(-1);
        // The blurred copy arrives through the main queue, so the queue is drained before
        // exporting.
        base::MainLoop::runUntilIdle(20);
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);   // the job need not redraw it
        writePNG(picture, "partblur_" + std::string(c.device) + "_" + std::to_string(c.type) + ".png");
        const int W = int(c.expected.width), H = int(c.expected.height);
        // Sharp stripes in the middle of the region, blurred grey near the canvas's edge.
        const int y = c.type == 2 ? int(H / 2 + 0.1 * std::min(W, H)) : H / 2;
        // The 80 columns span several stripes, so a sharp row holds both black and white; 200
        // instead of 255 allows for edges softened by scaling. The same columns in row 6 lie above
        // the region and must be nearly even.
        EXPECT_GT(contrastAlong(picture, W / 2 - 40, W / 2 + 40, y), 200);
        EXPECT_LT(contrastAlong(picture, W / 2 - 40, W / 2 + 40, 6), 30);
        EXPECT_EQ(job.render().image->pixelSize(), c.expected);
    }
}

TEST_F(PartBlurTest, ExportReadBackOwnMetadataAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    // The two photos differ in both colour and camera model, so pixels and metadata each show
    // which one was exported.
    writePhoto("a.jpg", solidPicture(800, 800, kGreen), "Blur Camera A");
    writePhoto("b.jpg", solidPicture(800, 800, kBlue), "Blur Camera B");
    openLibrary();
    auto lab = editable({300, 300});
    ASSERT_TRUE(lab);
    lab->allowLoadImage = false;
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), 1);
    // With allowLoadImage off and no reload of the view, the export itself still has to deliver
    // the photo, with none counted as missing.
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_TRUE(near(result.image->pixelAt(300, 300), kGreen, 8));
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "part1.jpg"), "600x600 Display P3\nBlur Camera A\n");
    // The same node now holds another photo, so the metadata has to follow it and not stay with
    // the first export's.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), 1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "part2.jpg"), "600x600 Display P3\nBlur Camera B\n");
    // Takes the file out of the library while the node still refers to it. A rename works only
    // within one file system, so root and tmp must share one.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    // A missing photo doesn't cancel the export: a picture is returned and the count reports the
    // gap. The middle must not be blue, so pixels from the previous export may not be reused.
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(near(result.image->pixelAt(300, 300), kBlue, 8));
}

TEST_F(PartBlurTest, SetUpSizingAndHooks) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(76);
    ASSERT_TRUE(setup && setup->size && setup->create);
    vl::LabSetupContext context{};
    context.labType = 76;
    auto lab = std::dynamic_pointer_cast<PartBlurView>(setup->create(context));
    ASSERT_TRUE(lab);
    // Creating the view also writes its starting type, 3, back into the context.
    EXPECT_EQ(context.extraIndex, 3);
    struct Case { double photoRatio; double width, maxHeight; gfx::Size expected; };
    // Width over ratio gives the height: 390 / 0.75 = 520. For 0.5 that would be 780, above the
    // limit of 600, so the height becomes 600 and the width shrinks to 300.
    const Case cases[] = {{1, 390, 600, {390, 390}}, {0.75, 390, 600, {390, 520}}, {0.5, 390, 600, {300, 600}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photoRatio);
        lab->nodeArray[0]->reloadWithTargetRatio(c.photoRatio);
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        const gfx::Size got = setup->size(*lab, context);
        EXPECT_NEAR(got.width, c.expected.width, 0.01);
        EXPECT_NEAR(got.height, c.expected.height, 0.01);
    }
    auto& hooks = setup->hooks.panel;
    ASSERT_TRUE(hooks.applyVariant && hooks.scaleRange && hooks.setScale && hooks.reloadDeviceView);
    EXPECT_TRUE(hooks.applyVariant(*lab, 0));
    EXPECT_EQ(lab->type(), 0);
    // The range depends on the current type, so it has to be read again after each change of
    // variant: up to 2.5 for the device, up to 1 for the lens.
    EXPECT_EQ(hooks.scaleRange(*lab).maximum, 2.5);
    hooks.applyVariant(*lab, 1);
    EXPECT_EQ(hooks.scaleRange(*lab).maximum, 1);
    lab->setFrame({0, 0, 300, 400});
    // The view still has type 1, whose width is a share of the photo view's height. The overlay is
    // measured straight away, so the hook must lay the region out itself as well as store the
    // ratio.
    hooks.setScale(*lab, 0.25);
    EXPECT_NEAR(lab->overlayView->bounds().width(), 0.25 * lab->blurImageView->bounds().height(), 1e-9);
}

}  // namespace
