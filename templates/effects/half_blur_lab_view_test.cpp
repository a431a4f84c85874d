// The half blur template, made directly (nothing offers it): its thumbnail, the caption's fit and
// drag with both halves of the glyphs aligned, the caption tap, the photo's pinch and pan with the
// snap-back and the crop written, and the export: exactly the reported size, the veiled blur on
// the left with the sharp photo only through the glyphs, the white caption on the right, missing
// photos counted. The thumbnail and the export are written side by side to one PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/lab_registry.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/half_blur_lab_view.h"
#include "toolkit/public_function.h"

namespace {

using host::testing::Harness;
using photos::testing::near;
using vl::HalfBlurLabView;

// Vertical stripes of two colours, 8 pixels wide: a blur turns them into their mix.
gfx::ImagePtr stripedPicture(int w, int h, gfx::RGBA8 a, gfx::RGBA8 b) {
    // The context skips alpha, so the picture is opaque and its pixels can be compared by colour
    // alone.
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    // Columns 0 to 7 take the second colour, 8 to 15 the first, and so on, so the leftmost stripe
    // is `b`.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, (x / 8) % 2 ? a : b);
    return gfx::Image::make(bitmap);
}

// The two colours differ by 190 in red and 200 in blue, and their even mix, about (125, 65, 130),
// is 95 or more from either in one of those channels. The tolerances of 8 and 30 used below
// therefore tell stripe, other stripe and blur apart.
const gfx::RGBA8 kRed{220, 40, 30, 255};
const gfx::RGBA8 kBlue{30, 90, 230, 255};

class HalfBlur : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The view belongs to the main thread, so the test's own thread is marked as that one
        // before a test makes a view.
        base::MainLoop::markCurrentThreadAsMain();
    }

    // Builds a canvas ready for gestures and export. The photo goes into the node before the
    // layout, which may take its shape from it, and the load follows. The run until idle matters
    // because the blur is made on a global queue and shown later on the main one. The canvas sits
    // at the window's origin, so its points can be used directly as touch points.
    static std::shared_ptr<HalfBlurLabView> filled(Harness& h, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = ui::make<HalfBlurLabView>(gfx::Rect{}, false);
        h.window()->addSubview(lab);
        lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        return lab;
    }
};

TEST(HalfBlurFit, WidthFirstThenHeight) {
    // The third case shows that the width decides alone: 580 is halved to 290, and the height,
    // then 450, is not looked at again. The last sits exactly on both limits (300 - 10 and 400 -
    // 10) and keeps its size.
    struct Case { gfx::Size caption, body; double fit; };
    const Case cases[] = {
        {{200, 100}, {300, 400}, 1},
        {{580, 100}, {300, 400}, 290.0 / 580},   // too wide: the width alone decides
        {{580, 900}, {300, 400}, 290.0 / 580},
        {{200, 500}, {300, 400}, 390.0 / 500},   // only too tall
        {{290, 390}, {300, 400}, 1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(HalfBlurLabView::captionFit(c.caption, c.body), c.fit);
}

TEST_F(HalfBlur, ThumbnailIsMadeDirectlyWithItsDemoPhoto) {
    Harness h("phone-390");
    // Passes both when the type makes nothing and when it makes some other template; only a half
    // blur view would fail it.
    EXPECT_FALSE(vl::LabRegistry::shared().makeLab(110, true) &&
                 std::dynamic_pointer_cast<HalfBlurLabView>(vl::LabRegistry::shared().makeLab(110, true)));
    // No photo is set and no load is asked for here: the thumbnail has to bring its own.
    auto thumb = ui::make<HalfBlurLabView>(gfx::Rect{0, 0, 160, 200}, true);
    h.window()->addSubview(thumb);
    thumb->setupViews();
    h.runUntilIdle();
    EXPECT_TRUE(thumb->srcImage);
    EXPECT_TRUE(thumb->bluredImage);
    EXPECT_FALSE(thumb->srcImgView->isUserInteractionEnabled());
    EXPECT_EQ(thumb->titleNode->fontSize, 60);
    EXPECT_EQ(thumb->titleNode->wording.value_or(""), "Vistaloom");
    EXPECT_EQ(thumb->itemBlurRadius(), 30);
}

TEST_F(HalfBlur, CaptionDragKeepsBothHalvesAlignedAndATapEditsIt) {
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, stripedPicture(600, 800, kRed, kBlue));
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->contentView->frame(), gfx::Rect(0, 0, 300, 400));
    const double body = lab->bodyView->bounds().width();
    // The caption is wider than the body: fitted to 290 points.
    EXPECT_NEAR(lab->titleHollowView->bounds().width(), body - 10, 1e-9);
    int edits = 0, selects = 0;
    lab->editTitleBlock = [&] { ++edits; };
    lab->selectBlock = [&](const vl::LabNodePtr&) { ++selects; };
    const gfx::Point start = lab->titleHollowView->center();
    // The drag starts on the caption's centre. The check below asks for more than half of the 60
    // points, so it does not depend on how much of the movement passes before the pan begins.
    h.drag({start.x, start.y}, {start.x + 20, start.y + 60}, 8);
    h.runUntilIdle();
    const gfx::Point moved = lab->titleHollowView->center();
    EXPECT_GT(moved.y, start.y + 30);
    EXPECT_NEAR(lab->titleNode->ratioCenter.y, moved.y / 400, 1e-9);
    EXPECT_NEAR(lab->titleMaskLayer->position().x, moved.x, 1e-9);
    // One layer is placed in the whole body and the other in the right half, whose origin lies
    // half a body further right. For the glyphs to meet at the seam their x must differ by exactly
    // that, 150 points in a body of 300.
    EXPECT_NEAR(lab->titleMaskLayer->position().x - lab->titleTextLayer->position().x, body / 2, 1e-9);
    EXPECT_NEAR(lab->titleMaskLayer->position().y, lab->titleTextLayer->position().y, 1e-9);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    h.tap(moved);
    h.runUntilIdle();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(selects, 0);
    // A point near the top left corner, off the caption: this tap reaches the photo, which is
    // selected and becomes item 0, while the tap on the caption reported only an edit.
    h.tap({40, 20});
    h.runUntilIdle();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(lab->editingIndex(), 0);
}

