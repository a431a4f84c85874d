// The colour tubes (92): the strip for one, two and more photos, colours picked from the photos
// and written on the main queue, swatches and their bounds, the device, and the export.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/color_tube_lab_view.h"
#include "templates/effects/effects.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Every pixel has the same colour, so a test can sample anywhere on the photo and a colour pick
// has a single candidate. The bitmap is Display P3, like the tube colours the export test sets.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Vertical bands of the given colours.
gfx::ImagePtr bandedPicture(int w, int h, const std::vector<gfx::RGBA8>& colours) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    // Multiplying before the integer division gives even bands and keeps the index in range: at
    // width 300 with four colours, x 74 gives 0, x 75 gives 1 and x 299 gives 1196 / 300 = 3. An
    // empty colour list would index out of bounds.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, colours[std::size_t(x * int(colours.size()) / w)]);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{230, 40, 40, 255}, kGreen{40, 210, 80, 255}, kBlue{40, 60, 230, 255}, kYellow{240, 220, 30, 255};

// Shared set-up for the strip tests: each works on an editable lab of type 92 taken from the
// registry, as the app's own code would get it, rather than one constructed directly.
class ColorTubeTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // Picked colours are delivered on the main queue, so the test's thread takes the role of
        // the main thread before any lab exists.
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }
    // Builds a lab that is ready to inspect: nodes first, then the tubes, then the frame, then the
    // layout. An omitted size is empty and is replaced by the canvas for a 390-point width and at
    // most 600 points of height.
    static std::shared_ptr<vl::ColorTubeLabView> withPhotos(const std::vector<gfx::ImagePtr>& photos, gfx::Size size = {}) {
        auto lab = std::dynamic_pointer_cast<vl::ColorTubeLabView>(vl::LabRegistry::shared().makeEditable(92));
        EXPECT_TRUE(lab);
        for (const auto& photo : photos) {
            auto node = vl::LabNode::make();
            // The offset is the node's position (0, 1, 2 and so on), which separates nodes that
            // were given the same id when made in quick succession.
            node->nid += long(lab->nodeArray.size());
            node->setupWithPhoto(photo, lab->itemRatio());
            lab->nodeArray.push_back(node);
        }
        // This has to run before loading is switched off on the next line, because reloadData
        // builds no tubes without allowLoadImage.
        lab->reloadData();
        lab->allowLoadImage = false;
        // The canvas depends on the number of photos, so it can be asked for only once nodeArray
        // is filled.
        if (size.width <= 0) size = lab->canvasSizeForWidth(390, 600);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(ColorTubeTest, StripForOneTwoAndMorePhotos) {
    host::testing::Harness h("phone-390");
    struct Case { std::size_t photos; double height; };
    // One or two photos get tubes 195 wide, half of 390, hence a height of 260. From three on, 2.2
    // tubes fit the width: about 177.27 wide and 236.36 high. The ratio is written as a float
    // widened to double because a plain 2.2 would differ by about 5e-6, far beyond the 1e-9
    // tolerance.
    const Case cases[] = {{1, 195 / 0.75}, {2, 195 / 0.75}, {3, 390 / double(2.2f) / 0.75}, {9, 390 / double(2.2f) / 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        auto lab = withPhotos(std::vector<gfx::ImagePtr>(c.photos, solidPicture(300, 400, kRed)));
        const gfx::Size canvas = lab->canvasSizeForWidth(390, 600);
        EXPECT_NEAR(canvas.height, c.height, 1e-9);
        EXPECT_EQ(canvas.width, 390);
        ASSERT_EQ(lab->containerViewArray.size(), c.photos);
        const double cw = 0.75 * c.height;
        // The strip and the canvas differ: nine photos make a strip of about 1595 inside a canvas
        // that stays 390 wide, and a single photo fills only 195 of it.
        EXPECT_NEAR(lab->viewSize.width, cw * double(c.photos), 1e-9);   // the strip scrolls past three
        for (std::size_t i = 0; i < c.photos; ++i) {
            EXPECT_NEAR(lab->containerViewArray[i]->frame().x(), cw * double(i), 1e-9);
            const gfx::Rect card = lab->frameArray[i];
            EXPECT_NEAR(card.height(), 0.8 * c.height, 1e-9);
            EXPECT_NEAR(card.width(), 0.75 * 0.8 * c.height, 1e-9);
            // Card frames are relative to their own tube, so the expected middle is the same for
            // every index and does not grow with i.
            EXPECT_NEAR(card.midX(), cw / 2, 1e-9);
        }
        EXPECT_EQ(lab->settings().enableAdd, c.photos < 9);
    }
    // Capped by the height available: the width follows, at most the editor's.
    auto lab = withPhotos({solidPicture(300, 400, kRed), solidPicture(300, 400, kRed), solidPicture(300, 400, kRed)});
    // At a height of 100 each tube is 75 wide, so three need 225, which is below the 390 offered.
    EXPECT_EQ(lab->canvasSizeForWidth(390, 100), gfx::Size(225, 100));
}

TEST_F(ColorTubeTest, ColoursArePickedOffTheMainThreadAndSwatchesFollowThem) {
    host::testing::Harness h("phone-390");
    auto lab = withPhotos({bandedPicture(300, 400, {kRed, kGreen, kBlue, kYellow}), solidPicture(300, 400, kGreen),
                           solidPicture(300, 400, {10, 10, 10, 255})});
    lab->setFrame({0, 100, lab->bounds().width(), lab->bounds().height()});
    h.window()->addSubview(lab);
    // An index of -1 is out of range, which asks for the colours of every node.
    lab->loadColorAtIndex(-1);
    EXPECT_TRUE(lab->colorsPending());
    EXPECT_TRUE(lab->nodeArray[0]->tubeArray.empty());   // written on the main queue, later
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_FALSE(lab->colorsPending());
    EXPECT_EQ(lab->nodeArray[0]->tubeArray.size(), 4u);
    EXPECT_EQ(lab->nodeArray[1]->tubeArray.size(), 1u);
    // A dark photo has no bright colour: white and black.
    ASSERT_EQ(lab->nodeArray[2]->tubeArray.size(), 2u);
    // The white and black fallback still has to leave the tube with a chosen colour.
    EXPECT_TRUE(lab->nodeArray[2]->tubeColor.has_value());
    // Tap the first photo: four swatches along its tube's foot, each at most 80 points high.
    int reported = 0;
    lab->selectBlock = [&reported](const vl::LabNodePtr&) { ++reported; };
    lab->photoTapped(lab->itemViewArray[0].get());
    ASSERT_EQ(lab->colorButtonArray.size(), 4u);
    const double tubeWidth = lab->containerViewArray[0]->bounds().width();
    // Four swatches share the tube's width equally, so the last starts at three quarters of it:
    // about 132.95 in a tube 177.27 wide.
    EXPECT_NEAR(lab->colorButtonArray[3]->frame().x(), 3 * tubeWidth / 4, 1e-9);
    EXPECT_LE(lab->colorButtonArray[0]->frame().height(), 80);
    lab->colorAction(2);
    EXPECT_EQ(lab->nodeArray[0]->tubeColor, lab->nodeArray[0]->tubeArray[2]);
    // A swatch that no longer exists (the colours were picked again, fewer) is ignored.
    const auto chosen = lab->nodeArray[0]->tubeColor;
    // Shrinking the array leaves index 3 valid for the four swatches counted earlier but not for
    // the colours, so the bound has to come from tubeArray.
    lab->nodeArray[0]->tubeArray.resize(1);
    lab->colorAction(3);
    lab->colorAction(99);
    EXPECT_EQ(lab->nodeArray[0]->tubeColor, chosen);
    // One colour: no swatches; re-tap ends editing and removes them, still reporting.
    lab->photoTapped(lab->itemViewArray[1].get());
    EXPECT_TRUE(lab->colorButtonArray.empty());
    lab->photoTapped(lab->itemViewArray[1].get());
    EXPECT_EQ(lab->editingIndex(), -1);
    // Three taps were made, one on the first photo and two on the second; recolouring through a
    // swatch does not report.
    EXPECT_EQ(reported, 3);
    // A pick that lands after the photos were rebuilt is dropped.
    lab->nodeArray[1]->tubeArray.clear();
    lab->loadColorAtIndex(1);
    // Without this reloadData would not rebuild, and the pending pick would still be current. The
    // array was cleared beforehand, so finding it empty at the end shows that nothing was written.
    lab->allowLoadImage = true;
    lab->reloadData();
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(lab->nodeArray[1]->tubeArray.empty());
}

TEST_F(ColorTubeTest, DeviceSetAndCleared) {
    host::testing::Harness h("phone-390");
    vl::DeviceModelPtr model;
    // Takes the first model whose frame picture actually loads, using a throwaway node for each
    // try, since the checks below need a real picture.
    for (const auto& m : vl::DeviceManager::sharedInstance().iPhoneArray()) {
        vl::LabNode loader;
        loader.device = m;
        loader.loadPhoneImage();
        if (loader.phoneImageRef) { model = m; break; }
    }
    ASSERT_TRUE(model);
    auto lab = withPhotos({solidPicture(300, 400, kRed), solidPicture(300, 400, kBlue)});
    lab->setDevice(model);
    lab->setupViews();
    EXPECT_TRUE(lab->phoneImageRef);
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, model->contentRatio());
    const gfx::Rect card = lab->frameArray[0];
    // With a device the card takes the shape of the whole device, while the photo inside it covers
    // only the screen, given by contentRect as fractions of the card.
    EXPECT_NEAR(card.width() / card.height(), model->deviceRatio(), 1e-9);
    EXPECT_NEAR(lab->itemViewArray[0]->frame().width(), model->contentRect().width() * card.width(), 1e-9);
    lab->setDevice(nullptr);
    lab->setupViews();
    EXPECT_FALSE(lab->phoneImageRef);
    // Clearing the device has to bring back the 3:4 photo ratio as well as the default corner of
    // 8, not just remove the frame picture.
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, 0.75);
    EXPECT_EQ(lab->itemViewArray[0]->itemCorner(), 8);
}

