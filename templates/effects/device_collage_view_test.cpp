// The device collage (49): the six phones and four watches, the three placement tables, selection
// and dimming, and exports measured by their pixels.
#include <gtest/gtest.h>

#include <numbers>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/device_collage_view.h"
#include "templates/effects/effects.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::DeviceCollageView;

// A picture of one colour looks the same however it is cropped, scaled or turned, so a test can
// tell from a single sampled pixel which device's photo was drawn there.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Leaves the picture in the test output folder to be looked at. A failed write is recorded as a
// test failure, but the calling test carries on.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

class DeviceCollageTest : public photos::testing::LibraryFixture {
protected:
    // The base fixture is set up first. The effects are registered here because the tests fetch
    // type 49 from the registries instead of constructing the view themselves.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Makes an editable collage laid out for a canvas of the given size. If the registry yields no
    // DeviceCollageView, the failure is recorded and null comes back, so callers check the result
    // with ASSERT_TRUE before using it.
    static std::shared_ptr<DeviceCollageView> editable(gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<DeviceCollageView>(vl::LabRegistry::shared().makeEditable(49));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        // The ratio and the frame are both set before setupViews, because the ratio picks the
        // placement table and the frame's size turns the table's fractions into points. For 1000
        // by 400 the ratio is 2.5.
        lab->editSettings([&](vl::LabSettings& s) { s.canvasRatio = size.width / size.height; });
        lab->setFrame({gfx::Point{}, size});
        // The lab already has its ten nodes and views when the registry hands it out, so this lays
        // it out again. The checks for exactly ten frames and angles further down would fail if a
        // second run added to the arrays.
        lab->setupViews();
        return lab;
    }
};

TEST_F(DeviceCollageTest, SixPhonesAndFourWatchesInEveryMode) {
    host::testing::Harness h("phone-390");
    const auto phones = vl::DeviceManager::sharedInstance().deviceArrayWithMid(1010);
    // The loop below reads phones[0] to phones[5], so a shorter catalogue list has to end the test
    // here.
    ASSERT_GE(phones.size(), 6u);
    auto thumb = std::dynamic_pointer_cast<DeviceCollageView>(vl::LabRegistry::shared().makeThumb(49));
    auto live = std::dynamic_pointer_cast<DeviceCollageView>(vl::LabRegistry::shared().makeEditable(49));
    ASSERT_TRUE(thumb && live);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(49));
    for (const auto& lab : {thumb, live}) {
        ASSERT_EQ(lab->nodeArray.size(), 10u);
        ASSERT_EQ(lab->deviceViewArray.size(), 10u);
        EXPECT_EQ(lab->settings().maxNodeCount, 10);
        EXPECT_EQ(lab->settings().canvasRatio, 2.5);
        EXPECT_EQ(lab->settings().itemRatioString, "Auto");
        for (std::size_t i = 0; i < 10; ++i) {
            // Slots stay empty in both modes, in their tint.
            EXPECT_TRUE(lab->nodeArray[i]->emptyNode()) << i;
            if (i < 6) {
                auto* phone = dynamic_cast<vl::PhoneItemView*>(lab->deviceViewArray[i].get());
                ASSERT_TRUE(phone) << i;
                // Phone i shows colour variant i, so the order of the views is also the order of
                // the colours.
                EXPECT_EQ(phone->device()->colorSelectedIndex, std::int64_t(i));
                EXPECT_TRUE(phone->phoneImageRef) << "frame picture of colour " << i;
                EXPECT_NEAR(lab->nodeArray[i]->targetRatio, phones[i]->contentRatio(), 1e-12);
            } else {
                ASSERT_TRUE(dynamic_cast<vl::WatchItemView*>(lab->deviceViewArray[i].get())) << i;
                // The photo slot of a watch is 23 to 28, about 0.821. This is the ratio of the
                // face's photo, not of the whole watch view, which is about 0.855 (1 / 1.169).
                EXPECT_NEAR(lab->nodeArray[i]->targetRatio, 23.0 / 28.0, 1e-12);
            }
        }
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    // The catalogue's own models keep their colours.
    EXPECT_NE(dynamic_cast<vl::PhoneItemView*>(live->deviceViewArray[0].get())->device(),
              dynamic_cast<vl::PhoneItemView*>(thumb->deviceViewArray[0].get())->device());
}