TEST_F(HalfBlur, PinchAndPanSnapBackAndWriteTheCrop) {
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, stripedPicture(600, 800, kRed, kBlue));
    ASSERT_TRUE(lab);
    h.pinch(gfx::Point{80, 60}, 2.0, 10);
    h.runUntilIdle();
    const gfx::Rect zoomed = lab->srcImgView->frame();
    EXPECT_GT(zoomed.width(), 300);
    EXPECT_NEAR(lab->blurView->frame().width(), zoomed.width() / 2, 1e-9);
    // A zoom of exactly 2 about x = 80 would put the photo's left edge at 80 - 160 = -80. Another
    // 250 points to the right would bring it to 170, leaving a gap inside the body that the
    // snap-back has to close.
    h.drag({80, 60}, {80 + 250, 60 + 40}, 10);
    // Gives the snap-back animation time to end, since the settled frame and the crop are checked
    // next.
    h.advance(0.35);
    h.runUntilIdle();
    const gfx::Rect settled = lab->srcImgView->frame();
    EXPECT_NEAR(settled.x(), 0, 1e-6);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    EXPECT_EQ(lab->srcImgLayer->frame(), settled);
    // The crop is kept as shares of the photo's own width, so it holds at other canvas sizes: a
    // photo 600 points wide in a body of 300 has a width ratio of 0.5.
    const vl::LabNode& node = *lab->nodeArray[0];
    EXPECT_NEAR(node.xRatio, settled.x() / settled.width(), 1e-9);
    EXPECT_NEAR(node.widthRatio, 300 / settled.width(), 1e-9);
    // A relayout puts the photo where the crop says.
    lab->setupViews();
    EXPECT_NEAR(lab->srcImgView->frame().width(), settled.width(), 1e-6);
}

