// The half text template (110): a thumbnail that the catalogue makes but does not list, the
// caption's calendar year around New Year, the caption's fit (width first, then height) and box,
// the content at the photo's own ratio, the tap, the editor's sizing, and the export: exactly the
// reported size, the photo on the left and only through the glyphs on the right, a turned caption
// cut to its box, missing photos counted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/lab_catalogue.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/half_text_lab_view.h"

namespace {

using host::testing::Harness;
using photos::testing::near;
using vl::HalfTextLabView;

// Fills the whole picture with one opaque colour, so a test can tell photo from canvas by a
// pixel's colour alone, wherever the crop and scale put that pixel.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{220, 40, 30, 255};
const gfx::RGBA8 kWhite{255, 255, 255, 255};

class HalfText : public photos::testing::LibraryFixture {
protected:
    // The library fixture is set up first, then this thread is marked as the main one, and the
    // effects are registered last. The tests look type 110 up in the registries, so registration
    // has to come before them.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Builds an editable lab the way the tests need it: in the window so that taps reach it, with
    // its photo and frame set before setupViews, since the layout depends on both. Running until
    // idle lets pending work finish before frames are read. The result is null when the registry
    // gives no such lab, so callers assert on it first.
    static std::shared_ptr<HalfTextLabView> filled(Harness& h, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = std::dynamic_pointer_cast<HalfTextLabView>(vl::LabRegistry::shared().makeEditable(110));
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

TEST(HalfTextCaption, CalendarYearAndFit) {
    // Around New Year the calendar year is the date's own (a week-based year would say 2027 on
    // 2026-12-31 and 2026 on 2027-01-01 for some weeks).
    EXPECT_EQ(HalfTextLabView::captionWording("20261231235959"), "Vistaloom\n2026");
    EXPECT_EQ(HalfTextLabView::captionWording("20270101000001"), "Vistaloom\n2027");
    // The width open to the caption is the half less the spacing, 150 - 10 = 140. A caption 280
    // wide therefore gets 0.5, and keeps it in the third row although 900 * 0.5 = 450 is still
    // higher than 400. The first row fits both ways and stays at 1: a caption is not enlarged.
    struct Case { gfx::Size caption, half; double spacing, fit; };
    const Case cases[] = {
        {{100, 100}, {150, 400}, 10, 1},
        {{280, 100}, {150, 400}, 10, 140.0 / 280},   // too wide: the width alone decides
        {{280, 900}, {150, 400}, 10, 140.0 / 280},
        {{100, 800}, {150, 400}, 10, 400.0 / 800},   // narrow but tall
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(HalfTextLabView::fitFactor(c.caption, c.half, c.spacing), c.fit);
}

TEST_F(HalfText, ThumbnailIsMadeButNotListedAndTheEditorSizesIt) {
    Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<HalfTextLabView>(vl::LabRegistry::shared().makeLab(110, true));
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->nodeArray[0]->image() || thumb->nodeArray[0]->demoImg());
    EXPECT_FALSE(thumb->srcImgView->isUserInteractionEnabled());
    EXPECT_EQ(thumb->titleNode->fontSize, 60);
    const vl::LabCatalogueEntry* entry = vl::LabCatalogue::entry(110);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->notInList);

    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(110);
    ASSERT_TRUE(setup);
    // A 400 by 300 photo at width 375 needs 375 * 300 / 400 = 281.25 of height. Under a limit of
    // 900 that stands; under 200 both sides shrink by 200 / 281.25, which leaves a width of about
    // 266.67 and keeps the ratio.
    struct Case { double width, limit; int photoW, photoH; gfx::Size size; };
    const Case cases[] = {
        {375, 900, 400, 300, {375, 281.25}},
        {375, 200, 400, 300, {375.0 * 200 / 281.25, 200}},
    };
    for (const Case& c : cases) {
        vl::LabSetupContext context;
        context.labType = 110;
        context.minWidth = c.width;
        context.maxContainerHeight = c.limit;
        context.viewWidth = c.width;
        auto lab = setup->create(context);
        // The photo goes in before the size is asked for, because the expected sizes follow from
        // its ratio.
        lab->nodeArray[0]->setupWithPhoto(solidPicture(c.photoW, c.photoH, kRed), -1);
        const gfx::Size size = setup->size(*lab, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(HalfText, ContentAtThePhotosRatioCaptionRightOfTheMidlineAndTaps) {
    Harness h("phone-390");
    // The photo is 3:4, so at the full width of 300 the content is 400 high and 100 points of the
    // view's height stay outside it.
    auto lab = filled(h, {300, 500}, solidPicture(600, 800, kRed));
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->itemFrame, gfx::Rect(0, 0, 300, 400));
    EXPECT_EQ(lab->srcImgView->frame(), gfx::Rect(0, 0, 300, 400));   // no crop
    EXPECT_EQ(lab->textBodyView->frame(), gfx::Rect(150, 0, 150, 400));
    const gfx::Size caption = lab->titleNode->bounds.size;
    const double d = lab->captionFit;
    EXPECT_NEAR(d, HalfTextLabView::fitFactor(caption, {150, 400}, 0), 1e-12);
    EXPECT_NEAR(lab->textPartLayer->frame().x(), 150, 1e-9);   // itemSpacing 0 right of the midline
    EXPECT_NEAR(lab->textPartLayer->frame().width(), d * caption.width, 1e-9);
    EXPECT_TRUE(lab->textPartLayer->masksToBounds());

    int selects = 0;
    lab->selectBlock = [&](const vl::LabNodePtr&) { ++selects; };
    // The point lies in the left half, on the photo. The first tap selects index 0 and the second
    // clears it to -1; selectBlock runs for both, hence two calls.
    h.tap({60, 200});
    h.runUntilIdle();
    EXPECT_EQ(lab->editingIndex(), 0);
    h.tap({60, 200});
    h.runUntilIdle();
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(selects, 2);
}

TEST_F(HalfText, ExportShowsThePhotoOnlyThroughTheGlyphsOnTheRight) {
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; std::int64_t angle; };
    // The export scales the shorter side to the asked width: 1080 / 250 = 4.32, and 400 * 4.32 =
    // 1728. In the second case 400 * 1201 / 250 = 1921.6 must come out as 1921, so the longer side
    // is cut down to whole pixels, not rounded.
    const Case cases[] = {
        {"phone-390", {250, 400}, 1080, {1080, 1728}, 0},
        {"phone-375", {400, 250}, 1201, {1921, 1201}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto lab = filled(h, c.canvas, solidPicture(int(c.canvas.width * 2), int(c.canvas.height * 2), kRed));
        ASSERT_TRUE(lab);
        lab->titleNode->transformAngle = c.angle;
        // Changing the node's angle alone leaves the mask as it was; it has to be rebuilt before
        // the export job is made.
        lab->reloadTextMask();
        // The job comes first because labScreenshotWithMinWidth draws from the frozen state only.
        // Both ways of drawing must then give exactly the size the job reported.
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        EXPECT_EQ(job.render().image->pixelSize(), c.expected);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);

        // m is the number of export pixels per canvas point, so the samples below can be given in
        // canvas points.
        const double m = c.width / std::min(c.canvas.width, c.canvas.height);
        const auto at = [&](double x, double y) { return picture->pixelAt(int(x * m), int(y * m)); };
        const gfx::Rect area = lab->itemFrame;
        // Left half: the photo everywhere.
        EXPECT_TRUE(near(at(area.x() + area.width() * 0.1, area.y() + 5), kRed, 6));
        EXPECT_TRUE(near(at(area.x() + area.width() * 0.45, area.maxY() - 5), kRed, 6));
        // Right half: the canvas outside the caption's box, the photo in some of its glyphs.
        const gfx::Rect box = lab->textPartLayer->frame();
        EXPECT_TRUE(near(at(area.x() + area.width() * 0.98, area.y() + 2), kWhite, 6));
        long red = 0, outsideRed = 0;
        // Steps of 1 / m points move about one pixel at a time. The caption's box is relative to
        // the content area, so the area's origin is added before comparing.
        for (double x = area.midX(); x < area.maxX(); x += 1 / m)
            for (double y = area.y(); y < area.maxY(); y += 1 / m) {
                const bool inBox = x >= area.x() + box.x() && x < area.x() + box.maxX() && y >= area.y() + box.y() &&
                                   y < area.y() + box.maxY();
                // The tolerance is wider than the 6 used for flat areas, so that slightly blended
                // pixels at glyph edges still count as photo.
                const bool isRed = near(at(x, y), kRed, 40);
                if (isRed && inBox) ++red;
                // The first point right of the midline is left out, as the edge of the left half's
                // photo may blend into it.
                if (isRed && !inBox && x > area.midX() + 1) ++outsideRed;
            }
        EXPECT_GT(red, 100);
        EXPECT_LT(outsideRed, 10);   // a turned caption is cut to its box
        if (std::string(c.device) == "phone-390") {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/half_text_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
    }
}

TEST_F(HalfText, AMissingPhotoIsCounted) {
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *solidPicture(600, 800, kRed), gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    Harness h("phone-390");
    auto lab = filled(h, {300, 400}, assetNamed("a.jpg"));
    ASSERT_TRUE(lab && lab->srcImage);
    EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 0);
    // Moving the file away after loading leaves the lab with its picture on screen but nothing to
    // read at export. The render must still return a picture of full size and count one missing
    // photo.
    std::filesystem::rename(root / "a.jpg", tmp / "a.jpg");
    const vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(600, 800));
    EXPECT_EQ(result.missingPhotoCount, 1);
}

}  // namespace
