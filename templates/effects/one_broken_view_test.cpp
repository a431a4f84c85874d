// The broken strips (70): its two modes and catalogue row, the slot's fit between the paddings,
// the strip table, the editor's set-up, and exports measured by their pixels and read back from
// the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/decode_budget.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects.h"
#include "templates/effects/one_broken_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::OneBrokenView;

// How two pictures of one size differ: the pixels more than a level apart in any channel, the
// largest difference and the peak signal-to-noise ratio in dB (99 when they agree).
struct Apart {
    long differ = 0;
    int most = 0;
    double psnr = 99;
};
Apart pixelsApart(const gfx::Image& a, const gfx::Image& b) {
    Apart out;
    double sum = 0;
    const gfx::Size s = a.pixelSize();
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            int d = 0;
            for (int c : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                d = std::max(d, std::abs(c));
                sum += double(c) * c;
            }
            out.most = std::max(out.most, d);
            if (d > 1) ++out.differ;
        }
    if (sum > 0) out.psnr = 10 * std::log10(255.0 * 255.0 * 3 * s.width * s.height / sum);
    return out;
}

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{220, 40, 40, 255}, kBlue{40, 60, 210, 255};

class OneBroken : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    static std::shared_ptr<OneBrokenView> laidOut(gfx::Size size, gfx::ImagePtr photo) {
        auto lab = std::dynamic_pointer_cast<OneBrokenView>(vl::LabRegistry::shared().makeEditable(70));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (photo) lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setFrame({gfx::Point{}, size});
        lab->reloadDataAtIndex(-1);
        lab->setupViews();
        return lab;
    }
};

TEST_F(OneBroken, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<OneBrokenView>(vl::LabRegistry::shared().makeThumb(70));
    auto live = std::dynamic_pointer_cast<OneBrokenView>(vl::LabRegistry::shared().makeEditable(70));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<OneBrokenView> lab; bool thumb; std::int64_t padding, spacing; };
    for (const Case& c : {Case{thumb, true, 10, 3}, Case{live, false, 20, 6}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.maxNodeCount, 1);
        ASSERT_EQ(c.lab->nodeArray.size(), 1u);
        EXPECT_EQ(c.lab->nodeArray[0]->emptyNode(), !c.thumb);   // the demo photo in the thumbnail
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(s.paddingLeft, c.padding);
        EXPECT_EQ(s.paddingRight, c.padding);
        EXPECT_EQ(s.paddingTop, c.padding);
        EXPECT_EQ(s.paddingBottom, c.padding);
        EXPECT_EQ(s.itemSpacing, c.spacing);
        EXPECT_TRUE(s.allowPaper && s.allowCanvasRatio && s.autoCanvasRatio && s.allowItemRatio);
        EXPECT_EQ(s.canvasRatio, -1);
        EXPECT_EQ(s.itemRatio, -1);
        EXPECT_EQ(s.canvasRatioString, "Auto");
        EXPECT_EQ(s.canvasColorArray, std::vector<gfx::Color>{gfx::Color::displayP3(1, 1, 1, 1)});
        // The slot is masked by the strips and never selected by a tap.
        EXPECT_EQ(c.lab->srcItemView->layer()->mask(), c.lab->shapeMaskLayer);
        EXPECT_FALSE(c.lab->srcItemView->tapBlock);
    }
    // The catalogue frames the thumbnail at its demo photo's ratio inside the paddings.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(70);
    ASSERT_TRUE(row);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
    const double rho = thumb->nodeArray[0]->srcRatio();
    const gfx::Size fit = vl::LabThumbLayout::regularSize(*row, in, box);
    const double tall = 20 + (box.F() - 20) / rho;
    if (tall <= box.G())
        EXPECT_EQ(fit, gfx::Size(box.F(), tall));
    else
        EXPECT_EQ(fit, gfx::Size(20 + (box.G() - 20) * rho, box.G()));
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(70, *thumb, box);
    EXPECT_EQ(thumb->bounds().size, frame.size);
    const gfx::Rect slot = thumb->srcItemView->frame();
    EXPECT_NEAR(slot.width() / slot.height(), rho, 0.01);
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->srcItemView->imageView()->image());
}