TEST_F(ColorTubeTest, ExportShowsTheWholeStripInItsTubeColours) {
    struct Case { const char* device; std::size_t photos; double width; };
    // The same three photos run on two devices with one expected size, so the export must not
    // depend on the screen. The single photo covers a strip that is taller than wide.
    const Case cases[] = {{"phone-390", 3, 1200}, {"phone-375", 3, 1200}, {"phone-390", 1, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.photos));
        host::testing::Harness h(c.device);
        std::vector<gfx::ImagePtr> photos;
        const gfx::RGBA8 colours[] = {kRed, kGreen, kBlue};
        for (std::size_t i = 0; i < c.photos; ++i) photos.push_back(solidPicture(300, 400, colours[i]));
        auto lab = withPhotos(photos);
        // Set by hand and unlike any photo colour, so a sampled pixel tells tube from photo. The
        // order must match tubePixels below.
        const gfx::Color tubes[] = {gfx::Color::displayP3(1, 1, 0, 1), gfx::Color::displayP3(0, 1, 1, 1), gfx::Color::displayP3(1, 0, 1, 1)};
        for (std::size_t i = 0; i < c.photos; ++i) lab->nodeArray[i]->tubeColor = tubes[i];
        vl::LabExportJob job = lab->exportJob(c.width);
        // Three photos at 3:4: a strip of 2.25, its longer side the requested width.
        const gfx::Size expected = c.photos == 3 ? gfx::Size(1200, std::trunc(1200 / 2.25)) : gfx::Size(std::trunc(0.75 * 900), 900);
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), expected);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/tubes_" + c.device + "_" + std::to_string(c.photos) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*result.image)).ok());
        const double cw = expected.width / double(c.photos);
        const gfx::RGBA8 tubePixels[] = {{255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
        for (std::size_t i = 0; i < c.photos; ++i) {
            // Samples the middle of each photo: with tubes 400 wide that is x 200, 600 and 1000.
            EXPECT_TRUE(near(result.image->pixelAt(int(cw * (double(i) + 0.5)), int(expected.height / 2)), colours[i], 8)) << i;
            // Three pixels in from the tube's top left corner lies outside the card, which covers
            // only 0.8 of the height and is centred, so the tube's own colour shows.
            EXPECT_TRUE(near(result.image->pixelAt(int(cw * double(i) + 3), 3), tubePixels[i], 4)) << i;
        }
    }
    // No photo: no strip, nothing exported.
    host::testing::Harness h("phone-390");
    auto empty = std::dynamic_pointer_cast<vl::ColorTubeLabView>(vl::LabRegistry::shared().makeEditable(92));
    empty->setFrame({0, 0, 390, 260});
    empty->setupViews();
    // An empty strip has no ratio to scale, so the size is zero and the screenshot is null, while
    // the editor shows its placeholder.
    EXPECT_EQ(empty->prepareWithMinWidth(1080), gfx::Size(0, 0));
    EXPECT_FALSE(empty->labScreenshotWithMinWidth(1080));
    EXPECT_TRUE(empty->placeholderView && !empty->placeholderView->isHidden());
}

