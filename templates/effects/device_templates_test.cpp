// The lens (47) and the three leaning cards (90): modes, layouts, gestures, set-up sizes and
// exports measured by their pixels, read back from saved files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/phone_pad_lab_view.h"
#include "templates/effects/single_camera_view.h"
#include "templates/effects/three_lean_view.h"
#include "toolkit/device_manager.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// The bitmap has no alpha channel and is tagged Display P3, the profile the saved exports are
// expected to report. One flat colour means that any sampled pixel tells which photo covers that
// spot, wherever the crop falls.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Collects only what the command prints on standard output. The exit status is dropped, and a
// command that can't be started gives an empty string, so a failing tool shows up as a mismatch in
// the caller's comparison.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Leaves the export as a picture in the output directory; no check here reads it back. A failed
// write marks the test as failed but lets it go on, because EXPECT doesn't return.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// Tries each catalogue phone by loading its frame through a throwaway node, and returns the first
// whose picture is there straight after the call. Callers must handle null, which means that no
// phone has a loadable frame.
vl::DeviceModelPtr phoneWithFrame() {
    for (const auto& model : vl::DeviceManager::sharedInstance().iPhoneArray()) {
        vl::LabNode loader;
        loader.device = model;
        loader.loadPhoneImage();
        if (loader.phoneImageRef) return model;
    }
    return nullptr;
}

const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255}, kWhite{255, 255, 255, 255};

// Shared set-up for the device templates. Tests write photos into the library folder first, then
// call openLibrary(), then fetch them by name; `tmp` takes the saved exports and the photos that a
// test moves away.
class EffectDevicesTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The harness and the main queue work on the thread that runs the test, so it has to be
        // marked as main before anything is dispatched.
        base::MainLoop::markCurrentThreadAsMain();
        // The makeThumb(), makeEditable() and setupFor() calls below look types up in the
        // registries, so registration has to come before the body of any test.
        vl::registerEffects();
    }

    // Writes a JPEG whose EXIF date and TIFF model can be told apart later: the date feeds the
    // same-day rule and the model shows whose metadata an export took. The ASSERT leaves only this
    // helper, not the calling test.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& date, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = date;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }

    // Saves the export and reads it back with outside tools, giving "WIDTHxHEIGHT profile", a
    // newline, then the camera model. With three -s flags exiftool prints bare values and skips
    // absent tags, so an export without a model ends after the profile line.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }

    template <class T>
    static std::shared_ptr<T> editable(vl::LabType type, gfx::Size size) {
        // The registry returns the base type, and the cast turns a wrong registration into null.
        // ASSERT can't be used in a function that returns a value, hence the EXPECT followed by an
        // early return.
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        // Image loading is switched off before the first layout, and the frame is set before
        // setupViews(), which works from the view's bounds. Tests that need real touches build
        // their view by hand instead.
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(EffectDevicesTest, RegistryAndModes) {
    host::testing::Harness h("phone-390");
    struct Case { vl::LabType type; std::size_t slots; std::int64_t maxNodeCount; const char* itemRatio; bool autoRatio; };
    // Columns are type, slot count, maxNodeCount, itemRatioString and autoCanvasRatio. Only type
    // 90 starts with an automatic canvas ratio, and type 87 has an empty item ratio because its
    // slots take their ratios from the two devices.
    const Case cases[] = {{47, 1, 1, "1:1", false}, {87, 2, 2, "", false}, {90, 3, 3, "9:16", true}};
    // The lens's thumbnail shows its demo photo as soon as it is made.
    {
        auto lens = std::dynamic_pointer_cast<vl::SingleCameraView>(vl::LabRegistry::shared().makeThumb(47));
        ASSERT_TRUE(lens && lens->itemView);
        EXPECT_EQ(lens->itemView->node(), lens->nodeArray[0]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_EQ(live->nodeArray.size(), c.slots);
        EXPECT_EQ(live->settings().maxNodeCount, c.maxNodeCount);
        EXPECT_EQ(live->settings().itemRatioString, c.itemRatio);
        EXPECT_EQ(live->settings().autoCanvasRatio, c.autoRatio);
        EXPECT_TRUE(live->settings().allowCanvasRatio);
        // Thumbnails show the demo photos and take no touches; editable canvases start empty.
        EXPECT_FALSE(thumb->isUserInteractionEnabled());
        EXPECT_TRUE(live->isUserInteractionEnabled());
        for (std::size_t i = 0; i < c.slots; ++i) {
            EXPECT_TRUE(thumb->nodeArray[i]->demoImg() || thumb->nodeArray[i]->image()) << i;
            // The binding check applies only to templates built on LabSlotTemplate, which have an
            // itemViewArray; for any other type the cast gives null and the check is skipped.
            if (auto* slots = dynamic_cast<vl::LabSlotTemplate*>(thumb.get()))
                EXPECT_TRUE(slots->itemViewArray[i]->node()) << "bound at creation " << i;
            EXPECT_FALSE(live->nodeArray[i]->demoImg() || live->nodeArray[i]->image() || live->nodeArray[i]->asset()) << i;
        }
    }
}

TEST_F(EffectDevicesTest, LensLayoutFollowsKernelRatioAndCentre) {
    host::testing::Harness h("phone-390");
    auto lab = editable<vl::SingleCameraView>(47, {400, 300});
    ASSERT_TRUE(lab);
    // With the default kernel ratio 0.5 and a shorter side of 300, the photo is 150 wide, the
    // inner disc 195 and the lens 210. The factors are floats widened to double: 1.4f is about
    // 1.39999998, which over 150 points differs from 1.4 by some 3.6e-6, far more than the
    // tolerance.
    EXPECT_NEAR(lab->contentView->bounds().width(), double(1.4f) * 0.5 * 300, 1e-9);
    EXPECT_NEAR(lab->innerView->bounds().width(), double(1.3f) * 0.5 * 300, 1e-9);
    EXPECT_EQ(lab->itemView->bounds().size, gfx::Size(150, 150));
    // A corner of 75 is half of the 150-point side, which makes the square photo a circle.
    EXPECT_EQ(lab->itemView->itemCorner(), 75);
    EXPECT_EQ(lab->contentView->center(), gfx::Point(200, 150));
    EXPECT_EQ(lab->itemView->center(), lab->innerView->center());
    // The set-up: minWidth wide at 4:3, capped by the height available.
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, 292.5, 1e-4);
    // At 390 wide the 4:3 canvas would need 292.5 of height. Only 200 is offered, so the height
    // becomes 200 and the width shrinks to 200 * 4 / 3 = 266.67 to keep the ratio.
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 200).width, 266.6667, 1e-3);
    EXPECT_EQ(lab->canvasSizeForWidth(390, 200).height, 200);
}