TEST_F(OneBroken, SlotSharesTheSpareRoomInTheRatioOfItsPaddings) {
    host::testing::Harness h("phone-390");
    struct Case { const char* what; gfx::Size photo; gfx::Size canvas; std::int64_t l, r, t, b; gfx::Rect slot; };
    const Case cases[] = {
        // A wide photo fits the width and sits in the middle of the spare room.
        {"wide", {400, 200}, {390, 390}, 20, 20, 20, 20, {20, 107.5, 350, 175}},
        // Bottom padding 0 (counted as 1): the top margin takes nearly all the spare room.
        {"no bottom", {400, 200}, {390, 390}, 20, 20, 20, 0, {20, 215 * 20.0 / 21, 350, 175}},
        // A tall photo fits the height and is centred between left and right in their ratio.
        {"tall", {200, 400}, {390, 390}, 30, 10, 20, 20, {(390 - 175) * 0.75, 20, 175, 350}},
        // Two zero paddings share equally.
        {"zero sides", {200, 400}, {390, 390}, 0, 1, 20, 20, {107.5, 20, 175, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lab = laidOut(c.canvas, solid(int(c.photo.width), int(c.photo.height), kRed));
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = c.l;
            s.paddingRight = c.r;
            s.paddingTop = c.t;
            s.paddingBottom = c.b;
        });
        lab->setupViews();
        const gfx::Rect slot = lab->srcItemView->frame();
        EXPECT_NEAR(slot.x(), c.slot.x(), 1e-9);
        EXPECT_NEAR(slot.y(), c.slot.y(), 1e-9);
        EXPECT_NEAR(slot.width(), c.slot.width(), 1e-9);
        EXPECT_NEAR(slot.height(), c.slot.height(), 1e-9);
        EXPECT_EQ(lab->shapeMaskLayer->frame().size, slot.size);
    }
}

TEST_F(OneBroken, StripTable) {
    host::testing::Harness h("phone-390");
    // 350 x 175.5 points: P = 175, strips (350 - 42) / 6 = 51 wide.
    auto lab = laidOut({390, 400}, solid(700, 351, kRed));
    ASSERT_EQ(lab->srcItemView->frame().size, gfx::Size(350, 175.5));
    const std::vector<gfx::Rect> strips = lab->stripRects(350, 175.5, 6);
    ASSERT_EQ(strips.size(), 6u);
    const double tops[] = {43, 31, 7, 24, 8, 45}, heights[] = {96, 122, 161, 126, 157, 94};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(strips[i], gfx::Rect(6 + double(i) * 57, tops[i], 51, heights[i]));
    }
    // The last gap is wider by what the whole strip widths leave: 8 points here, under 6 more.
    EXPECT_EQ(350 - strips[5].maxX(), 8);
    // The mask is the six strips: the photo shows inside them, the canvas in gaps and above.
    const std::optional<gfx::Path> path = lab->shapeMaskLayer->path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->contains({6 + 25, 43 + 50}));
    EXPECT_FALSE(path->contains({6 + 25, 40}));
    EXPECT_FALSE(path->contains({3, 100}));
    EXPECT_FALSE(path->contains({6 + 51 + 3, 100}));
    // A wider spacing narrows every strip and leaves their heights.
    lab->editSettings([](vl::LabSettings& s) { s.itemSpacing = 20; });
    lab->setupViews();
    const std::vector<gfx::Rect> wide = lab->stripRects(350, 175.5, 20);
    ASSERT_EQ(wide.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(wide[i].width(), 35);
        EXPECT_EQ(wide[i].height(), strips[i].height());
    }
    EXPECT_FALSE(lab->shapeMaskLayer->path()->contains({10, 100}));   // now in the first gap
    // Another item ratio re-crops the photo; the strips keep their fractions of its height.
    lab->editSettings([](vl::LabSettings& s) { s.itemRatio = 1; });
    lab->setupViews();
    const gfx::Rect square = lab->srcItemView->frame();
    EXPECT_EQ(square.size, gfx::Size(350, 350));
    const std::vector<gfx::Rect> tallStrips = lab->stripRects(350, 350, 20);
    EXPECT_EQ(tallStrips[2].y(), std::trunc(float(0.04) * 350.0f));
    EXPECT_EQ(tallStrips[2].height(), std::trunc(float(0.92) * 350.0f));
}

