// The half black template (15): the panel's frame and fade on each side, its drag, the photo's
// pinch and pan with the snap-back and the crop written, the filtered copy made once per photo and
// look, the editor's set-up, and the export: exactly the reported size on both phone scales, the
// filtered panel and its faded edge measured in pixels, missing photos counted, saved files read
// back with exiftool and identify, and a large photo's rows read from its file as the JPEG is
// drawn against the same export of the photo fetched whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/shell/window_manager.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/half_black_view.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::HalfBlackView;

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{220, 40, 30, 255};

class HalfBlack : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerEffects();
    }
    void TearDown() override {
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }

    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }

    // An editable canvas laid out at `size` showing `photo` (a picture from Files), its filtered
    // copy made.
    static std::shared_ptr<HalfBlackView> filled(Harness& h, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = std::dynamic_pointer_cast<HalfBlackView>(vl::LabRegistry::shared().makeEditable(15));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        h.window()->addSubview(lab);
        lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        return lab;
    }
};

TEST(HalfBlackGeometry, EachSidesPanelAndFadeKeepTheDepth) {
    const gfx::Size photo{300, 400};
    struct Case { std::int64_t side; double ratio; gfx::Rect frame; std::vector<double> alphas; double inner; gfx::Point end; };
    const double edge = double(0.85f), inner = double(0.15f);
    const Case cases[] = {
        {0, 0.7, {0, 0, 300, 280}, {1, 1, 0}, edge, {0, 1}},
        {1, 0.7, {0, 0, 210, 400}, {1, 1, 0}, edge, {1, 0}},
        {2, 0.7, {90, 0, 210, 400}, {0, 1, 1}, inner, {1, 0}},
        {3, 0.7, {0, 120, 300, 280}, {0, 1, 1}, inner, {0, 1}},
        {1, 1.25, {0, 0, 375, 400}, {1, 1, 0}, edge, {1, 0}},   // past the far edge: not limited
        {3, -0.1, {0, 440, 300, -40}, {0, 1, 1}, inner, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " at " + std::to_string(c.ratio));
        const gfx::Rect f = HalfBlackView::panelFrame(c.side, c.ratio, photo);
        EXPECT_NEAR(f.x(), c.frame.x(), 1e-9);
        EXPECT_NEAR(f.y(), c.frame.y(), 1e-9);
        EXPECT_NEAR(f.width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(f.height(), c.frame.height(), 1e-9);
        const vl::HalfBlackMask m = HalfBlackView::panelMask(c.side);
        EXPECT_EQ(m.alphas, c.alphas);
        ASSERT_EQ(m.locations.size(), 3u);
        EXPECT_EQ(m.locations[1], c.inner);
        EXPECT_EQ(m.endPoint, c.end);
    }
}

TEST_F(HalfBlack, ThumbnailShowsTheDemoPhotoAndTakesNoTouches) {
    Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<HalfBlackView>(vl::LabRegistry::shared().makeThumb(15));
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->thumb());
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    ASSERT_EQ(thumb->nodeArray.size(), 1u);
    EXPECT_EQ(thumb->nodeArray[0]->image(), vl::labDemoImage(7));
    EXPECT_EQ(thumb->blackPosition(), 0);
    EXPECT_EQ(thumb->srcImage, vl::labDemoImage(7));   // shown from the start
    h.window()->addSubview(thumb);
    thumb->setFrame({0, 0, 155, 155});
    thumb->setupViews();
    thumb->reloadDataAtIndex(-1);
    h.runUntilIdle();
    EXPECT_TRUE(thumb->srcImage);
    EXPECT_TRUE(thumb->blackImage);   // the look is made for thumbnails too
    EXPECT_EQ(thumb->blackView->frame(), (gfx::Rect{0, 0, 155, 77.5}));
    // The editable canvas takes touches and starts empty, following the photo's ratio.
    auto editable = vl::LabRegistry::shared().makeEditable(15);
    EXPECT_TRUE(editable->isUserInteractionEnabled());
    EXPECT_FALSE(editable->nodeArray[0]->image());
    EXPECT_EQ(editable->nodeArray[0]->targetRatio, -1);
}