TEST_F(EffectDevicesTest, LensRimDragMovesTheLensPhotoDragMovesThePicture) {
    host::testing::Harness h("phone-390");
    // Built without editable(), because this test needs image loading on and the view inside a
    // window, where the harness's touches can reach it.
    auto lab = std::dynamic_pointer_cast<vl::SingleCameraView>(vl::LabRegistry::shared().makeEditable(47));
    ASSERT_TRUE(lab);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(600, 400, kRed), 1);
    lab->allowLoadImage = true;
    // The canvas sits 100 points down the window. Touch positions are in window coordinates, so
    // 100 is added to every y below, while ratioCenter() is a fraction of the canvas.
    lab->setFrame({0, 100, 390, 292.5});
    h.window()->addSubview(lab);
    lab->setupViews();
    lab->reloadDataAtIndex(0);
    h.runUntilIdle(1);
    const gfx::Point c{195, 100 + 146.25};
    // The photo's half side is 73.1 points and the lens radius 102.4, so 85.1 above the centre
    // lands on the rim between them.
    const double ring = 0.5 * 292.5 / 2 + 12;   // outside the photo's square, inside the lens
    // Kept for comparison: dragging the rim must leave the crop as it is, and dragging the photo
    // must change it.
    const auto crop = lab->nodeArray[0]->clipRect();
    // The drag is 39 points, a tenth of the 390-point canvas, so the centre goes from 0.5 to 0.6
    // across and stays at 0.5 down.
    h.drag({c.x, c.y - ring}, {c.x + 39, c.y - ring}, 8);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->ratioCenter().x, (195 + 39) / 390.0, 0.01);
    EXPECT_NEAR(lab->ratioCenter().y, 0.5, 0.01);
    EXPECT_EQ(lab->nodeArray[0]->clipRect(), crop);
    // A drag on the photo re-frames the picture; the lens stays.
    const gfx::Point moved{195 + 39, c.y};
    h.drag(moved, {moved.x + 30, moved.y}, 8);
    h.advance(0.5);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->ratioCenter().x, (195 + 39) / 390.0, 0.01);
    EXPECT_NE(lab->nodeArray[0]->clipRect(), crop);
    // A pinch away from the photo resizes the lens: kernelRatio is the new height over 1.4 s.
    h.pinch({60, 100 + 40}, 1.2, 10);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->kernelRatio(), 0.6, 0.03);
    EXPECT_NEAR(lab->contentView->bounds().width(), double(1.4f) * lab->kernelRatio() * 292.5, 1e-6);
    // The new size has to end up in the bounds. A scale left in the transform would be counted
    // again by code that multiplies sizes from kernelRatio.
    EXPECT_TRUE(lab->contentView->transform().isIdentity());
}

