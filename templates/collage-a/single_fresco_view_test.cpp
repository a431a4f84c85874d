// The framed photo on a wall (16): the frame's geometry with a plain border and with a frame
// picture, the wall, and exports measured by their pixels (plain border, frame picture, turned).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/single_fresco_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// The values are written straight into a Display P3 bitmap, so a test can compare them with
// gfx::Color::p3 colours without a conversion between them. NoneSkipFirst keeps the picture
// opaque.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// A hundredth of a point absorbs the rounding of the ratio divisions. A failure is reported at the
// lines in here, so callers looping over cases need their SCOPED_TRACE to tell which case broke.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

// Collects what the command prints on standard output, in blocks of up to 511 characters, and
// drops trailing newlines and spaces so the result can be compared with ==. A tool that is not
// installed gives an empty string, just like a tag that is absent, so an expected "" proves
// something only next to a check that needs real output.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class SingleFrescoTest : public photos::testing::LibraryFixture {
protected:
    // The base fixture goes first. The test thread is then marked as the main one, and the
    // templates are registered so that LabRegistry can make type 16.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // The ASSERT leaves this helper, not the test that called it: after a failed write the test
    // runs on and fails again further down.
    void writePhoto(const std::string& name, const gfx::Image& picture, const base::Value* props = nullptr) {
        const base::Status written =
            gfx::writeImageFile((root / name).string(), picture, gfx::ImageFileType::JPEG, 0.95, props);
        ASSERT_TRUE(written) << written.error();
    }
};

// Both functions measured here are static, so this test needs no view and no device profile.
TEST_F(SingleFrescoTest, FrameGeometryWithBordersAndWithAFramePicture) {
    struct Case {
        const char* name;
        gfx::Size canvas;
        std::int64_t pl, pr, pt, pb;
        std::int64_t border;        // each side
        gfx::Size photo;
        bool framePicture;
        bool paper;
        gfx::Rect item;             // the photo in the framed group
        gfx::Size frame;            // the framed group
        double top;                 // of the container's centre, minus ch / 2 (paper only)
    };
    // First row: 400 less 60 of padding and 20 of border leaves 320 for the photo, 240 high at
    // 4:3, and the group adds the borders back to 340 x 260. Second row: that width would need far
    // more than the 300 available, so the height rules: 300 - 60 - 20 = 220, times 0.75 gives 165.
    // With a frame picture the border of 10 is ignored and the rim is a tenth of the shorter side:
    // 15 for 300 x 150, hence 330 x 180.
    const Case cases[] = {
        {"borders count on both axes", {400, 400}, 30, 30, 30, 30, 10, {400, 300}, false, false, {10, 10, 320, 240}, {340, 260}, 0},
        {"too tall: the borders leave the height too", {400, 300}, 30, 30, 30, 30, 10, {300, 400}, false, false,
         {10, 10, 220 * 0.75, 220}, {220 * 0.75 + 20, 240}, 0},
        {"zero borders: the photo fills its content", {400, 400}, 30, 30, 30, 30, 0, {400, 400}, false, false,
         {0, 0, 340, 340}, {340, 340}, 0},
        {"a square photo in a frame picture: 1.2 times its side", {400, 400}, 50, 50, 50, 50, 10, {300, 300}, true, false,
         {30, 30, 300, 300}, {360, 360}, 0},
        {"a landscape photo in a frame picture: only the width grows more", {400, 400}, 50, 50, 50, 50, 10, {400, 200}, true,
         false, {15, 15, 300, 150}, {330, 180}, 0},
        {"wallpaper canvas: the leftover split 1 : 10", {400, 600}, 0, 0, 1, 10, 0, {400, 400}, false, true,
         {0, 0, 400, 400}, {400, 400}, 200.0 * 1 / 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vl::SingleFrescoSettings s;
        s.paddingLeft = c.pl;
        s.paddingRight = c.pr;
        s.paddingTop = c.pt;
        s.paddingBottom = c.pb;
        s.isPaper = c.paper;
        vl::LabNode node;
        node.imgBorderLeft = node.imgBorderRight = node.imgBorderTop = node.imgBorderBottom = c.border;
        // The picture's pixel size matters here just for its ratio: a 400 x 300 photo is laid out
        // 320 points wide in the first case.
        node.setupWithPhoto(solidPicture(int(c.photo.width), int(c.photo.height), {10, 10, 10, 255}), -1);
        const vl::SingleFrescoLayout L = vl::SingleFrescoView::layoutFor(c.canvas, s, node, c.framePicture);
        expectRect(L.itemFrame, c.item);
        EXPECT_NEAR(L.frameSize.width, c.frame.width, 0.01);
        EXPECT_NEAR(L.frameSize.height, c.frame.height, 0.01);
        // On a paper canvas the leftover height is shared as top : bottom. The photo takes 400 of
        // 600, so 200 is left and the top gets 200 * 1 / 11, about 18.2. Otherwise the container
        // is centred whatever the paddings are.
        if (c.paper)
            EXPECT_NEAR(L.containerCenter.y - L.containerBounds.height() / 2, c.top, 0.01);
        else
            EXPECT_NEAR(L.containerCenter.y, c.canvas.height / 2, 0.01);
        // The whole group stays inside the canvas.
        EXPECT_LE(L.frameSize.height, c.canvas.height + 0.01);
    }

    // A frame picture stretched for a landscape photo keeps its height at 1.2 x the photo's.
    auto frame = gfx::imageNamed("photoframe1");
    ASSERT_TRUE(frame);
    // The shorter photo side is 150, so the picture is first brought to a square of 1.2 * 150 =
    // 180, which is already the target's height. Only the width is then stretched, from 180 to
    // 330. In the square case below, 1.2 * 300 = 360 meets the target on both axes.
    auto stretched = vl::SingleFrescoView::stretchedFramePicture(frame, {330, 180}, 150, 2);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->pixelSize(), gfx::Size(330, 180));
    auto square = vl::SingleFrescoView::stretchedFramePicture(frame, {360, 360}, 300, 1);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelSize(), gfx::Size(360, 360));
}

