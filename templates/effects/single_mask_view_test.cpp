// The mask picture (11): modes and the sixteen masks, the square and its handle on square and wide
// canvases, the drag with its snap, and exports measured in the mask's alpha and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/single_mask_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "platform/ui/make.h"
#include "platform/base/dates.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::SingleMaskView;

// The bitmap has no alpha channel, so a mask made this way shows the whole square.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Gathers the command's standard output. A command that cannot be started gives an empty string,
// so the caller's string comparison is what reports the failure.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

const gfx::RGBA8 kRed{220, 40, 30, 255}, kBlue{30, 90, 230, 255};

class SingleMaskTest : public photos::testing::LibraryFixture {
protected:
    // The effects must be registered before a test asks LabRegistry or LabSetupRegistry for type
    // 11.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // The editor's instance at `size` with the canvas ratio of that size, in the window.
    static std::shared_ptr<SingleMaskView> laidOut(Harness& h, gfx::Size size, const vl::PhotoItem& photo = {}) {
        auto lab = std::dynamic_pointer_cast<SingleMaskView>(vl::LabRegistry::shared().makeEditable(11));
        // EXPECT is used because gtest's ASSERT macros need a function that returns void; the null
        // return lets the caller assert instead.
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        h.window()->addSubview(lab);
        if (!std::holds_alternative<std::monostate>(photo)) lab->nodeArray[0]->setupWithPhoto(photo, 1);
        // The ratio has to be set before setupViews, since it decides whether the square gets its
        // handle: 640 x 360 gives 1.78, well over 0.1 from 1.
        lab->editSettings([size](vl::LabSettings& s) { s.canvasRatio = size.width / size.height; });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        h.runUntilIdle();
        return lab;
    }

    // Writes a JPEG into the library folder with the camera model the metadata test looks for. A
    // failed ASSERT here ends only this helper, not the test that called it.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }
};

TEST_F(SingleMaskTest, ModesMasksAndTheStrip) {
    Harness h("phone-390");
    ASSERT_TRUE(vl::LabThumbLayout::shared().row(11));
    auto thumb = std::dynamic_pointer_cast<SingleMaskView>(vl::LabRegistry::shared().makeThumb(11));
    auto live = std::dynamic_pointer_cast<SingleMaskView>(vl::LabRegistry::shared().makeEditable(11));
    ASSERT_TRUE(thumb && live);
    for (const auto& lab : {thumb, live}) {
        const vl::LabSettings& s = lab->settings();
        EXPECT_EQ(s.canvasRatio, 1);
        EXPECT_EQ(s.canvasRatioString, "1:1");
        EXPECT_EQ(s.maxNodeCount, 1);
        ASSERT_EQ(lab->nodeArray.size(), 1u);
        EXPECT_TRUE(lab->nodeArray[0]->emptyNode());   // the shape shows the slot's tint
        EXPECT_EQ(lab->nodeArray[0]->targetRatio, 1);
        // This compares pointers, so maskPicture also has to hand back the same object for the
        // same number.
        EXPECT_EQ(lab->maskImage, SingleMaskView::maskPicture(16));
        EXPECT_EQ(lab->contentCenter(), (gfx::Point{0.5, 0.5}));
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    thumb->setFrame({0, 0, 100, 100});
    thumb->setupViews();
    EXPECT_FALSE(thumb->itemView->allowTap());
    // Sixteen square masks with opaque shapes and their list thumbnails.
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        gfx::ImagePtr mask = SingleMaskView::maskPicture(n);
        ASSERT_TRUE(mask);
        // The mask is stretched to a square, so one with unequal sides would come out distorted.
        EXPECT_EQ(mask->size().width, mask->size().height);
        EXPECT_TRUE(gfx::imageNamed("thumb-lab-mask" + std::to_string(n) + ".png"));
    }
    EXPECT_FALSE(SingleMaskView::maskPicture(0));
    EXPECT_FALSE(SingleMaskView::maskPicture(17));
    // The editor's strip starts at the sixteenth; option i takes mask i + 1.
    auto setup = vl::LabSetupRegistry::shared().setupFor(11);
    ASSERT_TRUE(setup && setup->hooks.panel.applyVariant);
    vl::LabSetupContext context{};
    context.labType = 11;
    context.minWidth = 390;
    auto made = std::dynamic_pointer_cast<SingleMaskView>(setup->create(context));
    ASSERT_TRUE(made);
    // The strip counts from 0 and the masks from 1, so 15 is mask 16, the one a new view shows.
    EXPECT_EQ(context.extraIndex, 15);
    setup->hooks.panel.applyVariant(*made, 2);
    EXPECT_EQ(made->maskImage, SingleMaskView::maskPicture(3));
    EXPECT_EQ(made->imgMaskLayer->contents(), made->maskImage);
    setup->hooks.panel.applyVariant(*made, 16);   // no such option: the mask stays
    EXPECT_EQ(made->maskImage, SingleMaskView::maskPicture(3));
}