TEST_F(EffectDevicesTest, LensExportIsOpaqueWithTheLighterGreys) {
    // `width` is the length asked for on the shorter side of the canvas. In the last case 900.7 is
    // cut to 900 across, and the 3:4 canvas then gives a height of 1200.
    struct Case { const char* device; double width; gfx::Size canvas; gfx::Size expected; };
    const Case cases[] = {
        {"phone-390", 1200, {400, 300}, {1600, 1200}},
        {"phone-375", 1200, {400, 300}, {1600, 1200}},
        {"phone-390", 900.7, {300, 400}, {900, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        host::testing::Harness h(c.device);
        auto lab = editable<vl::SingleCameraView>(47, c.canvas);
        ASSERT_TRUE(lab);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(800, 600, kRed), 1);
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        // The screenshot call and the job made above are two routes to the same export; both must
        // give the expected size.
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        writePNG(picture, "lens_" + std::string(c.device) + "_" + std::to_string(int(c.width)) + ".png");
        const double m = c.width, k = 0.5;
        const int cx = int(c.expected.width / 2), cy = int(c.expected.height / 2);
        // Samples a pixel `r` to the right of the centre on the middle row, so one row crosses the
        // photo, both rings and the canvas.
        const auto at = [&](double r) { return picture->pixelAt(cx + int(r), cy); };
        EXPECT_TRUE(near(at(0), kRed, 6));
        // With m = 1200 the photo's radius is 300, the inner disc's 390 and the outer ring's 420.
        // The samples at 296, 306, 396 and 428 stay a few pixels off each edge, where
        // anti-aliasing would mix the colours.
        EXPECT_TRUE(near(at(k * m / 2 - 4), kRed, 6));
        EXPECT_TRUE(near(at(k * m / 2 + 6), {32, 32, 32, 255}, 3));           // the inner disc
        EXPECT_TRUE(near(at(double(1.3f) * k * m / 2 + 6), {64, 64, 64, 255}, 3));   // the outer ring
        EXPECT_TRUE(near(at(double(1.4f) * k * m / 2 + 8), kWhite, 3));
        // The corner lies well outside the lens, so this shows that the canvas itself is painted
        // opaque.
        EXPECT_EQ(picture->pixelAt(0, 0).a, 255);
        EXPECT_EQ(job.render().image->pixelSize(), c.expected);
    }
}

TEST_F(EffectDevicesTest, LensExportCountsADeletedPhotoAndCarriesTheOwnMetadata) {
    host::testing::Harness h("phone-390");
    // Both photos must be on disk before openLibrary(), since they are fetched from it by file
    // name afterwards.
    writePhoto("a.jpg", solidPicture(600, 600, kGreen), "2024:05:06 08:00:00", "Lens Camera A");
    writePhoto("b.jpg", solidPicture(600, 600, kBlue), "2024:09:06 08:00:00", "Lens Camera B");
    openLibrary();
    auto lab = editable<vl::SingleCameraView>(47, {400, 300});
    ASSERT_TRUE(lab);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), 1);
    vl::LabExportResult result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // A shorter side of 800 on a 4:3 canvas gives 1066.67, cut to 1066, so (533, 400) is the
    // middle of the lens. The tolerance allows for the JPEG the photo was read from.
    EXPECT_TRUE(near(result.image->pixelAt(533, 400), kGreen, 8));
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "lens1.jpg"), "1066x800 Display P3\nLens Camera A\n");
    // A photo replaced before a second export: the new photo's own properties.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), 1);
    result = lab->exportJob(800).render();
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "lens2.jpg"), "1066x800 Display P3\nLens Camera B\n");
    // Deleted behind the library's back: counted, drawn empty (the inner disc shows).
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    // An export with a missing photo still returns an image, but ok() is false; callers can't take
    // the presence of an image as success.
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(near(result.image->pixelAt(533, 400), {32, 32, 32, 255}, 3));
}