TEST_F(SingleFrescoTest, FrameIndexWallAndBackgroundOnTheCanvas) {
    host::testing::Harness h("phone-390");
    // The expected value is divided in float and then widened. A plain 4.0 / 3 differs from it by
    // far more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(ui::make<vl::SingleFrescoView>(gfx::Rect{}, false)->settings().canvasRatio, double(4.0f / 3.0f));
    auto lab = ui::make<vl::SingleFrescoView>(gfx::Rect{0, 0, 400, 300}, false);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, {10, 200, 30, 255}), -1);
    lab->reloadDataAtIndex(-1);
    EXPECT_EQ(lab->frameIndex(), -1);
    EXPECT_TRUE(lab->settings().allowItemRotate);
    lab->setFrameIndex(1);
    EXPECT_EQ(lab->frameIndex(), 1);
    ASSERT_TRUE(lab->frameImage());
    EXPECT_EQ(lab->nodeArray[0]->imgBorderColor.alpha(), 0) << "a frame picture clears the border colour";
    EXPECT_TRUE(lab->frameLayer->contents());
    // Going back to the plain border has to drop both the picture and the layer's contents, or the
    // old frame would stay on screen around the photo.
    lab->setFrameIndex(-1);
    EXPECT_FALSE(lab->frameImage());
    EXPECT_FALSE(lab->frameLayer->contents());

    lab->setWall(0);
    EXPECT_TRUE(lab->showWall());
    ASSERT_TRUE(lab->bgImage);
    // This compares pointers: the background must be the very picture that the named lookup hands
    // out, not an equal copy of it.
    EXPECT_EQ(lab->bgImage, vl::labDemoImageNamed("wall1"));
    EXPECT_EQ(lab->bgImageView->image(), lab->bgImage);
    lab->setWall(-1);
    EXPECT_FALSE(lab->showWall());
    EXPECT_FALSE(lab->bgImage);
}

