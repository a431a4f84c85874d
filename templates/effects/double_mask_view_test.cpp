// The double mask template (19): staggered and side-by-side windows, a square against a 4:3 body
// with its handle and outline, the diagonal between the two photos, the body's 5-point snap, the
// photo's snap-back inside its window (no crop written), the editor's set-up, and the export:
// exactly the reported size, the photos through their masks, the canvas through an empty mask,
// missing photos counted and the same-day metadata read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/photo_part.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/double_mask_view.h"
#include "templates/effects/effects.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::DoubleMaskView;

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
const gfx::RGBA8 kBlue{30, 90, 220, 255};
const gfx::RGBA8 kWhite{255, 255, 255, 255};

void expectRect(const gfx::Rect& a, const gfx::Rect& b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_NEAR(a.width(), b.width(), 1e-6);
    EXPECT_NEAR(a.height(), b.height(), 1e-6);
}

class DoubleMask : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& date, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = date;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }

    // The editor's canvas of `style` at `size` (its canvas ratio set to match), the slots filled
    // with `left` and `right` (none: empty).
    static std::shared_ptr<DoubleMaskView> made(Harness& h, long style, gfx::Size size, const vl::PhotoItem& left,
                                                const vl::PhotoItem& right) {
        vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(19);
        EXPECT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = 19;
        context.minWidth = size.width;
        context.maxContainerHeight = 2000;
        context.viewWidth = size.width;
        context.extraIndex = style;
        auto lab = std::dynamic_pointer_cast<DoubleMaskView>(setup->create(context));
        EXPECT_TRUE(lab);
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatio = size.width / size.height;
            s.canvasRatioString = "";
        });
        setup->size(*lab, context);
        for (int i = 0; i < 2; ++i) {
            const vl::PhotoItem& item = i == 0 ? left : right;
            if (!std::holds_alternative<std::monostate>(item))
                lab->nodeArray[std::size_t(i)]->setupWithPhoto(item, lab->nodeArray[std::size_t(i)]->targetRatio);
        }
        h.window()->addSubview(lab);
        lab->setFrame({{0, 100}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        return lab;
    }
};