TEST_F(EffectDevicesTest, LeaningRowFullNarrowedAndSpaced) {
    host::testing::Harness h("phone-390");
    const double r = 0.5625;
    // `l` and `e` are the expected card width and height, and `d` is the gap above the band that
    // holds the cards, which is the same below it.
    struct Case { const char* name; gfx::Size canvas; double spacing; double l, e, d; };
    // Three cards that overlap by a quarter of a card cover 3 - 2 * 0.25 = 2.5 card widths. Inside
    // margins of 20 that leaves 350 / 2.5 = 140 per card, hence a height of 140 / 0.5625 = 248.9,
    // and 288.9 with the margins.
    const double autoHeight = 40 + 350 / 2.5 / r;
    const Case cases[] = {
        {"auto height: the row fills the width", {390, autoHeight}, 0.25, 140, 140 / r, 20},
        {"tall canvas: narrowed, band centred", {390, 600}, 0.25, 140, 140 / r, (600 - 140 / r) / 2},
        {"wide canvas: the height decides", {800, 300}, 0.25, 260 * r, 260, 20},
        {"spacing 0.9: the side cards almost hidden", {390, 300}, 0.9, 260 * r, 260, 20},
        {"spacing 0.2", {390, autoHeight}, 0.2, 350 / 2.6, 350 / 2.6 / r, (autoHeight - 350 / 2.6 / r) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable<vl::ThreeLeanView>(90, c.canvas);
        ASSERT_TRUE(lab);
        // editable() has already laid the cards out with the default spacing, so a second
        // setupViews() is needed before the new spacing shows in the frames.
        lab->setRatioSpacing(c.spacing);
        lab->setupViews();
        EXPECT_NEAR(lab->bodyFrame.y(), c.d, 1e-6);
        EXPECT_NEAR(lab->bodyFrame.height(), c.canvas.height - 2 * c.d, 1e-6);
        ASSERT_EQ(lab->boundsArray.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(lab->boundsArray[i].width(), c.l, 1e-6) << i;
            EXPECT_NEAR(lab->boundsArray[i].height(), c.e, 1e-6) << i;
            EXPECT_NEAR(lab->itemViewArray[i]->frame().width(), c.l, 1e-6) << i;   // no device: the whole card
        }
        const double W = c.canvas.width;
        // Neighbouring centres are one card width less the overlap apart. With 140-point cards and
        // spacing 0.25 that is 105, so the centres are 90, 195 and 300 and the row runs from 20 to
        // 370.
        EXPECT_NEAR(lab->centerArray[0].x, W / 2 - c.l * (1 - c.spacing), 1e-6);
        EXPECT_NEAR(lab->centerArray[1].x, W / 2, 1e-6);
        EXPECT_NEAR(lab->centerArray[2].x, W / 2 + c.l * (1 - c.spacing), 1e-6);
        // The side cards hang a fifth of a card lower than the middle one: for a height of 248.9
        // their centre is at 174.2 against 124.4.
        EXPECT_NEAR(lab->centerArray[0].y, 0.7 * c.e, 1e-6);
        EXPECT_NEAR(lab->centerArray[1].y, c.e / 2, 1e-6);
        EXPECT_EQ(lab->nodeArray[0]->transformAngle, -10);
        EXPECT_EQ(lab->nodeArray[2]->transformAngle, 10);
        // The middle card is in front.
        EXPECT_EQ(lab->bodyView->subviews().back(), lab->containerViewArray[1]);
    }
    // The set-up: Auto from the row; a chosen ratio from the canvas ratio.
    auto lab = editable<vl::ThreeLeanView>(90, {390, 300});
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, autoHeight, 1e-9);
    // With only 200 of height the cards are 160 high and 90 wide, so the row takes 225 and the
    // canvas 265 with its margins.
    const gfx::Size capped = lab->canvasSizeForWidth(390, 200);
    EXPECT_EQ(capped.height, 200);
    EXPECT_NEAR(capped.width, 40 + r * 160 * 2.5, 1e-9);
    // The ratio's text and its number are separate fields and have to be changed together. Once a
    // ratio is chosen the row no longer decides the height.
    lab->editSettings([](vl::LabSettings& s) {
        s.canvasRatioString = "1:1";
        s.canvasRatio = 1;
    });
    EXPECT_EQ(lab->canvasSizeForWidth(390, 1000), gfx::Size(390, 390));
    // The spacing panel's hooks reach ratioSpacing.
    auto setup = vl::LabSetupRegistry::shared().setupFor(90);
    ASSERT_TRUE(setup && setup->hooks.panel.ratioSpacing && setup->hooks.panel.setRatioSpacing);
    // The hook is handed the view as its base type, and reading the value back through the other
    // hook shows that both reach the same setting.
    setup->hooks.panel.setRatioSpacing(*lab, 0.4);
    EXPECT_DOUBLE_EQ(setup->hooks.panel.ratioSpacing(*lab), 0.4);
}