TEST_F(SingleMaskTest, TheSquareAndItsHandleByCanvasRatio) {
    Harness h("phone-390");
    struct Case {
        const char* name;
        gfx::Size canvas;
        gfx::Point storedCentre;
        bool handle;
        gfx::Rect square;
    };
    // The origin is the centre times the canvas minus half the side: at 0.3 on 640 x 360 that is
    // 192 - 180 = 12. The second row's ratio, 390 / 371 = 1.05, counts as square, so its 0.3 is
    // dropped and x is (390 - 371) / 2 = 9.5. In the tall row y is 450 - 150 = 300.
    const Case cases[] = {
        {"square: centred, no handle", {390, 390}, {0.3, 0.5}, false, {0, 0, 390, 390}},
        {"near-square resets the centre", {390, 371}, {0.3, 0.5}, false, {9.5, 0, 371, 371}},
        {"16:9 in the middle", {640, 360}, {0.5, 0.5}, true, {140, 0, 360, 360}},
        {"16:9 where it was dragged", {640, 360}, {0.3, 0.5}, true, {12, 0, 360, 360}},
        {"tall", {300, 600}, {0.5, 0.75}, true, {0, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = laidOut(h, c.canvas);
        ASSERT_TRUE(lab);
        lab->setContentCenter(c.storedCentre);
        lab->setupViews();
        EXPECT_EQ(lab->bodyView->frame(), c.square);
        EXPECT_EQ(lab->panButton->isHidden(), !c.handle);
        EXPECT_EQ(lab->bodyView->layer()->borderWidth(), c.handle ? 2 : 0);
        EXPECT_EQ(lab->imgMaskLayer->bounds().size, c.square.size);
        // The handle sits inside the square's top-right corner, in front of everything.
        const gfx::Rect hb = lab->panButton->frame();
        EXPECT_NEAR(hb.x() + hb.width(), c.square.x() + c.square.width(), 1e-9);
        EXPECT_NEAR(hb.y(), c.square.y(), 1e-9);
        // The last subview is drawn on top, which the handle needs because it lies over the slot.
        EXPECT_EQ(lab->subviews().back(), lab->panButton);
        // The cases share one window, so each view is taken out before the next is added.
        lab->removeFromSuperview();
    }
}

TEST_F(SingleMaskTest, TheHandleDragsTheSquareAndSnapsToTheMiddle) {
    Harness h("phone-390");
    auto lab = laidOut(h, {384, 216});
    ASSERT_TRUE(lab);
    int selects = 0;
    lab->selectBlock = [&](const vl::LabNodePtr&) { ++selects; };
    // The middle of the 30-point handle, worked out anew on each call because the handle moves
    // with the square.
    auto handle = [&] { const gfx::Rect f = lab->panButton->frame(); return gfx::Point{f.x() + 15, f.y() + 15}; };
    // Far to the left: kept there, and in contentCenter.
    h.drag(handle(), {handle().x - 150, handle().y}, 10);
    h.runUntilIdle();
    // The square starts centred at 192, and 192 - 150 = 42, with a point of slack for the gesture.
    // The stored fraction must match the centre far more tightly.
    EXPECT_NEAR(lab->bodyView->center().x, 42, 1);
    EXPECT_NEAR(lab->contentCenter().x, lab->bodyView->center().x / 384, 1e-9);
    EXPECT_NEAR(lab->panButton->frame().x() + 30, lab->bodyView->frame().x() + 216, 1e-9);   // the handle follows
    // Back to 4 points from the middle: snapped.
    const double back = 192 - lab->bodyView->center().x - 4;
    // From about 42 the drag covers 192 - 42 - 4 = 146 points and ends near 188, within 5 of the
    // middle, so x becomes exactly 192. The 3 points downwards are within the snap range too, and
    // y returns to 108.
    h.drag(handle(), {handle().x + back, handle().y + 3}, 10);
    h.runUntilIdle();
    EXPECT_EQ(lab->bodyView->center(), (gfx::Point{192, 108}));
    EXPECT_EQ(lab->contentCenter(), (gfx::Point{0.5, 0.5}));
    // Partly off the canvas: not held inside.
    h.drag({handle().x, handle().y + 5}, {handle().x - 160, handle().y + 5}, 10);
    h.runUntilIdle();
    // The centre ends near 192 - 160 = 32, which puts the left edge at about 32 - 108 = -76.
    EXPECT_LT(lab->bodyView->frame().x(), 0);
    // A new layout keeps it (the screen and the export agree).
    const gfx::Point kept = lab->bodyView->center();
    lab->setupViews();
    EXPECT_NEAR(lab->bodyView->center().x, kept.x, 1e-9);
    EXPECT_EQ(selects, 0);   // the handle's drags select nothing
    // A tap in the square away from the handle does select, which proves that the counter works
    // and gives the zero above its meaning.
    h.tap({kept.x + 20, 108});
    h.runUntilIdle();
    EXPECT_EQ(selects, 1);
}

TEST_F(SingleMaskTest, ExportsCutByTheMaskAtTheDraggedPlace) {
    struct Case {
        const char* device;
        gfx::Size canvas;
        double width;
        gfx::Size expected;
    };
    // The requested width goes to the shorter side. 640 x 360 at 1080 grows three times; 360 x 640
    // at 1001 has a height of 1001 x 640 / 360 = 1779.6, of which 1779 is expected.
    const Case cases[] = {
        {"phone-390", {640, 360}, 1080, {1920, 1080}},
        {"phone-375", {360, 640}, 1001, {1001, 1779}},
        {"phone-390", {390, 390}, 1000, {1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        Harness h(c.device);
        auto lab = laidOut(h, c.canvas, solidPicture(600, 600, kRed));
        ASSERT_TRUE(lab);
        // Over an opaque canvas colour the ring's hole and surroundings would have full alpha too,
        // and the checks below could not tell them from the photo.
        lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::clear()}; });
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        ASSERT_EQ(job.size(), c.expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        ASSERT_EQ(result.image->pixelSize(), c.expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        // The ring of mask 16: the photo on it, alpha in its hole, outside it and on the canvas.
        const double W = c.expected.width, H = c.expected.height, m = std::min(W, H);
        const gfx::Point mid{W / 2, H / 2};
        // Offsets are fractions of the square's side, so the same checks serve each size. On 1920
        // x 1080, 0.34 is 367 pixels and at(0.34, 0) reads (1327, 540), on the ring.
        auto at = [&](double dx, double dy) { return result.image->pixelAt(int(mid.x + dx * m), int(mid.y + dy * m)); };
        EXPECT_TRUE(near(at(0.34, 0), kRed, 6));
        EXPECT_EQ(at(0.34, 0).a, 255);
        EXPECT_EQ(at(0, 0).a, 0);
        // This point is just inside the square's corner, so the photo would show here if the mask
        // were not applied.
        EXPECT_EQ(at(0.49, 0.49).a, 0);
        EXPECT_EQ(result.image->pixelAt(2, 2).a, 0);
        if (c.width == 1080) {
            EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/singlemask_export.png",
                                                         gfx::encodePNG(*result.image)).ok());
        }
    }
    // Dragged to the left edge of a wide canvas: drawn where it stands, cut at the canvas edge.
    Harness h("phone-390");
    auto lab = laidOut(h, {640, 360}, solidPicture(600, 600, kBlue));
    lab->setMaskImage(solidPicture(50, 50, {255, 255, 255, 255}));   // a full square
    // 0.1 x 640 puts the centre at 64, so the square of 360 runs from -116 to 244 and its left
    // part is off the canvas.
    lab->setContentCenter({0.1, 0.5});
    lab->setupViews();
    // 360 is the canvas's own shorter side, so one export pixel equals one canvas point.
    vl::LabExportResult result = lab->exportJob(360).render();
    ASSERT_TRUE(result.image);
    ASSERT_EQ(result.image->pixelSize(), gfx::Size(640, 360));
    EXPECT_TRUE(near(result.image->pixelAt(2, 180), kBlue, 6));         // the square reaches past x = 0
    EXPECT_TRUE(near(result.image->pixelAt(240, 180), kBlue, 6));       // its right edge at 64 + 180
    EXPECT_TRUE(near(result.image->pixelAt(250, 180), {255, 255, 255, 255}, 4));   // the white canvas
    EXPECT_EQ(lab->bodyView->frame().x(), 64 - 180);
    // The JPEG strips agree.
    const vl::LabExportJPEG jpeg = lab->exportJob(360).renderJPEG(gfx::kDefaultJPEGQuality);
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(banded);
    EXPECT_EQ(banded->image->pixelSize(), gfx::Size(640, 360));
    EXPECT_TRUE(near(banded->image->pixelAt(240, 180), kBlue, 10));
}

TEST_F(SingleMaskTest, MetadataIsThePhotosOwnAndAMissingPhotoIsCounted) {
    writePhoto("a.jpg", solidPicture(600, 600, kRed), "Mask Camera A");
    writePhoto("b.jpg", solidPicture(600, 600, kBlue), "Mask Camera B");
    openLibrary();
    Harness h("phone-390");
    auto lab = laidOut(h, {390, 390}, assetNamed("a.jpg"));
    ASSERT_TRUE(lab);
    // Saves the result with its metadata and describes the file with the identify and exiftool
    // commands, which must be installed. exiftool prints bare values one per line and leaves out
    // tags the file lacks, so a picture without a model gives a shorter string.
    const auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    EXPECT_EQ(saved(lab->exportJob(800).render(), "a.jpg"), "800x800 Display P3\nMask Camera A\n");
    // Replaced between two exports: the new photo's own metadata, not the first one's.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), 1);
    lab->setupViews();
    EXPECT_EQ(saved(lab->exportJob(800).render(), "b.jpg"), "800x800 Display P3\nMask Camera B\n");
    // An in-memory picture has no file to read metadata from, and the earlier photo's model must
    // not linger in the saved file.
    lab->nodeArray[0]->setupWithPhoto(solidPicture(600, 600, kRed), 1);
    EXPECT_EQ(saved(lab->exportJob(800).render(), "picture.jpg"), "800x800 Display P3\n");
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), 1);
    // The file goes after the slot has been given the photo. The export still has to give a
    // picture of full size, and reports the gap through the count and ok().
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    vl::LabExportResult result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(800, 800));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