TEST(DoubleMaskGeometry, StaggeredAndSideBySideWindows) {
    struct Case { double height, ratio; gfx::Rect left, right; bool staggered; };
    const double b = 300, k07 = double(0.7f), k08 = double(0.8f);
    const double c07 = b * k07, c08 = b * k08;
    const Case cases[] = {
        {k07, 0.75, {double(0.14f) * b, double(0.4f) * b - c07 / 2, c07 * 0.75, c07},
         {b - c07 * 0.75 - double(0.14f) * b, double(0.6f) * b - c07 / 2, c07 * 0.75, c07}, true},
        {k08, 0.5, {b / 2 - c08 * 0.5, b / 2 - c08 / 2, c08 * 0.5, c08}, {b / 2, b / 2 - c08 / 2, c08 * 0.5, c08}, false},
        {1.0, 0.5, {0, 0, 150, 300}, {150, 0, 150, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const vl::DoubleMaskLayout l = DoubleMaskView::windowLayout(b, c.height, c.ratio);
        EXPECT_EQ(l.staggered, c.staggered);
        expectRect(l.left, c.left);
        expectRect(l.right, c.right);
    }
    // The bundle's pairs share one ratio each.
    for (long style = 1; style <= 3; ++style) {
        auto left = DoubleMaskView::maskImage(true, style), right = DoubleMaskView::maskImage(false, style);
        ASSERT_TRUE(left && right) << style;
        EXPECT_DOUBLE_EQ(left->size().width / left->size().height, right->size().width / right->size().height);
    }
}

TEST_F(DoubleMask, ThumbnailShowsTheGreyMasksAndTakesNoTouches) {
    Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<DoubleMaskView>(vl::LabRegistry::shared().makeThumb(19));
    ASSERT_TRUE(thumb);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    ASSERT_EQ(thumb->nodeArray.size(), 2u);
    h.window()->addSubview(thumb);
    thumb->setFrame({0, 100, 155, 155});
    thumb->setupViews();
    h.runUntilIdle();
    auto shot = h.snapshot();
    const double s = shot->scale();
    // Inside the left window: the grey placeholder through the mask; beside both: the canvas.
    const gfx::Rect l = thumb->leftMaskRect;
    EXPECT_TRUE(near(shot->pixelAt(int(l.midX() * s), int((100 + l.midY()) * s)), {153, 153, 153, 255}, 8));
    EXPECT_TRUE(near(shot->pixelAt(int(5 * s), int((100 + 77) * s)), kWhite, 4));
    EXPECT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/double_mask_thumb.png").ok());
    EXPECT_TRUE(thumb->panButton->isHidden());
}

TEST_F(DoubleMask, ASquareCanvasHidesTheHandleAndA43OneMovesTheBody) {
    Harness h("phone-390");
    auto square = made(h, 0, {300, 300}, solidPicture(300, 400, kRed), solidPicture(300, 400, kBlue));
    EXPECT_TRUE(square->panButton->isHidden());
    expectRect(square->bodyView->frame(), {0, 0, 300, 300});

    auto wide = made(h, 0, {400, 300}, solidPicture(300, 400, kRed), solidPicture(300, 400, kBlue));
    EXPECT_FALSE(wide->panButton->isHidden());
    expectRect(wide->bodyView->frame(), {50, 0, 300, 300});
    // The handle, in the body's top-right corner, drags the body; within 5 points of the middle
    // it snaps back there.
    const gfx::Point handle = wide->panButton->center();
    h.drag({handle.x, 100 + handle.y}, {handle.x + 40, 100 + handle.y}, 8);
    h.runUntilIdle();
    EXPECT_NEAR(wide->bodyView->center().x, 240, 1e-6);
    EXPECT_NEAR(wide->contentCenter().x, 0.6, 1e-9);
    // A new layout keeps the dragged body where it is.
    wide->setupViews();
    EXPECT_NEAR(wide->bodyView->center().x, 240, 1e-6);
    const gfx::Point moved = wide->panButton->center();
    h.drag({moved.x, 100 + moved.y}, {moved.x - 37, 100 + moved.y}, 8);
    h.runUntilIdle();
    EXPECT_NEAR(wide->bodyView->center().x, 200, 1e-6);
    EXPECT_NEAR(wide->contentCenter().x, 0.5, 1e-9);
}

TEST_F(DoubleMask, TheDiagonalChoosesThePhotoAndPansSnapBackWithoutACrop) {
    Harness h("phone-390");
    auto lab = made(h, 2, {300, 300}, solidPicture(300, 600, kRed), solidPicture(300, 600, kBlue));
    std::vector<long> selected;
    lab->selectBlock = [&](const vl::LabNodePtr& node) {
        selected.push_back(node == lab->nodeArray[0] ? 0 : 1);
    };
    // Above the rising diagonal the left photo, below it the right one; a second tap deselects.
    h.tap({100, 100 + 100});
    EXPECT_EQ(lab->editingIndex(), 0);
    h.tap({200, 100 + 250});
    EXPECT_EQ(lab->editingIndex(), 1);
    h.tap({200, 100 + 250});
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(selected, (std::vector<long>{0, 1, 1}));
    EXPECT_EQ(lab->tapIndexAt({150, 150}), 0);        // on the diagonal: the left photo for a tap
    EXPECT_FALSE(lab->pinchLeftAt({150, 150}));       // and the right one for a pinch or a pan

    // A pan of the right photo that uncovers its window snaps back over 0.3 s; the crop stays.
    const vl::LabNode before = *lab->nodeArray[1];
    const gfx::Rect start = lab->rightImgView->frame();
    h.drag({220, 100 + 200}, {220 - 60, 100 + 200 + 200}, 10);
    h.advance(0.35);
    h.runUntilIdle();
    const gfx::Rect after = lab->rightImgView->frame();
    EXPECT_NEAR(after.x(), start.x(), 1e-6);   // sideways it could not move without uncovering
    EXPECT_LE(after.y(), 0 + 1e-6);
    EXPECT_GE(after.maxY(), lab->rightView->bounds().height() - 1e-6);
    EXPECT_EQ(lab->nodeArray[1]->yRatio, before.yRatio);
    EXPECT_EQ(lab->nodeArray[1]->heightRatio, before.heightRatio);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
}

TEST_F(DoubleMask, SetUpSizesByTheCanvasRatioAndLoadsTheStylesMasks) {
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(19);
    ASSERT_TRUE(setup);
    struct Case { long style; double width, limit, ratio; gfx::Size size; double height; };
    const Case cases[] = {
        {0, 390, 600, 1, {390, 390}, double(0.7f)},
        {1, 390, 600, 0.75, {390, 520}, double(0.8f)},
        {2, 390, 400, 0.75, {300, 400}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        vl::LabSetupContext context;
        context.labType = 19;
        context.minWidth = c.width;
        context.maxContainerHeight = c.limit;
        context.viewWidth = c.width;
        context.extraIndex = c.style;
        auto lab = std::dynamic_pointer_cast<DoubleMaskView>(setup->create(context));
        ASSERT_TRUE(lab);
        lab->editSettings([&](vl::LabSettings& s) { s.canvasRatio = c.ratio; });
        const gfx::Size size = setup->size(*lab, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-6);
        EXPECT_NEAR(size.height, c.size.height, 1e-6);
        EXPECT_EQ(lab->maxHeightRatio(), c.height);
        EXPECT_EQ(lab->leftMaskImage, DoubleMaskView::maskImage(true, c.style + 1));
        for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, lab->leftMaskImgRatio);
    }
}

TEST_F(DoubleMask, ExportHasTheReportedSizeAndShowsPhotosThroughTheirMasks) {
    struct Case { const char* device; long style; gfx::Size canvas; double width; gfx::Size expected; bool rightEmpty; };
    const Case cases[] = {
        {"phone-390", 0, {300, 300}, 1080, {1080, 1080}, false},
        {"phone-375", 2, {400, 300}, 1500, {2000, 1500}, true},
        {"phone-390", 1, {300, 400}, 999.5, {999, 1332}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device + std::string(" style ") + std::to_string(c.style));
        Harness h(c.device);
        auto lab = made(h, c.style, c.canvas, solidPicture(600, 800, kRed),
                        c.rightEmpty ? vl::PhotoItem{} : vl::PhotoItem{solidPicture(600, 800, kBlue)});
        // The renderer itself gives the reported size (the job never has to redraw it).
        EXPECT_EQ(lab->prepareWithMinWidth(c.width), c.expected);
        const gfx::ImagePtr direct = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->pixelSize(), c.expected);
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), c.expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        // Where the canvas shows each window's middle, the export shows its photo (or, through an
        // empty mask, the canvas); beside the body's corner the canvas.
        const double k = c.expected.width / c.canvas.width;
        const gfx::Point body = lab->bodyView->frame().origin;
        const auto at = [&](const gfx::Rect& r) {
            return result.image->pixelAt(int((body.x + r.midX()) * k), int((body.y + r.midY()) * k));
        };
        EXPECT_TRUE(near(at(lab->leftMaskRect), kRed, 10));
        EXPECT_TRUE(near(at(lab->rightMaskRect), c.rightEmpty ? kWhite : kBlue, 10));
        EXPECT_TRUE(near(result.image->pixelAt(2, 2), kWhite, 4));
        // Saved as the editor saves it, encoded in bands: the whole picture's pixels.
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*result.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        ASSERT_EQ(fromBands->image->pixelSize(), c.expected);
        long differ = 0;
        for (int y = 0; y < int(c.expected.height); y += 2)
            for (int x = 0; x < int(c.expected.width); x += 2)
                if (!near(fromBands->image->pixelAt(x, y), fromWhole->image->pixelAt(x, y), 1)) ++differ;
        EXPECT_EQ(differ, 0);
        if (c.style == 0) {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/double_mask_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*result.image)).ok());
        }
    }
}