TEST_F(EffectDevicesTest, LeaningDeviceSetAndCleared) {
    host::testing::Harness h("phone-390");
    // Not every catalogue phone need have a frame picture, and phoneImageRef is checked right
    // after the layout, so the model has to be one whose frame is known to load.
    auto model = phoneWithFrame();
    ASSERT_TRUE(model);
    auto lab = editable<vl::ThreeLeanView>(90, {390, 300});
    lab->setDevice(model);
    lab->setupViews();
    EXPECT_TRUE(lab->phoneImageRef);
    const gfx::Rect card = lab->boundsArray[0];
    // With a device set, the whole card takes the device's outline, and the photo only the screen
    // inside it. contentRect() is in fractions of the card, so it is multiplied by the card's size
    // below.
    EXPECT_NEAR(card.width() / card.height(), model->deviceRatio(), 1e-6);
    const gfx::Rect c = model->contentRect();
    const gfx::Rect screen = lab->itemViewArray[0]->frame();
    EXPECT_NEAR(screen.x(), c.x() * card.width(), 1e-6);
    EXPECT_NEAR(screen.height(), c.height() * card.height(), 1e-6);
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, model->contentRatio());
    // Clearing the device has to undo everything it changed: the frame picture, the card shape,
    // the photo corner and the target ratio of each node. A ratio left behind would crop the next
    // photo for a screen that is gone.
    lab->setDevice(nullptr);
    lab->setupViews();
    EXPECT_FALSE(lab->phoneImageRef);
    EXPECT_NEAR(lab->boundsArray[0].width() / lab->boundsArray[0].height(), 0.5625, 1e-9);
    EXPECT_EQ(lab->itemViewArray[0]->itemCorner(), 10);
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, 0.5625);
}