TEST_F(OneBroken, EditorSetUpSizesTheCanvas) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(70);
    ASSERT_TRUE(setup && setup->size);
    struct Case { std::string ratioString; double ratio; gfx::Size photo; double hmax; gfx::Size size; };
    const Case cases[] = {
        {"Auto", 0, {400, 300}, 700, {390, 302.5}},    // the photo inside the paddings
        {"", 0, {300, 900}, 700, {(700 - 40) / 3.0 + 40, 700}},   // capped: the width from the height
        {"1:1", 1, {400, 300}, 700, {390, 390}},      // a chosen ratio
        {"3:4", 0.75, {400, 300}, 400, {300, 400}},    // a chosen ratio, capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratioString);
        vl::LabSetupContext context;
        context.labType = 70;
        context.minWidth = 390;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 390;
        vl::LabBaseViewPtr view = setup->create(context);
        view->nodeArray[0]->setupWithPhoto(solid(int(c.photo.width), int(c.photo.height), kRed), -1);
        view->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            if (c.ratio > 0) s.canvasRatio = c.ratio;
        });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(OneBroken, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; gfx::Size canvas; double width; };
    const Case cases[] = {{"phone-390", {390, 300}, 1200}, {"phone-375", {375, 401}, 1001}, {"phone-390", {390, 520}, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.canvas, solid(400, 300, kRed));
        lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b)}; });
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize(c.canvas, c.width);
        EXPECT_EQ(job.size(), expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);
        EXPECT_FALSE(picture->hasAlpha());
        // The strips are rebuilt at the export's scale: S pixels per root point, k root points per
        // canvas point.
        const double S = vl::LabBaseView::screenScale();
        const double k = std::min(expected.width, expected.height) / std::min(c.canvas.width, c.canvas.height) / S;
        const gfx::Rect slot = lab->srcItemView->frame();
        const std::vector<gfx::Rect> strips = lab->exportStripRects(slot.width() * k, slot.height() * k, 6 * k);
        ASSERT_EQ(strips.size(), 6u);
        auto at = [&](double x, double y) { return picture->pixelAt(int((slot.x() * k + x) * S), int((slot.y() * k + y) * S)); };
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect r = strips[i];
            EXPECT_TRUE(near(at(r.midX(), r.midY()), kRed, 4));                    // inside the strip
            EXPECT_TRUE(near(at(r.midX(), r.y() - 3), kBlue, 4));                  // above it
            EXPECT_TRUE(near(at(r.midX(), r.maxY() + 3), kBlue, 4));               // below it
            EXPECT_TRUE(near(at(r.x() - 3, r.midY()), kBlue, 4));                  // in the gap before it
            EXPECT_TRUE(near(at(r.x() + 1, r.midY()), kRed, 4));                   // just inside its edge
        }
        EXPECT_TRUE(near(picture->pixelAt(2, 2), kBlue, 4));
        // Saved as the editor saves it, drawn and encoded in strips at once: the whole picture's pixels.
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*picture, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        ASSERT_EQ(fromBands->image->pixelSize(), expected);
        const Apart apart = pixelsApart(*fromBands->image, *fromWhole->image);
        std::printf("banded against whole: %ld pixels apart, at most %d, PSNR %.1f dB\n", apart.differ, apart.most, apart.psnr);
        EXPECT_EQ(apart.differ, 0) << "largest difference " << apart.most;
        const std::string name = std::string("one_broken_") + c.device + "_" + std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(*picture)).ok());
    }
}