// The export streams only the square's part of a library photo at its drawn pixels: the same
// picture as the photo given whole, within the averaging's rounding, at exactly the reported size.
TEST_F(SingleMaskTest, ALibraryPhotoExportsAsItsWholePictureDoes) {
    // Each channel shows a different error: red rises across the width, green is a checkerboard
    // with hard edges, and blue is a fine diagonal wave that a wrong scale or offset would
    // disturb.
    auto b = gfx::Bitmap::create(2400, 1800, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 2400; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 2400), std::uint8_t(((x / 90 + y / 90) % 2) ? 70 : 200),
                               std::uint8_t(40 + 160 * (0.5 + 0.5 * std::sin((x + 2 * y) / 24.0))), 255});
    writePhoto("scene.jpg", gfx::Image::make(b), "Mask Camera");
    // The comparison picture is decoded from the saved file, not taken from the bitmap, so both
    // exports start with the same JPEG loss.
    auto bytes = base::files::readFile((root / "scene.jpg").string(), gfx::kMaxPictureFileBytes);
    ASSERT_TRUE(bytes);
    gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
    ASSERT_TRUE(decoded);
    openLibrary();
    Harness h("phone-390");
    auto lab = laidOut(h, {390, 300}, assetNamed("scene.jpg"));
    ASSERT_TRUE(lab);
    // 390 x 300 at 1300 becomes 1690 x 1300 with a square of 1300, fewer than the photo's 1800
    // rows, so the photo has to be scaled down.
    const vl::LabExportJob streamedJob = lab->exportJob(1300);
    const vl::LabExportJPEG streamed = streamedJob.renderJPEG(0.95);
    ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
    EXPECT_EQ(streamed.missingPhotoCount, 0);
    lab->nodeArray[0]->setupWithPhoto(decoded->image, 1);
    lab->setupViews();
    h.runUntilIdle();
    const vl::LabExportJob wholeJob = lab->exportJob(1300);
    ASSERT_EQ(wholeJob.size(), streamedJob.size());
    const vl::LabExportJPEG whole = wholeJob.renderJPEG(0.95);
    ASSERT_FALSE(whole.bytes.empty()) << whole.error;
    gfx::DecodeResult x = gfx::decodeImage(streamed.bytes), y = gfx::decodeImage(whole.bytes);
    ASSERT_TRUE(x && y);
    ASSERT_EQ(x->image->pixelSize(), streamedJob.size());
    ASSERT_EQ(y->image->pixelSize(), streamedJob.size());
    const gfx::Size s = x->image->pixelSize();
    double sum = 0;
    int worst = 0;
    for (int j = 0; j < int(s.height); ++j)
        for (int i = 0; i < int(s.width); ++i) {
            const gfx::RGBA8 p = x->image->pixelAt(i, j), q = y->image->pixelAt(i, j);
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(d) * d;
                worst = std::max(worst, std::abs(d));
            }
        }
    const double mse = sum / (3 * s.width * s.height);
    // Identical pictures have an error of 0, which would divide by zero, so they get 99 dB. The 45
    // dB limit allows a mean square error of about 2.06, roughly 1.4 levels per channel.
    const double db = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    std::printf("mask picture streamed against whole: %.0f x %.0f, PSNR %.1f dB, max difference %d\n", s.width, s.height, db, worst);
    EXPECT_GE(db, 45);
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/singlemask_streamed.jpg", streamed.bytes).ok());
}

}  // namespace