TEST_F(EffectDevicesTest, LeaningExportMiddleOnTopExactSizeAndMissingPhotos) {
    const double autoHeight = 40 + 350 / 2.5 / 0.5625;
    for (const char* device : {"phone-390", "phone-375"}) {
        SCOPED_TRACE(device);
        host::testing::Harness h(device);
        auto lab = editable<vl::ThreeLeanView>(90, {390, autoHeight});
        ASSERT_TRUE(lab);
        const gfx::RGBA8 colours[] = {kRed, kGreen, kBlue};
        // A 450 by 800 picture already has the ratio 0.5625, so it fills its card without
        // cropping.
        for (std::size_t i = 0; i < 3; ++i) lab->nodeArray[i]->setupWithPhoto(solidPicture(450, 800, colours[i]), 0.5625);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(1170);
        // The requested length is the height here. 390 / 288.89 is 1.35, and 1.35 * 1170 = 1579.5,
        // which is cut to 1579 rather than rounded up.
        const gfx::Size expected{std::trunc(390 / autoHeight * 1170), 1170};
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        writePNG(result.image, std::string("lean_") + device + ".png");
        const double f = 1170 / autoHeight;   // pixels per point
        const double l = 140, e = l / 0.5625, top = 20;
        // Takes x in canvas points and y measured from the top of the band, then scales both to
        // pixels, 4.05 per point at this size.
        const auto px = [&](double x, double y) { return result.image->pixelAt(int(x * f), int((top + y) * f)); };
        EXPECT_TRUE(near(px(195, 0.3 * e), kGreen, 8));                 // the middle card
        // The middle card spans x 125 to 265 and the left one, before it leans, 20 to 160. At x =
        // 136 both cover the spot, so green there proves that the middle card is drawn last.
        EXPECT_TRUE(near(px(195 - 0.42 * l, 0.45 * e), kGreen, 8));     // over the left card's edge
        EXPECT_TRUE(near(px(195 + 0.42 * l, 0.45 * e), kGreen, 8));
        // At x = 62 only the left card is present, because the middle one begins at 125; the
        // sample on the right mirrors it.
        EXPECT_TRUE(near(px(195 - 0.95 * l, 0.55 * e), kRed, 10));      // the left card alone
        EXPECT_TRUE(near(px(195 + 0.95 * l, 0.55 * e), kBlue, 10));
        EXPECT_TRUE(near(px(195, e - 1), kWhite, 6));                   // faded out at the foot
        EXPECT_TRUE(near(px(195, -10), kWhite, 3));                      // above the band
    }
    // A library photo deleted behind the library's back is counted.
    host::testing::Harness h("phone-390");
    writePhoto("gone.jpg", solidPicture(450, 800, kRed), "2024:05:06 08:00:00", "Lean Camera");
    openLibrary();
    auto lab = editable<vl::ThreeLeanView>(90, {390, autoHeight});
    lab->nodeArray[1]->setupWithPhoto(assetNamed("gone.jpg"), 0.5625);
    fs::rename(root / "gone.jpg", tmp / "gone.jpg");
    // The two slots that never had a photo are not counted; only a photo that was chosen and can't
    // be read is.
    EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 1);
}

TEST_F(EffectDevicesTest, LeaningSavedFileFollowsTheSameDayRule) {
    host::testing::Harness h("phone-390");
    const auto blank = solidPicture(450, 800, kGreen);
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Lean Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 18:00:00", "Lean Camera B");
    // Photo c has the next calendar date but was taken 21 hours after a, and it is still accepted
    // as the same day. The late photo is 69 hours after a and is not.
    writePhoto("c.jpg", blank, "2024:05:07 05:00:00", "Lean Camera C");
    writePhoto("late.jpg", blank, "2024:05:09 05:00:00", "Lean Camera L");
    openLibrary();
    auto lab = editable<vl::ThreeLeanView>(90, {390, 300});
    const char* names[] = {"a.jpg", "b.jpg", "c.jpg"};
    for (std::size_t i = 0; i < 3; ++i) lab->nodeArray[i]->setupWithPhoto(assetNamed(names[i]), 0.5625);
    vl::LabExportResult result = lab->exportJob(600).render();
    // When the photos belong together the export takes the model of the one in the first slot.
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "lean1.jpg"), "780x600 Display P3\nLean Camera A\n");
    lab->nodeArray[2]->setupWithPhoto(assetNamed("late.jpg"), 0.5625);
    result = lab->exportJob(600).render();
    // One photo outside the day is enough to drop the model altogether; the size and the colour
    // profile stay.
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "lean2.jpg"), "780x600 Display P3\n");
}