TEST_F(HalfBlack, SideAndLookChangeOnlyWhenNewAndLateCopiesAreDropped) {
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, solidPicture(600, 800, kRed));
    ASSERT_TRUE(lab);
    ASSERT_TRUE(lab->blackImage);
    EXPECT_EQ(lab->filterRuns(), 1);
    const gfx::ImagePtr first = lab->blackImage;

    // The same side and look change nothing.
    lab->setBlackPosition(0);
    lab->setFilterType(6);
    h.runUntilIdle();
    EXPECT_EQ(lab->filterRuns(), 1);
    EXPECT_EQ(lab->blackImage, first);

    // A dragged depth stays when the side changes; the copy is kept.
    lab->setBlackRatio(0.7);
    lab->setBlackPosition(1);
    EXPECT_EQ(lab->blackView->frame(), (gfx::Rect{0, 0, 210, 400}));
    EXPECT_EQ(lab->blackImgView->frame(), (gfx::Rect{0, 0, 300, 400}));
    lab->setBlackPosition(2);
    EXPECT_NEAR(lab->blackView->frame().x(), 90, 1e-9);
    EXPECT_NEAR(lab->blackImgView->frame().x(), -90, 1e-9);
    EXPECT_EQ(lab->blackImage, first);

    // A new look drops the copy; a look asked for while it runs wins over it.
    lab->setFilterType(11);
    EXPECT_FALSE(lab->blackImage);
    lab->setFilterType(2);
    h.runUntilIdle();
    EXPECT_EQ(lab->filterRuns(), 3);
    EXPECT_FALSE(lab->filterPending());
    ASSERT_TRUE(lab->blackImage);
    const gfx::ImagePtr sepia = vl::FilterHelper::filterImageWithType(2, lab->srcImage);
    EXPECT_TRUE(near(lab->blackImage->pixelAt(10, 10), sepia->pixelAt(10, 10), 2));
    EXPECT_EQ(lab->blackImgView->image(), lab->blackImage);

    // A look without a picture leaves the copy empty: the grey backing shows.
    lab->setFilterType(14);
    h.runUntilIdle();
    EXPECT_FALSE(lab->blackImage);
    EXPECT_FALSE(lab->filterPending());
}

TEST_F(HalfBlack, PanelDragGoesPastBothEdgesAndThePhotoSnapsBackWithItsCrop) {
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, solidPicture(600, 800, kRed));
    ASSERT_TRUE(lab);
    lab->setFrame({0, 100, 300, 400});
    lab->setupViews();
    h.runUntilIdle();

    // Top panel, 200 points deep: dragged 300 points down it reaches past the photo's far edge.
    h.drag({150, 100 + 100}, {150, 100 + 400}, 12);
    h.runUntilIdle();
    EXPECT_GT(lab->blackRatio(), 1.0);
    EXPECT_EQ(lab->blackView->layer()->borderWidth(), 0);
    // Dragged up past its own side the depth goes to zero or below.
    const double deep = lab->blackRatio() * 400;
    h.drag({150, 100 + 50}, {150, 100 + 50 - deep - 30}, 12);
    h.runUntilIdle();
    EXPECT_LE(lab->blackRatio(), 0.0);

    // A pinch never leaves the photo smaller than the canvas; a pan that uncovers it snaps back
    // over 0.3 s and writes the crop.
    lab->setBlackRatio(0.3);
    h.pinch(gfx::Point{150, 100 + 300}, 2.0, 10);
    h.runUntilIdle();
    const gfx::Rect zoomed = lab->srcImgView->frame();
    EXPECT_GT(zoomed.width(), 300);
    EXPECT_GE(zoomed.height(), 400 - 1e-6);
    // The panel is a fraction of the zoomed photo.
    EXPECT_NEAR(lab->blackView->frame().height(), 0.3 * zoomed.height(), 1e-6);
    h.drag({150, 100 + 300}, {150 + 250, 100 + 350}, 10);
    EXPECT_TRUE(lab->forbidLayoutSubviews || lab->srcImgView->frame().x() <= 0);
    h.advance(0.35);
    h.runUntilIdle();
    const gfx::Rect settled = lab->srcImgView->frame();
    EXPECT_NEAR(settled.x(), 0, 1e-6);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    const vl::LabNode& node = *lab->nodeArray[0];
    EXPECT_NEAR(node.xRatio, settled.x() / settled.width(), 1e-9);
    EXPECT_NEAR(node.yRatio, settled.y() / settled.height(), 1e-9);
    EXPECT_NEAR(node.widthRatio, 300 / settled.width(), 1e-9);
    // A later layout puts the photo back where the crop says.
    lab->setupViews();
    EXPECT_NEAR(lab->srcImgView->frame().x(), settled.x(), 1e-6);
    EXPECT_NEAR(lab->srcImgView->frame().width(), settled.width(), 1e-6);
}