TEST_F(HalfBlur, ExportShowsTheCanvasAtTheReportedSize) {
    // The width asked for goes to the canvas's shorter side. For 300 x 400 the factor is 1080 /
    // 300 = 3.6 and the height 1440; for 400 x 300 it is 1201 / 300, and 1601.33 becomes 1601.
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    const Case cases[] = {
        {"phone-390", {300, 400}, 1080, {1080, 1440}},
        {"phone-375", {400, 300}, 1201, {1601, 1201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto lab = filled(h, c.canvas, stripedPicture(800, 800, kRed, kBlue));
        ASSERT_TRUE(lab);
        ASSERT_TRUE(lab->bluredImage);
        // A small caption in the middle of the left half.
        lab->titleNode->wording = "H";
        // A quarter of the way across is the middle of the blurred half, so the whole letter is
        // cut from the blur. The layout after it has to run before the job, which freezes what is
        // on screen.
        lab->titleNode->ratioCenter = {0.25, 0.5};
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        EXPECT_EQ(job.render().image->pixelSize(), c.expected);

        // Pixels per canvas point, used to turn canvas positions into pixels of the export.
        const double m = c.width / std::min(c.canvas.width, c.canvas.height);
        const auto at = [&](double x, double y) { return picture->pixelAt(int(x * m), int(y * m)); };
        const gfx::Rect area = lab->itemFrame;
        const double W = area.width(), H = area.height();
        // Left, away from the glyph: the blurred mix under the veil (no pure stripe colour).
        const gfx::RGBA8 veiled = at(area.x() + W * 0.05, area.y() + H * 0.1);
        EXPECT_FALSE(near(veiled, kRed, 30));
        EXPECT_FALSE(near(veiled, kBlue, 30));
        // The channels of an even mix add up to about 320, the very sum asked for here, so the
        // white veil has to lift the colour above it.
        EXPECT_GT(int(veiled.r) + veiled.g + veiled.b, 220 + 40 + 30 + 30);
        // Right, away from the caption: the sharp stripes.
        long pure = 0;
        // Steps one exported pixel at a time. An area 300 points wide at 3.6 pixels a point gives
        // 378 samples, of which more than 302 must match; the rest leaves room for blended pixels
        // at the stripe edges.
        for (double x = area.x() + W * 0.6; x < area.x() + W * 0.95; x += 1 / m) {
            const gfx::RGBA8 p = at(x, area.y() + H * 0.1);
            if (near(p, kRed, 8) || near(p, kBlue, 8)) ++pure;
        }
        EXPECT_GT(pure, long(W * 0.35 * m * 0.8));
        // Through the glyph on the left: sharp stripes again.
        const gfx::Rect glyph = lab->titleHollowView->frame();
        long sharp = 0;
        // Scans the letter's whole box, though only its strokes show the sharp photo. The count
        // asked for is therefore small.
        for (double x = glyph.x(); x < glyph.maxX(); x += 1 / m)
            for (double y = glyph.y(); y < glyph.maxY(); y += 2 / m) {
                const gfx::RGBA8 p = at(x, y);
                if (near(p, kRed, 8) || near(p, kBlue, 8)) ++sharp;
            }
        EXPECT_GT(sharp, 100);

        if (std::string(c.device) == "phone-390") {
            // The thumbnail beside the export, in one picture.
            auto thumb = ui::make<HalfBlurLabView>(gfx::Rect{0, 0, 300, 400}, true);
            h.window()->addSubview(thumb);
            thumb->setupViews();
            h.runUntilIdle();
            gfx::ImagePtr shot = vl::PublicFunction::screenshotWithView(thumb, 0);
            ASSERT_TRUE(shot);
            const gfx::Size ts = shot->pixelSize();
            // The export is drawn at 675 x 900, its own 3:4 shape, which is why the sheet is made
            // for the first case only.
            const int sheetW = int(ts.width + 20 + 900 * 0.75), sheetH = int(std::max(ts.height, 1200.0 * 0.75));
            auto bitmap = gfx::Bitmap::create(sheetW, sheetH, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
            bitmap->fill({235, 235, 235, 255});
            auto context = gfx::BitmapContext::wrap(bitmap, gfx::BitmapContext::Origin::TopLeft);
            ASSERT_TRUE(context);
            context->drawImage({0, 0, ts.width, ts.height}, shot);
            context->drawImage({ts.width + 20, 0, 900 * 0.75, 1200 * 0.75}, picture);
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/half_blur_thumb_and_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*context->makeImage())).ok());
        }
    }
}

TEST_F(HalfBlur, AMissingPhotoIsCounted) {
    // The photo has to be a real file in the library here, since a picture held in memory could
    // not disappear between two exports.
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *stripedPicture(600, 800, kRed, kBlue), gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, assetNamed("a.jpg"));
    ASSERT_TRUE(lab->srcImage);
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // The canvas still holds the loaded picture, but the export goes back to the file. It must
    // still return an image of full size, 600 / 300 = 2 pixels a point, and report the photo it
    // could not read.
    std::filesystem::rename(root / "a.jpg", tmp / "a.jpg");
    result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(600, 800));
    EXPECT_EQ(result.missingPhotoCount, 1);
}

}  // namespace