TEST_F(EffectDevicesTest, PhoneStandsOnTheTabletsRightEdge) {
    host::testing::Harness h("phone-390");
    auto& devices = vl::DeviceManager::sharedInstance();
    ASSERT_TRUE(devices.iPadPro());
    ASSERT_GT(devices.iPhoneArray().size(), 2u);
    // `narrowed` tells which limit decides the size: the canvas height less 80, or the canvas
    // width less 80.
    struct Case { const char* name; gfx::Size canvas; bool narrowed; };
    const Case cases[] = {{"full height", {800, 300}, false}, {"too narrow: shrunk, centred", {390, 400}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable<vl::PhonePadLabView>(87, c.canvas);
        ASSERT_TRUE(lab && lab->pad && lab->phone);
        EXPECT_TRUE(lab->pad->landscape);
        ASSERT_EQ(lab->frameArray.size(), 2u);
        const gfx::Rect tablet = lab->frameArray[0], phone = lab->frameArray[1];
        const double q = lab->pad->deviceRatio(), p = lab->phone->deviceRatio();
        EXPECT_NEAR(tablet.width() / tablet.height(), q, 1e-9);
        EXPECT_NEAR(phone.height(), 0.75 * tablet.height(), 1e-9);
        EXPECT_NEAR(phone.width(), p * phone.height(), 1e-9);
        EXPECT_NEAR(phone.maxY(), tablet.maxY(), 1e-9);      // bottoms aligned
        EXPECT_NEAR(phone.midX(), tablet.maxX(), 1e-9);      // on the tablet's right edge
        EXPECT_NEAR(tablet.midY(), c.canvas.height / 2, 1e-9);
        // The pair reaches from the tablet's left edge to the phone's right edge, so equal gaps on
        // both sides mean that the left gap equals the width less phone.maxX().
        EXPECT_NEAR(tablet.x(), c.canvas.width - phone.maxX(), 1e-9);   // the pair centred
        // The width limit counts the whole phone, although half of it stands in front of the
        // tablet. On the 390-point canvas the two widths add up to 310, and the visible pair is
        // narrower than that by half a phone.
        if (c.narrowed)
            EXPECT_NEAR(tablet.width() + phone.width(), c.canvas.width - 80, 1e-9);
        else
            EXPECT_NEAR(tablet.height(), c.canvas.height - 80, 1e-9);
        // Each photo fills its device's screen.
        const gfx::Rect screen = lab->itemViewArray[0]->frame(), content = lab->pad->contentRect();
        EXPECT_NEAR(screen.width(), content.width() * tablet.width(), 1e-9);
        // The corner is a whole number, so the fraction of the phone's height is cut and not
        // rounded.
        EXPECT_EQ(lab->itemViewArray[1]->itemCorner(), std::int64_t(0.035 * phone.height()));
        EXPECT_DOUBLE_EQ(lab->nodeArray[0]->targetRatio, lab->pad->contentRatio());
        EXPECT_DOUBLE_EQ(lab->nodeArray[1]->targetRatio, lab->phone->contentRatio());
    }
    // The catalogue's models are never changed: the template turns a copy.
    EXPECT_FALSE(devices.iPadPro()->landscape);
    // The set-up: the pair's own height, or the chosen ratio.
    auto lab = editable<vl::PhonePadLabView>(87, {390, 300});
    const double q = lab->pad->deviceRatio(), p = lab->phone->deviceRatio();
    // For a tablet w wide, the height is w / q and the phone's width 0.75 * p * w / q. Setting the
    // two widths equal to 390 - 80 = 310 gives w, dividing by q gives the tablet's height, and the
    // margins add 80.
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, 80 + 310 / (0.75 * p / q + 1) / q, 1e-9);
    EXPECT_EQ(lab->canvasSizeForWidth(390, 100).height, 100);
}