TEST_F(DeviceCollageTest, PlacementTablesByCanvasRatio) {
    host::testing::Harness h("phone-390");
    struct Case { gfx::Size canvas; double W; DeviceCollageView::Placement first, lastWatch; };
    // The expected values are float literals widened to double, as exact as the comparison needs:
    // 0.3f differs from 0.3 by about 1.2e-8, which over 400 points is about 5e-6 and far outside
    // the tolerance of 1e-9. Ratios 2.5 and 2 share a table, while 1.5 and 1 have their own. The
    // shorter side is 400 throughout, giving W of about 120, 120, 112 and 88.
    const Case cases[] = {
        {{1000, 400}, double(0.3f) * 400, {double(0.07f), double(0.40f), -45}, {double(0.80f), double(0.20f), 45}},
        {{800, 400}, double(0.3f) * 400, {double(0.07f), double(0.40f), -45}, {double(0.80f), double(0.20f), 45}},
        {{600, 400}, double(0.28f) * 400, {double(-0.05f), double(0.45f), -45}, {double(0.772f), double(0.12f), 45}},
        {{400, 400}, double(0.22f) * 400, {double(0.25f), double(-0.05f), -45}, {double(0.64f), double(0.88f), -45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas.width);
        auto lab = editable(c.canvas);
        ASSERT_TRUE(lab);
        ASSERT_EQ(lab->frameArray.size(), 10u);
        ASSERT_EQ(lab->rotateAngleArray.size(), 10u);
        const auto& phone = lab->deviceViewArray[0];
        // The bounds are the size before the tilt, so the width can be compared with W directly.
        // The tilt leaves the centre where it is, so the centre is compared with the table's
        // fractions: about (70, 160) on the 1000 by 400 canvas, and x = -30, beyond the left edge,
        // on the 600 by 400 one.
        EXPECT_NEAR(phone->bounds().width(), c.W, 1e-9);
        EXPECT_NEAR(phone->center().x, c.first.fx * c.canvas.width, 1e-9);
        EXPECT_NEAR(phone->center().y, c.first.fy * c.canvas.height, 1e-9);
        EXPECT_EQ(lab->rotateAngleArray[0], c.first.angle);
        const auto& watch = lab->deviceViewArray[9];
        // A watch is three quarters as wide as a phone: with W = 120 it is 90 wide and about 105.2
        // high.
        EXPECT_NEAR(watch->bounds().width(), 0.75 * c.W, 1e-9);
        EXPECT_NEAR(watch->bounds().height(), 0.75 * c.W * 1.1691304341606472, 1e-9);
        EXPECT_NEAR(watch->center().x, c.lastWatch.fx * c.canvas.width, 1e-9);
        EXPECT_EQ(lab->rotateAngleArray[9], c.lastWatch.angle);
        // The recorded frame is the tilted view's bounding box.
        const double side = (phone->bounds().width() + phone->bounds().height()) / std::sqrt(2.0);
        // At 45 degrees sine and cosine are both 1/√2, so the bounding box is a square with side
        // (width + height) / √2. A watch of 90 by 105.2 would give about 138.
        EXPECT_NEAR(lab->frameArray[0].width(), side, 1e-6);
    }
}

TEST_F(DeviceCollageTest, TapSelectsReTapEndsAndOthersDim) {
    host::testing::Harness h("phone-390");
    auto lab = editable({1000, 400});
    ASSERT_TRUE(lab);
    std::vector<vl::LabNodePtr> reported;
    // The block stores the nodes it is given, so the test can check both how often a selection is
    // reported and for which slot.
    lab->selectBlock = [&](const vl::LabNodePtr& n) { reported.push_back(n); };
    auto* watch = dynamic_cast<vl::WatchItemView*>(lab->deviceViewArray[7].get());
    ASSERT_TRUE(watch && watch->tapBlock);
    // The tap block is called directly with the view as its argument, so no touch has to be
    // simulated. View 7 is the second watch, which shows that the index counts on from the phones.
    watch->tapBlock(watch);
    EXPECT_EQ(lab->editingIndex(), 7);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(lab->deviceViewArray[i]->alpha(), i == 7 ? 1 : 0.3) << i;
    // Tapping the device being edited ends the editing: the index returns to -1 and full opacity
    // comes back everywhere. This tap is reported through selectBlock too, hence two reports.
    watch->tapBlock(watch);
    EXPECT_EQ(lab->editingIndex(), -1);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(lab->deviceViewArray[i]->alpha(), 1) << i;
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], lab->nodeArray[7]);
    // reloadDataAtIndex -1 binds all ten slots.
    lab->nodeArray[3] = vl::LabNode::make();
    lab->reloadDataAtIndex(-1);
    EXPECT_EQ(dynamic_cast<vl::PhoneItemView*>(lab->deviceViewArray[3].get())->node, lab->nodeArray[3]);
}