TEST_F(HalfBlack, SetUpSizesTheCanvasByThePhotosRatio) {
    Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(15);
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->hooks.panel.filterType && setup->hooks.panel.setFilterType && setup->hooks.panel.applyVariant);
    struct Case { double width, limit; int photoW, photoH; gfx::Size size; };
    const Case cases[] = {
        {390, 600, 300, 400, {390, 520}},
        {390, 600, 400, 300, {390, 292.5}},
        {390, 400, 300, 400, {300, 400}},     // capped: the width shrinks to keep the ratio
        {390, 600, 1000, 1000, {390, 390}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.photoW) + "x" + std::to_string(c.photoH) + " in " + std::to_string(c.limit));
        vl::LabSetupContext context;
        context.labType = 15;
        context.minWidth = c.width;
        context.maxContainerHeight = c.limit;
        context.viewWidth = c.width;
        auto lab = setup->create(context);
        ASSERT_TRUE(lab);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(c.photoW, c.photoH, kRed), -1);
        const gfx::Size size = setup->size(*lab, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-6);
        EXPECT_NEAR(size.height, c.size.height, 1e-6);
    }
    // The strip's picture i puts the panel on side i; the filter hooks read and write the look.
    vl::LabSetupContext context;
    context.labType = 15;
    auto lab = setup->create(context);
    setup->hooks.panel.applyVariant(*lab, 3);
    EXPECT_EQ(std::dynamic_pointer_cast<HalfBlackView>(lab)->blackPosition(), 3);
    setup->hooks.panel.setFilterType(*lab, 9);
    EXPECT_EQ(setup->hooks.panel.filterType(*lab), 9);
}

TEST_F(HalfBlack, ExportHasTheReportedSizeOnBothScalesAndTheFilteredPanel) {
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; std::int64_t side; };
    const Case cases[] = {
        {"phone-390", {300, 400}, 4032, {4032, 5376}, 0},
        {"phone-375", {400, 300}, 4032, {5376, 4032}, 1},
        {"phone-390", {300, 300}, 1080.5, {1080, 1080}, 2},
        {"phone-375", {300, 400}, 1200, {1200, 1600}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " side " + std::to_string(c.side));
        Harness h(c.device);
        const int pw = int(c.canvas.width * 2), ph = int(c.canvas.height * 2);
        auto lab = filled(h, c.canvas, solidPicture(pw, ph, kRed));
        ASSERT_TRUE(lab);
        lab->setBlackPosition(c.side);
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), c.expected);

        // The panel shows the look (inkwell: grey) and the rest the photo; in the panel's faded
        // 15 % the two mix.
        const gfx::RGBA8 grey = vl::FilterHelper::filterImageWithType(6, lab->srcImage)->pixelAt(5, 5);
        const double W = c.expected.width, H = c.expected.height;
        gfx::Point inPanel, outside, fade;
        switch (c.side) {
        case 0: inPanel = {W / 2, H * 0.1}; outside = {W / 2, H * 0.9}; fade = {W / 2, H * 0.5 * 0.925}; break;
        case 1: inPanel = {W * 0.1, H / 2}; outside = {W * 0.9, H / 2}; fade = {W * 0.5 * 0.925, H / 2}; break;
        case 2: inPanel = {W * 0.9, H / 2}; outside = {W * 0.1, H / 2}; fade = {W * (0.5 + 0.5 * 0.075), H / 2}; break;
        default: inPanel = {W / 2, H * 0.9}; outside = {W / 2, H * 0.1}; fade = {W / 2, H * (0.5 + 0.5 * 0.075)}; break;
        }
        const auto at = [&](gfx::Point p) { return picture->pixelAt(int(p.x), int(p.y)); };
        EXPECT_TRUE(near(at(inPanel), grey, 6)) << int(at(inPanel).r) << "," << int(at(inPanel).g);
        EXPECT_TRUE(near(at(outside), kRed, 6)) << int(at(outside).r) << "," << int(at(outside).g);
        const gfx::RGBA8 mixed = at(fade);
        EXPECT_GT(mixed.g, kRed.g + 20);
        EXPECT_LT(mixed.g, grey.g - 20);
        EXPECT_GT(mixed.r, grey.r + 10);
        if (c.side == 0 && std::string(c.device) == "phone-390") {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/half_black_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
    }
}