TEST_F(EffectDevicesTest, PhonePadFramesArriveOnTheMainQueueAndALateLoadIsDropped) {
    host::testing::Harness h("phone-390");
    auto lab = editable<vl::PhonePadLabView>(87, {400, 300});
    ASSERT_TRUE(lab);
    // The frames are delivered through the main queue, which hasn't run yet at this point, so both
    // loads can be made to overlap.
    EXPECT_TRUE(lab->devicesPending());
    // Loaded again without a tablet before the first load lands: only the second one counts.
    lab->pad = nullptr;
    lab->loadDevices();
    // Running the queue delivers the results of both loads. The first one was started with a
    // tablet, so a tablet frame showing up now would mean that the stale result had been accepted.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_FALSE(lab->devicesPending());
    EXPECT_FALSE(lab->padImageRef);
    EXPECT_TRUE(lab->phoneImageRef);
    // A fresh one shows both frames, and an export made before they arrive draws them too.
    auto fresh = editable<vl::PhonePadLabView>(87, {400, 300});
    ASSERT_TRUE(fresh->devicesPending());
    // Nothing has run the main queue since this view was made, so the export has to get the frames
    // by itself.
    vl::LabExportResult early = fresh->exportJob(600).render();
    ASSERT_TRUE(early.image);
    const gfx::Rect tablet = fresh->frameArray[0];
    // contentRect().x() is the share of the tablet's width left of the screen, and half of it is
    // the middle of the left bezel. The export has two pixels per canvas point.
    const double bezel = fresh->pad->contentRect().x() * tablet.width() / 2, f = 600 / 300.0;
    const gfx::RGBA8 p = early.image->pixelAt(int((tablet.x() + bezel) * f), int(tablet.midY() * f));
    // White would add up to 765. A sum under 600 shows that something darker than the canvas, the
    // frame, was drawn there.
    EXPECT_LT(int(p.r) + p.g + p.b, 3 * 200) << "the tablet's frame";
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(fresh->padImageRef);
    EXPECT_TRUE(fresh->phoneImageRef);
}

TEST_F(EffectDevicesTest, PhonePadExportKeepsTheCanvasProportions) {
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    const Case cases[] = {
        {"phone-390", {400, 300}, 900, {1200, 900}},    // 4:3 keeps the published size
        {"phone-375", {400, 300}, 900.9, {1200, 900}},
        {"phone-390", {600, 300}, 900, {1800, 900}},    // wider: nothing cut off
        {"phone-390", {390, 400}, 800, {780, 800}},     // narrower: no extra background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.canvas.width));
        host::testing::Harness h(c.device);
        auto lab = editable<vl::PhonePadLabView>(87, c.canvas);
        // Lets the device frames arrive first, so that a late delivery can't change the view
        // between the layout and the pixel checks.
        ASSERT_TRUE(h.runUntilIdle(10));
        lab->nodeArray[0]->setupWithPhoto(solidPicture(800, 600, kBlue), lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(solidPicture(400, 800, kRed), lab->nodeArray[1]->targetRatio);
        // Without a shadow the canvas beside the devices keeps its plain white, which the last
        // check relies on.
        lab->editSettings([](vl::LabSettings& s) { s.shadowRadius = 0; });
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), c.expected);
        writePNG(result.image, "phone_pad_" + std::string(c.device) + "_" + std::to_string(int(c.canvas.width)) + ".png");
        const double f = c.expected.height / c.canvas.height;
        const auto screenCentre = [&](std::size_t i) {
            // An item's frame is relative to its device, so the device's origin is added before
            // scaling to pixels.
            const gfx::Rect fr = lab->frameArray[i], sc = lab->itemViewArray[i]->frame();
            return result.image->pixelAt(int((fr.x() + sc.midX()) * f), int((fr.y() + sc.midY()) * f));
        };
        EXPECT_TRUE(near(screenCentre(1), kRed, 8));
        // Left of the phone the tablet's screen shows.
        const gfx::Rect tablet = lab->frameArray[0], screen = lab->itemViewArray[0]->frame();
        // Ten points in from the left of the tablet's screen and halfway down, far enough from the
        // phone at the right edge to see only the tablet's photo.
        EXPECT_TRUE(near(result.image->pixelAt(int((tablet.x() + screen.x() + 10) * f), int((tablet.y() + screen.midY()) * f)),
                         kBlue, 8));
        // The canvas beside the pair is white, right to the export's edge.
        EXPECT_TRUE(near(result.image->pixelAt(int(c.expected.width) - 2, 2), kWhite, 3));
    }
}

}  // namespace