namespace {

// How far two pictures of one size are apart: PSNR over the colour channels, and the share of
// pixels with a channel more than 48 levels off (a part of the photo drawn in the wrong place).
struct Apart {
    double db = 0, farShare = 1;
};
// Both pictures must have the same size, which the caller asserts first: the loop runs over a's
// size and reads b at the same place.
Apart apart(const gfx::Image& a, const gfx::Image& b) {
    const gfx::Size s = a.pixelSize();
    double sum = 0;
    long far = 0;
    for (int j = 0; j < int(s.height); ++j)
        for (int i = 0; i < int(s.width); ++i) {
            const gfx::RGBA8 p = a.pixelAt(i, j), q = b.pixelAt(i, j);
            int worst = 0;
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(d) * d;
                worst = std::max(worst, std::abs(d));
            }
            // A pixel counts once, however many channels are off: differences of 60, 50 and 10 add
            // 1.
            far += worst > 48;
        }
    const double mse = sum / (3 * s.width * s.height);
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99, double(far) / (s.width * s.height)};
}

// A square moved off the middle of a tall or wide canvas: the strips take the photo's rows from
// where the square stands, so the streamed library photo lands as the whole picture does.
TEST_F(SingleMaskTest, AMovedSquareStreamsItsPhotoWhereItStands) {
    // Red follows x and blue follows y, so a photo drawn some rows or columns off changes colour,
    // and the green checkerboard's edges push shifted pixels past the 48-level mark.
    auto b = gfx::Bitmap::create(1600, 1200, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 1600), std::uint8_t(((x / 60 + y / 60) % 2) ? 60 : 190),
                               std::uint8_t(255 * y / 1200), 255});
    writePhoto("moved.jpg", gfx::Image::make(b), "Mask Camera");
    auto bytes = base::files::readFile((root / "moved.jpg").string(), gfx::kMaxPictureFileBytes);
    ASSERT_TRUE(bytes);
    gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
    ASSERT_TRUE(decoded);
    openLibrary();
    struct Case {
        gfx::Size canvas;
        gfx::Point centre;
    };
    // At 900 the canvases become 900 x 1560 and 1560 x 900. The square covers rows 18 to 918 in
    // the first case and 798 to 1698 in the second, cut at 1560; in the third it covers columns
    // -138 to 762, cut at 0.
    const Case cases[] = {{{300, 520}, {0.5, 0.3}}, {{300, 520}, {0.5, 0.8}}, {{520, 300}, {0.2, 0.5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height) + " at " +
                     std::to_string(c.centre.x) + ", " + std::to_string(c.centre.y));
        Harness h("phone-390");
        auto lab = laidOut(h, c.canvas, assetNamed("moved.jpg"));
        ASSERT_TRUE(lab);
        lab->setMaskImage(solidPicture(50, 50, {255, 255, 255, 255}));   // the whole square shows
        lab->setContentCenter(c.centre);
        lab->setupViews();
        const vl::LabExportJPEG streamed = lab->exportJob(900).renderJPEG(0.95);
        ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
        EXPECT_EQ(streamed.missingPhotoCount, 0);
        lab->nodeArray[0]->setupWithPhoto(decoded->image, 1);
        lab->setupViews();
        h.runUntilIdle();
        const vl::LabExportJPEG whole = lab->exportJob(900).renderJPEG(0.95);
        ASSERT_FALSE(whole.bytes.empty()) << whole.error;
        gfx::DecodeResult x = gfx::decodeImage(streamed.bytes), y = gfx::decodeImage(whole.bytes);
        ASSERT_TRUE(x && y);
        const gfx::Size s = x->image->pixelSize();
        ASSERT_EQ(s, y->image->pixelSize());
        ASSERT_EQ(std::min(s.width, s.height), 900);
        // The photo inside the square, the white canvas beside it.
        const double m = 900, cx = c.centre.x * s.width, cy = c.centre.y * s.height;
        // The square's centre, but never less than a quarter side from the canvas's left edge. In
        // the wide case 0.2 x 1560 = 312 is already more than 225.
        const gfx::RGBA8 inside = x->image->pixelAt(int(std::max(cx, m / 4)), int(cy));
        EXPECT_FALSE(near(inside, {255, 255, 255, 255}, 30));
        // A point the square does not reach: on the wide canvas 10 pixels past its right edge, 312
        // + 450 + 10 = 772; on the tall one the far end, row 1558 for a centre of 0.3 and row 2
        // for 0.8.
        const gfx::Point beside = s.width > s.height ? gfx::Point{std::min(s.width - 2, cx + m / 2 + 10), cy}
                                                     : gfx::Point{cx, c.centre.y < 0.5 ? s.height - 2 : 2.0};
        EXPECT_TRUE(near(x->image->pixelAt(int(beside.x), int(beside.y)), {255, 255, 255, 255}, 4));
        const Apart d = apart(*x->image, *y->image);
        std::printf("moved square streamed against whole: PSNR %.1f dB, %.4f %% far off\n", d.db, 100 * d.farShare);
        EXPECT_GE(d.db, 45);
        // PSNR averages over the whole picture and could hide a few misplaced rows, so far-off
        // pixels have their own limit: 0.0005 of 1560 x 900 is 702 pixels, less than one row of
        // 900.
        EXPECT_LE(d.farShare, 0.0005);
    }
}

}  // namespace