TEST_F(HalfBlack, SavedFilesCarryTheirOwnPhotosPropertiesAndMissingPhotosAreCounted) {
    writePhoto("a.jpg", solidPicture(600, 800, kRed), "Half Camera A");
    writePhoto("b.jpg", solidPicture(800, 600, {30, 120, 220, 255}), "Half Camera B");
    openLibrary();
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, assetNamed("a.jpg"));
    ASSERT_TRUE(lab);
    ASSERT_TRUE(lab->srcImage);
    const auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    vl::LabExportResult result = lab->exportJob(1200).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(saved(result, "first.jpg"), "1200x1600 Display P3\nHalf Camera A\n");

    // Another photo: the next export carries its properties, not the first one's.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    result = lab->exportJob(1200).render();
    EXPECT_EQ(saved(result, "second.jpg"), "1200x1600 Display P3\nHalf Camera B\n");

    // A photo the canvas has not shown yet is fetched for the export, with its look.
    auto later = filled(h, {300, 400}, solidPicture(30, 40, {20, 200, 60, 255}));
    later->allowLoadImage = false;
    later->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), -1);
    later->reloadDataAtIndex(-1);
    later->srcImage = nullptr;
    later->blackImage = nullptr;
    result = later->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_TRUE(near(result.image->pixelAt(300, 700), kRed, 10));
    EXPECT_FALSE(near(result.image->pixelAt(300, 100), kRed, 30));   // the look, not the photo
    // One that cannot be delivered: drawn empty, counted.
    fs::rename(root / "a.jpg", tmp / "a.jpg");
    result = later->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(600, 800));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

TEST_F(HalfBlack, JPEGExportFilteredPieceByPieceMatchesTheWholeFilteredPicture) {
    // A photo whose every row and column differ, so that a piece of the panel filtered from the
    // wrong rows or placed off by a pixel shows.
    auto bitmap = gfx::Bitmap::create(900, 1200, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 900; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(x * 255 / 899), std::uint8_t(y * 255 / 1199), std::uint8_t((x + y) % 256 > 127 ? 200 : 60), 255});
    writePhoto("ramp.jpg", gfx::Image::make(bitmap), "Half Camera R");
    openLibrary();
    Harness h("phone-390");
    struct Case { std::int64_t side, look; };
    for (const Case c : {Case{0, 6}, Case{1, 2}, Case{3, 11}, Case{2, 9}}) {
        SCOPED_TRACE("side " + std::to_string(c.side) + " look " + std::to_string(c.look));
        // Neither the photo nor its filtered copy shown yet: the export makes both.
        auto lab = filled(h, {300, 400}, solidPicture(30, 40, {20, 200, 60, 255}));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->nodeArray[0]->setupWithPhoto(assetNamed("ramp.jpg"), -1);
        lab->reloadDataAtIndex(-1);
        lab->setBlackPosition(c.side);
        lab->setFilterType(c.look);
        lab->srcImage = nullptr;
        lab->blackImage = nullptr;
        vl::LabExportJob job = lab->exportJob(1500);
        const gfx::ImagePtr whole = lab->labScreenshotWithMinWidth(1500);
        ASSERT_TRUE(whole);
        std::string error;
        const std::vector<std::uint8_t> bytes = lab->labJPEGWithMinWidth(1500, 0.95, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        const gfx::DecodeResult decoded = gfx::decodeImage(bytes);
        ASSERT_TRUE(decoded);
        const gfx::ImagePtr jpeg = decoded->image;
        ASSERT_EQ(jpeg->pixelSize(), whole->pixelSize());
        int worst = 0;
        double sum = 0;
        long count = 0;
        for (int y = 1; y < int(whole->pixelSize().height); y += 7)
            for (int x = 2; x < int(whole->pixelSize().width); x += 5) {
                const gfx::RGBA8 a = whole->pixelAt(x, y), b = jpeg->pixelAt(x, y);
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                worst = std::max(worst, d);
                sum += d;
                ++count;
            }
        // The JPEG's own rounding only.
        EXPECT_LE(worst, 24);
        EXPECT_LT(sum / double(count), 1.5);
    }
}