TEST_F(SingleFrescoTest, ExportHasTheReportedSizeAndShowsPhotoBorderFrameAndTurn) {
    writePhoto("green.jpg", *solidPicture(800, 600, {20, 200, 40, 255}));
    openLibrary();
    struct Case { const char* name; const char* profile; double minWidth; long frameIndex; double angle; };
    const Case cases[] = {
        {"plain border, scale 3", "phone-390", 1200, -1, 0},
        {"plain border, scale 2, odd width", "phone-375", 1001, -1, 0},
        {"frame picture, scale 3", "phone-390", 1200, 0, 0},
        {"turned 30 degrees, scale 2", "phone-375", 1000, -1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::Harness h(c.profile);
        auto lab = vl::LabRegistry::shared().makeEditable(16);
        auto* fresco = dynamic_cast<vl::SingleFrescoView*>(lab.get());
        ASSERT_TRUE(fresco);
        lab->allowLoadImage = false;
        lab->nodeArray[0]->setupWithPhoto(assetNamed("green.jpg"), -1);
        vl::LabNode& node = *lab->nodeArray[0];
        node.imgBorderLeft = node.imgBorderRight = node.imgBorderTop = node.imgBorderBottom = 12;
        // The colour is set before setFrameIndex() below, because choosing a frame picture clears
        // it. With index -1 it has to survive that call, which the border samples check.
        node.imgBorderColor = gfx::Color::p3(250, 230, 20);
        node.transformAngle = c.angle;
        // With these paddings and borders of 12 the photo is 400 - 120 - 24 = 256 points wide and
        // 192 high, at (72, 104). In the frame picture case the borders do not count, so it is 280
        // x 210 at (60, 95).
        lab->editSettings([](vl::LabSettings& s) {
            s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 60;
            s.canvasColorArray = {gfx::Color::p3(30, 60, 230)};
        });
        lab->setFrame({0, 0, 400, 400});
        fresco->setFrameIndex(c.frameIndex);
        lab->setupViews();

        vl::LabExportResult result = lab->exportJob(c.minWidth).render();
        ASSERT_TRUE(result.image);
        // The reference c points into the array, so the subtraction gives the case's index and
        // every case gets a file of its own to look at.
        ASSERT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/fresco_export_" +
                                                         std::to_string(&c - cases) + ".png",
                                                     gfx::encodePNG(*result.image)).ok());
        EXPECT_EQ(result.image->pixelSize(), gfx::Size(std::trunc(c.minWidth), std::trunc(c.minWidth)));
        EXPECT_EQ(result.missingPhotoCount, 0);
        const double k = result.image->pixelSize().width / 400;
        // Canvas points become pixels with one factor, which is enough because the canvas and the
        // export are both square: 1200 / 400 = 3 in the first case, 1001 / 400 = 2.5025 in the
        // second. The colour checks need their tolerances since the photo has been through a lossy
        // JPEG.
        auto at = [&](double x, double y) { return result.image->pixelAt(int(x * k), int(y * k)); };
        const gfx::Rect photo = fresco->itemFrame();
        EXPECT_TRUE(near(at(200, 200), {20, 200, 40, 255}, 25)) << "the photo in the middle";
        EXPECT_TRUE(near(at(3, 3), {30, 60, 230, 255}, 20)) << "the wall";
        if (c.frameIndex < 0 && c.angle == 0) {
            // Six points out is the middle of the 12-point border, so small rounding of the edges
            // cannot move the sample off it.
            EXPECT_TRUE(near(at(photo.x() - 6, photo.midY()), {250, 230, 20, 255}, 25)) << "the left border";
            EXPECT_TRUE(near(at(photo.midX(), photo.maxY() + 6), {250, 230, 20, 255}, 25)) << "the bottom border, not clipped";
        }
        if (c.frameIndex >= 0) {
            // The rim reaches 0.1 of the photo's height of 210, that is 21 points. The sample lies
            // 10.5 points out, halfway across it, and has to differ from the wall's blue.
            const gfx::RGBA8 ring = at(photo.x() - 0.05 * photo.height(), photo.midY());
            EXPECT_FALSE(near(ring, {30, 60, 230, 255}, 20)) << "the frame picture around the photo";
        }
        if (c.angle != 0) {
            // Turned clockwise: the unturned top-left corner of the border shows the wall, and the
            // top edge's left half rises above the old top.
            EXPECT_TRUE(near(at(photo.x() - 10, photo.y() - 10), {30, 60, 230, 255}, 25)) << "the unturned corner is empty";
            // This point is (-60, -106) from the centre. Turned back by 30 degrees it is about
            // (-105, -62), inside the photo's half size of 128 x 96. A turn the other way would
            // put it near (1, -122), beyond the group's half height of 108, and show the wall.
            EXPECT_TRUE(near(at(photo.midX() - 60, photo.y() - 10), {20, 200, 40, 255}, 30)) << "the turned photo above the old top";
        }
    }
}

TEST_F(SingleFrescoTest, MissingPhotoIsCountedAndTheSavedExportCarriesItsOwnMetadata) {
    base::Value props(base::Value::Dictionary{});
    props["{TIFF}"]["Model"] = "Wall Camera";
    writePhoto("camera.jpg", *solidPicture(600, 400, {20, 200, 40, 255}), &props);
    writePhoto("gone.jpg", *solidPicture(600, 400, {20, 200, 40, 255}));
    openLibrary();
    host::testing::Harness h("phone-390");
    struct Case { const char* name; const char* file; bool remove; long missing; const char* model; };
    const Case cases[] = {{"library photo: its own metadata", "camera.jpg", false, 0, "Wall Camera"},
                          {"photo deleted behind the library's back", "gone.jpg", true, 1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = vl::LabRegistry::shared().makeEditable(16);
        lab->allowLoadImage = false;
        lab->nodeArray[0]->setupWithPhoto(assetNamed(c.file), -1);
        lab->setFrame({0, 0, 300, 300});
        lab->setupViews();
        // The file goes after the library has been opened and the views laid out, so the asset
        // still exists and the loss comes to light during the export. The export must still
        // deliver a picture and report the loss through the count.
        if (c.remove) fs::remove(root / c.file);
        vl::LabExportResult result = lab->exportJob(900).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, c.missing);
        const std::string path = (tmp / "saved.jpg").string();
        // The metadata is optional, and a null pointer stands for none.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path));
        EXPECT_EQ(run("identify -format '%w %h' " + path), "900 900");
        EXPECT_NE(run("exiftool -s3 -ICC_Profile:ProfileDescription " + path).find("P3"), std::string::npos);
        EXPECT_EQ(run("exiftool -s3 -EXIF:Model " + path), c.model);
        // The cases share one path, so a leftover file could otherwise be read as the next case's
        // result.
        fs::remove(path);
    }
}

}  // namespace