TEST_F(DoubleMask, SavedFilesFollowTheSameDayRuleAndMissingPhotosAreCounted) {
    writePhoto("a.jpg", solidPicture(600, 800, kRed), "2024:05:06 08:00:00", "Mask Camera A");
    writePhoto("b.jpg", solidPicture(600, 800, kBlue), "2024:05:06 19:00:00", "Mask Camera B");
    writePhoto("late.jpg", solidPicture(600, 800, kBlue), "2024:05:08 09:00:00", "Mask Camera L");
    openLibrary();
    Harness h("phone-390");
    auto lab = made(h, 0, {300, 300}, assetNamed("a.jpg"), assetNamed("b.jpg"));
    const auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    vl::LabExportResult result = lab->exportJob(900).render();
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(saved(result, "first.jpg"), "900x900 Display P3\nMask Camera A\n");
    // The second photo two days later: no metadata (not the earlier export's).
    lab->nodeArray[1]->setupWithPhoto(assetNamed("late.jpg"), lab->nodeArray[1]->targetRatio);
    result = lab->exportJob(900).render();
    EXPECT_EQ(saved(result, "second.jpg"), "900x900 Display P3\n");
    // A photo deleted behind the library's back is counted.
    fs::rename(root / "late.jpg", tmp / "late.jpg");
    result = lab->exportJob(900).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(900, 900));
    EXPECT_EQ(result.missingPhotoCount, 1);
}