// A photo larger than the shown picture (fetched at 2000 pixels on its shorter side): the JPEG
// export reads the shown picture's rows from the file as its pieces draw them, several readers at
// once, and draws the pieces under the panel's opaque rows without the photo and the mask. It
// comes out exactly as the export of the same picture fetched whole does, on every side, drawn
// larger or smaller. A file that breaks off is exported from the picture fetched whole.
TEST_F(HalfBlack, StreamedPhotoRowsExportAsThePhotoFetchedWhole) {
    // Every row and column differ, so that rows read from the wrong place or drawn off by a row show.
    auto bitmap = gfx::Bitmap::create(2100, 2800, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 2800; ++y) {
        std::uint32_t* row = bitmap->row(y);
        for (int x = 0; x < 2100; ++x) {
            const std::uint32_t r = std::uint32_t(x * 255 / 2099), g = std::uint32_t(y * 255 / 2799);
            const std::uint32_t b = ((x / 37 + y / 29) % 2) ? 210u : 50u;
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    writePhoto("large.jpg", gfx::Image::make(bitmap), "Half Camera L");
    {
        // The same file cut short in its second half.
        auto bytes = base::files::readFile((root / "large.jpg").string(), gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(bytes);
        bytes->resize(bytes->size() * 3 / 5);
        ASSERT_TRUE(base::files::writeFileAtomically((root / "cut.jpg").string(), *bytes).ok());
    }
    openLibrary();
    Harness h("phone-390");
    struct Case { const char* photo; std::int64_t side, look; double width; };
    for (const Case c : {Case{"large.jpg", 0, 6, 1500}, Case{"large.jpg", 1, 2, 2400}, Case{"large.jpg", 2, 11, 1500},
                         Case{"large.jpg", 3, 6, 2400}, Case{"cut.jpg", 0, 6, 1500}}) {
        SCOPED_TRACE(std::string(c.photo) + " side " + std::to_string(c.side) + " look " + std::to_string(c.look));
        auto lab = filled(h, {300, 400}, solidPicture(30, 40, {20, 200, 60, 255}));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->nodeArray[0]->setupWithPhoto(assetNamed(c.photo), -1);
        lab->reloadDataAtIndex(-1);
        lab->setBlackPosition(c.side);
        lab->setFilterType(c.look);
        // The export with the shown picture given (none: the export gets it), without its filtered copy.
        const auto exportJPEG = [&](const gfx::ImagePtr& shown, long* missing) {
            lab->srcImage = shown;
            lab->blackImage = nullptr;
            vl::LabExportJob job = lab->exportJob(c.width);
            std::string error;
            std::vector<std::uint8_t> bytes = lab->labJPEGWithMinWidth(c.width, 1.0, &error);
            EXPECT_FALSE(bytes.empty()) << error;
            *missing = lab->exportState()->missingPhotoCount;
            return bytes;
        };
        long streamedMissing = -1, wholeMissing = -1;
        // The large photo's export asks for no picture of it; the cut one's fetches the picture.
        std::atomic<int> requests{0};
        vl::ImageManager::sharedInstance().setThumbRequestObserver(
            [&requests](const photos::Asset&, gfx::Size, bool) { ++requests; });
        const std::vector<std::uint8_t> streamed = exportJPEG(nullptr, &streamedMissing);
        vl::ImageManager::sharedInstance().setThumbRequestObserver({});
        EXPECT_EQ(requests.load() > 0, std::string(c.photo) == "cut.jpg");
        bool lost = false;
        const gfx::ImagePtr fetched = vl::LabSlotScreenshot::fetchPhoto(*lab->nodeArray[0], {2000, 2000}, &lost);
        if (std::string(c.photo) == "cut.jpg" && !fetched) {
            EXPECT_EQ(streamedMissing, 1);
            continue;
        }
        ASSERT_TRUE(fetched);
        if (std::string(c.photo) == "large.jpg") {
            ASSERT_EQ(fetched->pixelSize(), gfx::Size(2000, 2667));
            EXPECT_EQ(streamedMissing, 0);
        }
        const std::vector<std::uint8_t> whole = exportJPEG(fetched, &wholeMissing);
        EXPECT_EQ(streamedMissing, wholeMissing);
        if (streamed == whole) continue;
        // Where they differ, by how much.
        const gfx::DecodeResult a = gfx::decodeImage(streamed), b = gfx::decodeImage(whole);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->pixelSize(), b->image->pixelSize());
        int worst = 0;
        long differ = 0;
        for (int y = 0; y < int(a->image->pixelSize().height); ++y)
            for (int x = 0; x < int(a->image->pixelSize().width); ++x) {
                const gfx::RGBA8 p = a->image->pixelAt(x, y), q = b->image->pixelAt(x, y);
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                worst = std::max(worst, d);
                differ += d > 0;
            }
        ADD_FAILURE() << differ << " pixels differ, by " << worst << " at most";
    }
}

}  // namespace