TEST_F(DeviceCollageTest, ExportScalesEveryDeviceIntoPlace) {
    // Ten different colours, one for each slot, so that a photo drawn in another device's place is
    // noticed.
    const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 80, 255}, {40, 60, 210, 255}, {230, 200, 30, 255},
                                  {200, 40, 200, 255}, {30, 200, 200, 255}, {120, 60, 20, 255}, {250, 120, 20, 255},
                                  {90, 90, 240, 255}, {20, 120, 60, 255}};
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    // The export's size is cut down to whole pixels: 4032 * 400 / 1000 = 1612.8 gives 1612, and a
    // width of 1500.5 gives 1500 by 1000 (from 1000.33).
    const Case cases[] = {{"phone-390", {1000, 400}, 4032, {4032, 1612}}, {"phone-375", {600, 400}, 1500.5, {1500, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        host::testing::Harness h(c.device);
        auto lab = editable(c.canvas);
        ASSERT_TRUE(lab);
        for (std::size_t i = 0; i < 10; ++i) lab->nodeArray[i]->setupWithPhoto(solidPicture(600, 900, colours[i]), lab->nodeArray[i]->targetRatio);
        // The nodes have just received their photos; this binds the views to them before the job
        // is made.
        lab->reloadDataAtIndex(-1);
        // The job knows its size before anything is rendered, so the size is checked on the job
        // and again on the finished picture.
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        vl::LabExportResult first = job.render();
        ASSERT_TRUE(first.image);
        EXPECT_EQ(first.image->pixelSize(), c.expected);
        EXPECT_EQ(first.missingPhotoCount, 0);
        writePNG(first.image, std::string("device_collage_") + c.device + ".png");
        // Each device's photo shows at the middle of its rectangle, scaled by the export's factor.
        const double k = c.width / c.canvas.width;
        for (std::size_t i = 0; i < 10; ++i) {
            const gfx::Rect r = lab->frameArray[i];
            const double x = k * (r.x() + r.width() / 2), y = k * (r.y() + r.height() / 2);
            // Some devices have their middle outside the canvas, where there is no pixel to read.
            // On the 600 by 400 canvas the first phone's middle lies at x = -30, about -75 in the
            // export.
            if (x < 0 || y < 0 || x >= c.expected.width || y >= c.expected.height) continue;
            EXPECT_TRUE(near(first.image->pixelAt(int(x), int(y)), colours[i], 12)) << i;
        }
        // A second export draws the same picture.
        vl::LabExportResult second = lab->exportJob(c.width).render();
        ASSERT_TRUE(second.image);
        int differ = 0;
        // Reading every 13th pixel both ways keeps the comparison quick: 311 by 124 samples for
        // the larger picture. Differences are counted, so a mismatch gives one failure instead of
        // thousands.
        for (int y = 0; y < int(c.expected.height); y += 13)
            for (int x = 0; x < int(c.expected.width); x += 13) differ += !(first.image->pixelAt(x, y) == second.image->pixelAt(x, y));
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(DeviceCollageTest, TurnedDevicesShowTheirPhotosUprightAsTheCanvasTurnsThem) {
    // Red above, blue below: the photo's top must lie toward the top of its turned device, in
    // the whole picture and in the one encoded in strips alike.
    auto b = gfx::Bitmap::create(600, 900, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 600; ++x) b->setPixel(x, y, y < 450 ? gfx::RGBA8{220, 40, 40, 255} : gfx::RGBA8{40, 60, 210, 255});
    const gfx::ImagePtr halves = gfx::Image::make(b);
    host::testing::Harness h("phone-390");
    auto lab = editable({1000, 400});
    ASSERT_TRUE(lab);
    for (std::size_t i = 0; i < 10; ++i) lab->nodeArray[i]->setupWithPhoto(halves, lab->nodeArray[i]->targetRatio);
    lab->reloadDataAtIndex(-1);
    const vl::LabExportResult whole = lab->exportJob(2000).render();
    // The same export again, this time through the path that encodes strips. Decoding it below
    // lets both results go through the same checks.
    const vl::LabExportJPEG strips = lab->exportJob(2000).renderJPEG(0.95);
    ASSERT_TRUE(whole.image);
    ASSERT_FALSE(strips.bytes.empty()) << strips.error;
    gfx::DecodeResult decoded = gfx::decodeImage(strips.bytes);
    ASSERT_TRUE(decoded);
    const double k = 2000.0 / 1000;
    int checked = 0;
    for (const gfx::ImagePtr& picture : {whole.image, decoded->image}) {
        const gfx::Size size = picture->pixelSize();
        for (std::size_t i = 0; i < 10; ++i) {
            SCOPED_TRACE("device " + std::to_string(i));
            const gfx::Rect r = lab->frameArray[i];
            const double theta = double(lab->rotateAngleArray[i]) * std::numbers::pi / 180;
            // The device's up in the picture (y down, a positive angle clockwise).
            const double ux = std::sin(theta), uy = -std::cos(theta), d = 0.2 * k * r.width();
            const double cx = k * r.midX(), cy = k * r.midY();
            // Reads the pixel s steps from the middle along the device's own length: 1 lies in the
            // upper, red half and -1 in the lower, blue half.
            const auto at = [&](double s) { return picture->pixelAt(int(cx + s * d * ux), int(cy + s * d * uy)); };
            // Both samples must lie inside the picture. Keeping d free on all four sides
            // guarantees that for either tilt.
            if (cx - d < 0 || cy - d < 0 || cx + d >= size.width || cy + d >= size.height) continue;
            EXPECT_TRUE(near(at(1), {220, 40, 40, 255}, 16));
            EXPECT_TRUE(near(at(-1), {40, 60, 210, 255}, 16));
            ++checked;
        }
        // A device whose middle lies beyond the canvas (the third phone runs off the top) shows
        // the half of its photo that its screen brings into the canvas, along its length from the
        // middle, where no device drawn later covers it.
        int offCanvas = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            const gfx::Rect r = lab->frameArray[i];
            const double cx = k * r.midX(), cy = k * r.midY();
            if (cx >= 0 && cy >= 0 && cx < size.width && cy < size.height) continue;
            const double theta = double(lab->rotateAngleArray[i]) * std::numbers::pi / 180;
            // The distance is taken from the untilted height, not from the box: 60 percent of the
            // way from the middle to the device's end, in export pixels.
            const double reach = 0.6 * k * lab->deviceViewArray[i]->bounds().height() / 2;
            // Tries the point toward the device's top first, then the one toward its bottom, and
            // stops after the first that can be checked.
            for (const double up : {1.0, -1.0}) {
                const double x = cx + up * reach * std::sin(theta), y = cy - up * reach * std::cos(theta);
                if (x < 2 || y < 2 || x >= size.width - 2 || y >= size.height - 2) continue;
                bool covered = false;
                // Devices are drawn in index order, so only later ones can cover this point. Their
                // whole bounding boxes count as covered, which is more than the tilted devices
                // fill, so a visible point may be passed over but a covered one is not tested.
                for (std::size_t j = i + 1; j < 10; ++j) {
                    const gfx::Rect f = lab->frameArray[j];
                    covered = covered || (x >= k * f.minX() && x < k * f.maxX() && y >= k * f.minY() && y < k * f.maxY());
                }
                if (covered) continue;
                const gfx::RGBA8 expected = up > 0 ? gfx::RGBA8{220, 40, 40, 255} : gfx::RGBA8{40, 60, 210, 255};
                EXPECT_TRUE(near(picture->pixelAt(int(x), int(y)), expected, 16)) << "device " << i << " off the canvas";
                ++offCanvas;
                break;
            }
        }
        // Asked of each of the two pictures, so this part cannot pass by finding nothing to check.
        EXPECT_GE(offCanvas, 1);
    }
    // This count runs over both pictures together, unlike offCanvas, which starts again for each.
    EXPECT_GE(checked, 8);
}

TEST_F(DeviceCollageTest, DevicePhotosDrawnInRunsOfRowsComeOutAsTheirWholeParts) {
    // Library photos with fine stripes down their rows, so that a run of a phone's or a watch's
    // photo that met its neighbour a row off, or filtered its edge, would show along every seam
    // (and a watch's face, drawn around its runs, at its rounded corners): the exports with runs of
    // a few rows, of many and with each photo's whole part at once are the same file.
    for (int i = 0; i < 10; ++i) {
        auto b = gfx::Bitmap::create(1200, 900, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
        // Red is a wave that repeats about every 10.5 rows, green climbs by 2 a row and drops from
        // 218 to 40 every 90 rows, and blue moves by 5 a row modulo 256. Neighbouring rows
        // therefore differ, and i shifts the red and blue patterns from photo to photo.
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x)
                b->setPixel(x, y, {std::uint8_t(128 + 100 * std::sin((3 * y + x + 40 * i) / 5.0)), std::uint8_t(40 + 2 * (y % 90)),
                                   std::uint8_t((7 * x + 5 * y + i) % 256), 255});
        ASSERT_TRUE(gfx::writeImageFile((root / ("s" + std::to_string(i) + ".jpg")).string(), *gfx::Image::make(b),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    }
    // The files are written before the library is opened, and the nodes then take library assets,
    // not pictures in memory, because the run length concerns photos streamed from the library.
    openLibrary();
    host::testing::Harness h("phone-390");
    auto lab = editable({1000, 400});
    ASSERT_TRUE(lab);
    for (std::size_t i = 0; i < 10; ++i)
        lab->nodeArray[i]->setupWithPhoto(assetNamed("s" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
    // The run length is static and so shared by all collages in the process. The value found here
    // is put back after the loop.
    const int runRows = DeviceCollageView::photoRunRows;
    std::vector<std::vector<std::uint8_t>> files;
    // The first pass, 0, draws the whole parts and is the reference for the other two. Runs of 7
    // rows put many seams in a photo; 64 is the header's default.
    for (const int rows : {0, 7, 64}) {
        SCOPED_TRACE(rows);
        DeviceCollageView::photoRunRows = rows;
        const vl::LabExportJPEG exported = lab->exportJob(2000).renderJPEG(0.95);
        ASSERT_FALSE(exported.bytes.empty()) << exported.error;
        EXPECT_EQ(exported.missingPhotoCount, 0);
        files.push_back(exported.bytes);
    }
    DeviceCollageView::photoRunRows = runRows;
    // Comparing the encoded files byte for byte is stricter than sampling pixels. Using == inside
    // EXPECT_TRUE also keeps a failure from printing the contents of the files.
    EXPECT_TRUE(files[1] == files[0]);
    EXPECT_TRUE(files[2] == files[0]);
}

TEST_F(DeviceCollageTest, MissingPhotoIsCountedAndSameDayRuleDecidesTheMetadata) {
    host::testing::Harness h("phone-390");
    for (int i = 0; i < 10; ++i) {
        base::Value::Dictionary exif, tiff;
        // The photos share one day and differ in the hour, two to each hour: i / 2 runs from 0 to
        // 4, so one digit after the "0" is enough. The camera model tells the photos apart.
        exif["DateTimeOriginal"] = "2024:05:06 0" + std::to_string(i / 2) + ":00:00";
        tiff["Model"] = "Collage Camera " + std::to_string(i);
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(),
                                        *solidPicture(300, 400, {200, 40, 40, 255}), gfx::ImageFileType::JPEG, 0.9, &props));
    }
    openLibrary();
    auto lab = editable({1000, 400});
    ASSERT_TRUE(lab);
    for (std::size_t i = 0; i < 10; ++i)
        lab->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
    vl::LabExportResult result = lab->exportJob(1000).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // toJSON is called through the optional on the next line, so an empty one has to stop the test
    // here.
    ASSERT_TRUE(result.imageInfo.has_value());
    // Photos 0 and 1 share the earliest time; the metadata kept is that of photo 0.
    EXPECT_NE(result.imageInfo->toJSON().find("Collage Camera 0"), std::string::npos);
    // The file is moved away only after the nodes have their assets, so slot 4 still refers to a
    // photo that can no longer be read. The next export counts it as missing.
    fs::rename(root / "p4.jpg", tmp / "p4.jpg");
    result = lab->exportJob(1000).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
}

TEST_F(DeviceCollageTest, WideDeviceCanvasSetUp) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(49);
    // Both the setup and its size function are checked, since the function is called below.
    ASSERT_TRUE(setup && setup->size);
    auto lab = std::dynamic_pointer_cast<DeviceCollageView>(vl::LabRegistry::shared().makeEditable(49));
    vl::LabSetupContext context{};
    context.labType = 49;
    context.minWidth = 390;
    context.viewWidth = 390;
    context.maxContainerHeight = 600;
    // The lab comes straight from the registry with its default ratio of 2.5, so a width of 390
    // gives a height of 390 / 2.5 = 156. That is well under the container's 600, so the height
    // limit does not come into play.
    const gfx::Size got = setup->size(*lab, context);
    EXPECT_NEAR(got.width, 390, 0.01);
    EXPECT_NEAR(got.height, 156, 0.01);
}

}  // namespace