TEST_F(DoubleMask, StreamedWindowRowsAreThePartDrawnThroughTheMask) {
    // A photo with gradients and hard edges, streamed row by row into a window through a soft mask,
    // against its part drawn into a cleared context under the same clips. The photo is small enough
    // that the library keeps no reduced rendition of it, so both read the original.
    auto b = gfx::Bitmap::create(750, 1000, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 750; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 750), std::uint8_t(((x / 37 + y / 41) % 2) ? 200 : 40),
                               std::uint8_t(255 * y / 1000), 255});
    writePhoto("window.jpg", gfx::Image::make(b), "2024:05:06 08:00:00", "Mask Camera A");
    openLibrary();
    vl::LabNode node;
    node.setupWithPhoto(assetNamed("window.jpg"), 0.75);
    // The mask: alpha rising across its left half, full beyond, with a clear hole in the middle.
    auto m = gfx::Bitmap::create(75, 100, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 75; ++x) {
            const bool hole = std::hypot(x - 37.5, y - 50) < 15;
            const std::uint8_t a = hole ? 0 : x < 37 ? std::uint8_t(60 + 195 * x / 37) : 255;
            m->setPixel(x, y, {a, a, a, a});
        }
    const gfx::ImagePtr mask = gfx::Image::make(m);
    const base::Value::Data bytes = vl::photoFileBytes(node);
    ASSERT_FALSE(bytes.empty());
    const gfx::Size bounds{300, 400};
    const gfx::Rect clips[] = {{0, 0, 300, 400}, {-20.3, -10.7, 340.6, 453.9}, {10.5, 20.25, 250, 300}, {-40, 35.5, 200, 420}};
    for (const gfx::Rect& clip : clips) {
        SCOPED_TRACE(std::to_string(clip.x()) + ", " + std::to_string(clip.y()));
        const gfx::Rect whole = vl::aspectFillFrame({node.srcRatio(), 1}, clip);
        const gfx::Rect visible = clip.intersection({0, 0, bounds.width, bounds.height});
        const gfx::ImagePtr got = DoubleMaskView::maskedPhotoRows(node, bytes, whole, visible, clip, bounds, mask);
        ASSERT_TRUE(got);
        const vl::PhotoPart part = vl::photoPart(node, whole, visible, 1);
        ASSERT_TRUE(part.picture && part.streamed);
        auto renderer = gfx::ImageRenderer::begin(bounds, false, 1);
        ASSERT_TRUE(renderer);
        renderer->context().clipToMask({0, 0, bounds.width, bounds.height}, mask);
        renderer->context().clipToRect(clip);
        renderer->context().drawImage(part.frame, part.picture);
        const gfx::ImagePtr expected = renderer->image();
        ASSERT_EQ(got->pixelSize(), expected->pixelSize());
        const gfx::Bitmap &g = *got->bitmap(), &e = *expected->bitmap();
        long differ = 0, covered = 0, partly = 0;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x) {
                if (g.row(y)[x] != e.row(y)[x]) ++differ;
                const std::uint32_t a = e.row(y)[x] >> 24;
                covered += a == 255;
                partly += a > 0 && a < 255;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(covered, 1000);   // the photo shows, fully and through the mask's soft parts
        EXPECT_GT(partly, 1000);
    }
    // A window drawn larger than the photo has pixels is left to the scaling drawing.
    EXPECT_FALSE(DoubleMaskView::maskedPhotoRows(node, bytes, vl::aspectFillFrame({node.srcRatio(), 1}, {0, 0, 1500, 2000}),
                                                 {0, 0, 1500, 2000}, {0, 0, 1500, 2000}, {1500, 2000}, mask));
}

}  // namespace