TEST_F(ColorTubeTest, PhotosAddedWithoutLoadingStillExport) {
    // A host that fills the canvas from the models alone (no picture loading, as a batch export
    // does) still gets every tube laid out and rendered.
    host::testing::Harness h("phone-390");
    auto lab = std::dynamic_pointer_cast<vl::ColorTubeLabView>(vl::LabRegistry::shared().makeEditable(92));
    ASSERT_TRUE(lab);
    // Switched off before reloadData, unlike in withPhotos, so that call builds no tubes and the
    // three expected below have to come from setupViews.
    lab->allowLoadImage = false;
    const gfx::RGBA8 colours[] = {kRed, kGreen, kBlue};
    for (const gfx::RGBA8& c : colours) {
        auto node = vl::LabNode::make();
        node->nid += long(lab->nodeArray.size());
        node->setupWithPhoto(solidPicture(300, 400, c), lab->itemRatio());
        lab->nodeArray.push_back(node);
    }
    lab->reloadData();
    lab->setFrame({gfx::Point{}, lab->canvasSizeForWidth(390, 600)});
    lab->setupViews();
    ASSERT_EQ(lab->containerViewArray.size(), 3u);
    vl::LabExportJPEG jpeg = lab->exportJob(1200).renderJPEG(0.9);
    EXPECT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    vl::LabExportResult result = lab->exportJob(1200).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(1200, std::trunc(1200 / 2.25)));
    // The second tube spans x 400 to 800, so 600 is the middle of the green photo.
    EXPECT_TRUE(near(result.image->pixelAt(600, int(result.image->pixelSize().height / 2)), kGreen, 8));
}

}  // namespace