// A smooth two-way ramp with a fine check on it: any row or column drawn from the wrong place of
// the photo shows.
gfx::ImagePtr ramp(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(b->row(y));
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = std::uint8_t(x * 255 / w), u = std::uint8_t(y * 255 / h);
            const std::uint8_t c = ((x / 40 + y / 40) % 2) ? 200 : 40;
            row[4 * x + 0] = c;   // the check shows in a colour channel whichever byte is skipped
            row[4 * x + 1] = v;
            row[4 * x + 2] = std::uint8_t((u + c) / 2);
            row[4 * x + 3] = c;
        }
    }
    return gfx::Image::make(b);
}

TEST_F(OneBroken, LibraryPhotoStreamsIntoTheStripsAsTheWholePictureShowsIt) {
    // Saved as the editor saves it, a library JPEG is streamed a few bands at a time, the part of
    // the photo each strip's rows show: no decode as large as the photo's drawn pixels is held,
    // the pixels are the whole picture's within the averaging, and a photo gone is counted.
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(gfx::writeImageFile((root / "r.jpg").string(), *ramp(1600, 1200), gfx::ImageFileType::JPEG, 0.95));
    ASSERT_TRUE(gfx::writeImageFile((root / "gone.jpg").string(), *ramp(800, 600), gfx::ImageFileType::JPEG, 0.95));
    openLibrary();
    auto lab = laidOut({390, 300}, nullptr);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("r.jpg"), -1);
    lab->setupViews();
    const vl::LabExportResult whole = lab->exportJob(1500).render();
    ASSERT_TRUE(whole.image);
    const gfx::Size px = whole.image->pixelSize();
    gfx::DecodeBudget::shared().resetPeak();
    const vl::LabExportJPEG banded = lab->exportJob(1500).renderJPEG(gfx::kDefaultJPEGQuality);
    const std::uint64_t peak = gfx::DecodeBudget::shared().peakInFlight();
    ASSERT_FALSE(banded.bytes.empty()) << banded.error;
    EXPECT_EQ(banded.missingPhotoCount, 0);
    const gfx::Rect slot = lab->srcItemView->frame();
    const double k = std::min(px.width, px.height) / 300;
    EXPECT_LT(double(peak), slot.width() * slot.height() * k * k * 4 / 2) << "decoded bytes in flight at once";
    gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
    gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
    ASSERT_TRUE(fromBands && fromWhole);
    ASSERT_EQ(fromBands->image->pixelSize(), px);
    const Apart apart = pixelsApart(*fromBands->image, *fromWhole->image);
    std::printf("streamed against whole: %ld pixels apart, at most %d, PSNR %.1f dB\n", apart.differ, apart.most, apart.psnr);
    EXPECT_GT(apart.psnr, 45);
    EXPECT_LE(apart.most, 12);
    EXPECT_TRUE(base::files::writeFileAtomically(fs::path(VL_TEST_OUTPUT_DIR) / "one_broken_streamed.png",
                                                 gfx::encodePNG(*fromBands->image)).ok());

    lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), -1);
    lab->setupViews();
    fs::rename(root / "gone.jpg", tmp / "gone.jpg");
    const vl::LabExportJPEG lost = lab->exportJob(1500).renderJPEG(gfx::kDefaultJPEGQuality);
    EXPECT_EQ(lost.missingPhotoCount, 1);
}

TEST_F(OneBroken, ExportCarriesThePhotosOwnMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    for (const char* model : {"Phone Camera A", "Phone Camera B"}) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        const std::string name = std::string(model).back() == 'A' ? "a.jpg" : "b.jpg";
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(800, 600, kRed), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    openLibrary();
    auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    auto lab = laidOut({390, 300}, nullptr);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), -1);
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(saved(result, "p1.jpg"), "780x600 Display P3\nPhone Camera A\n");
    // A photo replaced between two exports carries its own.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p2.jpg"), "780x600 Display P3\nPhone Camera B\n");
    // A picture that is no library photo carries none.
    lab->nodeArray[0]->setupWithPhoto(solid(400, 300, kRed), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p3.jpg"), "780x600 Display P3\n");
    // A photo deleted behind the library's back is counted, not drawn as if it were there.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
