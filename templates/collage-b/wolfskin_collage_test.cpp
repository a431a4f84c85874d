// The shadowed card (91): registry and thumbnail, the card on the canvases that matter ("Auto",
// paddings of 0, a ratio canvas too short for it), the corner and shadow tools, the editor's
// sizing and catalogue row, slot selection, and the layer-tree export: exactly the reported size on
// scale-2 and scale-3 screens, the card, its shadow and rounded photos, a blurred background,
// missing photos and the same-day metadata rule read back, and the large library photo drawn whole
// and in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/device.h"
#include "platform/ui/screen.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/wolfskin_collage_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

const double kFirst = double(10.0f / 7.0f);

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

gfx::RGBA8 slotColour(std::size_t i) {
    static const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 50, 210, 255}, {230, 200, 30, 255}};
    return colours[i % 4];
}

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The small cell's width at width W with paddings L, R and spacing s (r = 1).
double smallCell(double W, double L, double R, double s) { return (W - L - R - 7 * s - 2 * s * kFirst) / (3 * kFirst + 1); }
// The natural canvas at 390: the card's height plus the paddings of 20.
const double kAutoHeight = 40 + 32 + 3 * smallCell(390, 20, 20, 4);

const gfx::RGBA8 kWhite{255, 255, 255, 255};

class ScopedScreenScale {
public:
    explicit ScopedScreenScale(double scale) : saved_(ui::Screen::main().profile()) {
        ui::DeviceProfile profile = saved_;
        profile.scale = scale;
        ui::Screen::main().applyProfile(profile);
    }
    ~ScopedScreenScale() { ui::Screen::main().applyProfile(saved_); }

private:
    ui::DeviceProfile saved_;
};

class Wolfskin : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // An editable card laid out at `size` with the paddings given (negative: the template's), its
    // first `count` slots (all when negative) holding solid pictures of slotColour(i).
    static std::shared_ptr<vl::WolfskinCollageView> filled(gfx::Size size, long count, double pl = -1, double pr = -1,
                                                           double pt = -1, double pb = -1) {
        auto lab = std::dynamic_pointer_cast<vl::WolfskinCollageView>(vl::LabRegistry::shared().makeEditable(91));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->allowLoadImage = false;
        lab->editSettings([&](vl::LabSettings& s) {
            if (pl >= 0) s.paddingLeft = std::int64_t(pl);
            if (pr >= 0) s.paddingRight = std::int64_t(pr);
            if (pt >= 0) s.paddingTop = std::int64_t(pt);
            if (pb >= 0) s.paddingBottom = std::int64_t(pb);
        });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
    void writePhoto(const std::string& name, const std::string& dateTimeOriginal, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *solidPicture(400, 300, slotColour(2)),
                                                         gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(Wolfskin, RegistryMakesTheThumbnailAndTheEditableCard) {
    auto thumb = std::dynamic_pointer_cast<vl::WolfskinCollageView>(vl::LabRegistry::shared().makeThumb(91));
    auto live = std::dynamic_pointer_cast<vl::WolfskinCollageView>(vl::LabRegistry::shared().makeEditable(91));
    ASSERT_TRUE(thumb && live);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
    EXPECT_TRUE(live->isUserInteractionEnabled());
    ASSERT_EQ(live->nodeArray.size(), 4u);
    EXPECT_EQ(live->firstItemRatio(), kFirst);
    EXPECT_EQ(kFirst, 1.4285714626312256);
    struct Setting { const char* name; std::int64_t live, thumb; };
    const Setting settings[] = {
        {"paddingLeft", live->settings().paddingLeft, 20}, {"paddingBottom", live->settings().paddingBottom, 20},
        {"itemCorner", live->settings().itemCorner, 10},   {"itemSpacing", live->settings().itemSpacing, 4},
        {"maxNodeCount", live->settings().maxNodeCount, 4}, {"shadowRadius", live->settings().shadowRadius, 3},
        {"thumb paddingRight", thumb->settings().paddingRight, 15}, {"thumb itemCorner", thumb->settings().itemCorner, 5},
        {"thumb itemSpacing", thumb->settings().itemSpacing, 2},
    };
    for (const Setting& s : settings) EXPECT_EQ(s.live, s.thumb) << s.name;
    EXPECT_EQ(live->settings().canvasRatioString, "Auto");
    EXPECT_TRUE(live->settings().allowPaper && live->settings().allowCanvasRatio && live->settings().autoCanvasRatio);
    EXPECT_FALSE(live->settings().allowItemRatio);
    EXPECT_EQ(live->nodeArray[0]->targetRatio, kFirst);
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) EXPECT_EQ(live->nodeArray[i]->targetRatio, 1) << i;
        EXPECT_EQ(thumb->nodeArray[i]->image(), nullptr) << i;   // the thumbnail shows its tints
    }
    // The card's shadow is on the body that carries it.
    EXPECT_EQ(live->bodyView()->layer()->shadowRadius(), 3);
    EXPECT_DOUBLE_EQ(live->bodyView()->layer()->shadowOpacity(), double(0.25f));
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(91));
    EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(91));
}

TEST_F(Wolfskin, TheCardOnTheCanvasesThatMatter) {
    struct Case {
        const char* name;
        gfx::Size canvas;
        double pl, pr, pt, pb;
        bool heightBound;
    };
    const Case cases[] = {
        {"auto", {390, kAutoHeight}, 20, 20, 20, 20, false},          // touches the paddings exactly
        {"no top and bottom", {390, 500}, 20, 20, 0, 0, false},        // 0 and 0 count as 1: centred
        {"tall, weights 10 : 30", {390, 500}, 20, 20, 10, 30, false},
        {"too short", {390, 200}, 20, 20, 20, 20, true},              // full height, narrower, centred
        {"too short, weights 10 : 30", {390, 200}, 10, 30, 20, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = filled(c.canvas, 0, c.pl, c.pr, c.pt, c.pb);
        const double s = 4, W = c.canvas.width, H = c.canvas.height;
        double cell, e, h;
        if (!c.heightBound) {
            cell = smallCell(W, c.pl, c.pr, s);
            e = cell;
            h = 3 * e + 2 * s;
        } else {
            h = H - c.pt - c.pb - 6 * s;
            e = (h - 2 * s) / 3;
            cell = e;   // the small cells stay square
        }
        const double w = kFirst * h, bw = w + cell + 7 * s, bh = h + 6 * s;
        const auto weight = [](double p) { return p < 2 ? 1.0 : p; };
        const gfx::Rect body = c.heightBound
            ? gfx::Rect{weight(c.pl) / (weight(c.pl) + weight(c.pr)) * (W - bw), c.pt, bw, bh}
            : gfx::Rect{c.pl, weight(c.pt) / (weight(c.pt) + weight(c.pb)) * (H - bh), bw, bh};
        expectRect(lab->bodyFrame(), body, 1e-6);
        expectRect(lab->contentView()->frame(), {0, 0, bw, bh}, 1e-6);
        ASSERT_EQ(lab->frameArray.size(), 4u);
        expectRect(lab->frameArray[0], {3 * s, 3 * s, w, h}, 1e-6);
        for (std::size_t k = 1; k <= 3; ++k) expectRect(lab->frameArray[k], {w + 4 * s, 3 * s + double(k - 1) * (e + s), cell, e}, 1e-6);
        // The small photos stack exactly as tall as the large one; the card keeps 3 spacings around them.
        EXPECT_NEAR(lab->frameArray[3].maxY(), lab->frameArray[0].maxY(), 1e-6);
        EXPECT_NEAR(bw - lab->frameArray[1].maxX(), 3 * s, 1e-6);
        if (!c.heightBound) EXPECT_NEAR(bw, W - c.pl - c.pr, 1e-6);
    }
    auto automatic = filled({390, kAutoHeight}, 0);
    EXPECT_NEAR(automatic->bodyFrame().maxY(), kAutoHeight - 20, 1e-6);
    // The corner tool rounds the card and every photo.
    automatic->setItemCorner(14);
    EXPECT_EQ(automatic->contentView()->layer()->cornerRadius(), 14);
    for (const auto& view : automatic->itemViewArray) EXPECT_EQ(view->layer()->cornerRadius(), 14);
}

TEST_F(Wolfskin, EditorAndCatalogueSizeTheCanvas) {
    struct Case { double minWidth, maxHeight; const char* ratioString; double canvasRatio; bool paper; gfx::Size expected; };
    const double Y = (200 - 40 - 32) / 3.0;
    const Case cases[] = {
        {390, 800, "Auto", -1, false, {390, kAutoHeight}},
        {390, 200, "Auto", -1, false, {28 + (3 * Y + 8) * kFirst + Y + 40, 200}},   // capped
        {390, 800, "1:1", 1, false, {390, 390}},
        {390, 600, "Wallpaper", 390.0 / 600, true, {390, 600}},                       // paper: the canvas ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ratioString) + " " + std::to_string(c.maxHeight));
        auto setup = vl::LabSetupRegistry::shared().setupFor(91);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = 91;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        auto view = setup->create(context);
        view->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.canvasRatio;
            s.isPaper = c.paper;
        });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }
    // The catalogue at 390 (F = 155) and in a landscape search (F = 171): the card's natural height.
    struct Row { gfx::Size catalogue; bool search; double F; };
    for (const Row r : {Row{{390, 844}, false, 155}, Row{{844, 390}, true, 171}}) {
        SCOPED_TRACE(r.F);
        const vl::LabThumbBox box = vl::LabThumbBox::make(r.catalogue, false, r.search);
        auto thumb = std::dynamic_pointer_cast<vl::WolfskinCollageView>(vl::LabRegistry::shared().makeThumb(91));
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(91, *thumb, box);
        EXPECT_NEAR(frame.width(), r.F, 1e-6);
        EXPECT_NEAR(frame.height(), 30 + 16 + 3 * smallCell(r.F, 15, 15, 2), 1e-6);
        EXPECT_NEAR(thumb->bodyFrame().maxY(), frame.height() - 15, 1e-6);
    }
}

TEST_F(Wolfskin, SlotTapsSelectAndASecondTapEnds) {
    auto lab = filled({390, kAutoHeight}, 0);
    std::vector<vl::LabNodePtr> reported;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
    lab->slotTapped(lab->itemViewArray[1].get());
    EXPECT_EQ(lab->editingIndex(), 1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 1 ? 1.0 : 0.3) << i;
    lab->slotTapped(lab->itemViewArray[1].get());
    EXPECT_EQ(lab->editingIndex(), -1);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], lab->nodeArray[1]);
}

TEST_F(Wolfskin, ExportsAreExactlyTheReportedSizeOnEveryScreenScale) {
    struct Case { double screenScale; gfx::Size canvas; long photos; double width; };
    const Case cases[] = {
        {3, {390, kAutoHeight}, -1, 1080},
        {2, {390, kAutoHeight}, 3, 1080},
        {3, {390, 300}, -1, 4033},        // not a multiple of the scale: still exactly the size
        {2, {390, 500}, 2, 1501.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenScale) + " at " + std::to_string(c.width) + " on " + std::to_string(c.canvas.height));
        ScopedScreenScale screen(c.screenScale);
        auto lab = filled(c.canvas, c.photos);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        const double m = std::trunc(c.width), w = c.canvas.width, h = c.canvas.height;
        EXPECT_EQ(reported, w > h ? gfx::Size(std::trunc(w / h * m), m) : gfx::Size(m, std::trunc(h / w * m)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/wolfskin_" + std::to_string(int(c.screenScale)) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        const double k = std::min(reported.width, reported.height) / std::min(w, h);   // pixels per canvas point
        const gfx::Rect body = lab->bodyFrame();
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect f = lab->frameArray[i].offsetBy(body.x(), body.y());
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            // A photo, or the white card; its rounded corner shows the card.
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * k), int(f.midY() * k)), hasPhoto ? slotColour(i) : kWhite, 8));
            EXPECT_TRUE(near(picture->pixelAt(int(f.x() * k + 1), int(f.y() * k + 1)), kWhite, 8));
        }
        // The card's margin is white; just outside the card its shadow darkens the canvas a little.
        EXPECT_TRUE(near(picture->pixelAt(int((body.x() + 6) * k), int(body.midY() * k)), kWhite, 3));
        const gfx::RGBA8 shade = picture->pixelAt(int(body.x() * k) - 2, int(body.midY() * k));
        EXPECT_LT(shade.r, 253);
        EXPECT_GT(shade.r, 200);
        EXPECT_EQ(picture->pixelAt(2, 2), kWhite);   // far from the card: the canvas
        // The JPEG the editor saves, drawn in strips, has the same size and pixels.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
        const int x = int((body.x() - 1) * k), y = int(body.midY() * k);
        EXPECT_TRUE(near(decoded->image->pixelAt(x, y), picture->pixelAt(x, y), 6));
    }
}

TEST_F(Wolfskin, MissingPhotosAreCountedAndTheMetadataReadBack) {
    writePhoto("a.jpg", "2024:05:06 08:00:00", "Card Camera A");
    writePhoto("b.jpg", "2024:05:06 09:00:00", "Card Camera B");
    writePhoto("e.jpg", "2024:05:06 12:00:00", "Card Camera E");
    writePhoto("late.jpg", "2024:05:09 12:00:00", "Card Camera L");
    openLibrary();
    auto lab = filled({390, kAutoHeight}, 0);
    for (std::size_t i = 0; i < 4; ++i) lab->nodeArray[i]->setupWithPhoto(assetNamed(i % 2 ? "b.jpg" : "a.jpg"), lab->nodeArray[i]->targetRatio);
    lab->setupViews();
    const auto reading = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    vl::LabExportJob job = lab->exportJob(700);
    const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
    EXPECT_EQ(reading(job.render(), "same-day.jpg"), sizeText + "Display P3\nCard Camera A\n");
    // The first photo replaced between two exports: the new one's.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("e.jpg"), lab->nodeArray[0]->targetRatio);
    EXPECT_EQ(reading(lab->exportJob(700).render(), "replaced.jpg"), sizeText + "Display P3\nCard Camera E\n");
    // The last one days later: none.
    lab->nodeArray[3]->setupWithPhoto(assetNamed("late.jpg"), lab->nodeArray[3]->targetRatio);
    EXPECT_EQ(reading(lab->exportJob(700).render(), "late.jpg"), sizeText + "Display P3\n");

    // A photo deleted behind the library's back: counted, its slot the white card.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    const vl::LabExportResult result = lab->exportJob(700).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
    const double k = 700 / kAutoHeight;   // the height is the shorter side
    const gfx::Rect f = lab->frameArray[1].offsetBy(lab->bodyFrame().x(), lab->bodyFrame().y());
    EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * k), int(f.midY() * k)), kWhite, 8));
    fs::rename(tmp / "b.jpg", root / "b.jpg");
    EXPECT_EQ(lab->exportJob(700).render().missingPhotoCount, 0);
}

// Stripes of two colours, 8 pixels wide, on the left half and a plain colour on the right: a blur
// turns the stripes into their mix and keeps the halves apart.
gfx::ImagePtr halvesPicture(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, x >= w / 2 ? gfx::RGBA8{40, 200, 60, 255} : (x / 8) % 2 ? gfx::RGBA8{220, 40, 30, 255} : gfx::RGBA8{30, 90, 230, 255});
    return gfx::Image::make(b);
}

// A blurred background shows around the card in the export as on the canvas: the stripes blurred
// into their mix on the left, the plain half on the right, over the whole picture, for a blurred
// copy larger than the export and one smaller, in the bitmap and in the JPEG drawn in strips.
TEST_F(Wolfskin, TheBlurredBackgroundIsExported) {
    const gfx::RGBA8 kMix{125, 65, 130, 255}, kGreen{40, 200, 60, 255};
    ScopedScreenScale screen(3);
    auto lab = filled({390, 300}, -1);
    lab->bgImage = halvesPicture(1600, 1200);
    lab->editSettings([](vl::LabSettings& s) {
        s.allowBlurBg = true;
        s.bgBlurRadius = 20;
    });
    lab->setupViews();
    base::MainLoop::runUntilIdle(60);
    ASSERT_TRUE(lab->bgBlurImage);
    for (double width : {1080.0, 2000.0}) {
        SCOPED_TRACE(width);
        vl::LabExportJob job = lab->exportJob(width);
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        const gfx::Size size = result.image->pixelSize();
        ASSERT_EQ(size, job.size());
        const int W = int(size.width), H = int(size.height);
        const double k = size.height / 300;
        // Above and below the card (the paddings), at both ends and the middle of each half.
        for (int y : {3, H - 4}) {
            for (int x : {3, W / 4}) EXPECT_TRUE(near(result.image->pixelAt(x, y), kMix, 40)) << x << "," << y;
            for (int x : {3 * W / 4, W - 4}) EXPECT_TRUE(near(result.image->pixelAt(x, y), kGreen, 12)) << x << "," << y;
        }
        // The card and its photos are drawn over it.
        const gfx::Rect body = lab->bodyFrame();
        const gfx::Rect f = lab->frameArray[0].offsetBy(body.x(), body.y());
        EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * k), int(f.midY() * k)), slotColour(0), 8));
        EXPECT_TRUE(near(result.image->pixelAt(int((body.x() + 6) * k), int(body.midY() * k)), kWhite, 3));
        const vl::LabExportJPEG jpeg = lab->exportJob(width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->image->pixelSize(), size);
        for (int x : {3, W / 4, 3 * W / 4, W - 4})
            EXPECT_TRUE(near(decoded->image->pixelAt(x, 3), result.image->pixelAt(x, 3), 10)) << x;
    }
    // Without the blur the sharp picture shows: a stripe, not the mix.
    lab->editSettings([](vl::LabSettings& s) { s.allowBlurBg = false; });
    lab->setupViews();
    const vl::LabExportResult sharp = lab->exportJob(1080).render();
    ASSERT_TRUE(sharp.image);
    long stripes = 0;
    for (int x = 0; x < 60; ++x) {
        const gfx::RGBA8 p = sharp.image->pixelAt(x, 3);
        stripes += near(p, {220, 40, 30, 255}, 12) || near(p, {30, 90, 230, 255}, 12);
    }
    EXPECT_GT(stripes, 30);
}

// The large photo from the library, drawn large enough that it is decoded in bands of rows: four
// horizontal stripes of colour, each shown whole and in its place down the slot (no band lost,
// shifted or seamed with the white card), in the bitmap and in the JPEG drawn in strips; the photo
// gone from the library is counted as one missing photo.
TEST_F(Wolfskin, TheLargeLibraryPhotoComesWholeAndInPlace) {
    const gfx::RGBA8 stripes[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 50, 210, 255}, {230, 200, 30, 255}};
    {
        auto b = gfx::Bitmap::create(1000, 700, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 1000; ++x) b->setPixel(x, y, stripes[y * 4 / 700]);
        const base::Status written =
            gfx::writeImageFile((root / "stripes.jpg").string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.95, nullptr);
        ASSERT_TRUE(written) << written.error();
    }
    openLibrary();
    auto lab = filled({390, kAutoHeight}, -1);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("stripes.jpg"), lab->nodeArray[0]->targetRatio);
    lab->setupViews();
    const double height = 1400;   // the shorter side: the large photo some 1100 rows tall
    const double k = height / kAutoHeight;
    const gfx::Rect f = lab->frameArray[0].offsetBy(lab->bodyFrame().x(), lab->bodyFrame().y());
    const vl::LabExportResult result = lab->exportJob(height).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const vl::LabExportJPEG jpeg = lab->exportJob(height).renderJPEG(gfx::kDefaultJPEGQuality);
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image->pixelSize(), result.image->pixelSize());
    // Every row of the slot's middle column away from the stripes' edges: the stripe it falls in.
    const int x = int(f.midX() * k), top = int(std::ceil(f.y() * k)), bottom = int(f.maxY() * k);
    long checked = 0;
    for (int y = top; y < bottom; ++y) {
        const double at = (y + 0.5 - f.y() * k) / (f.height() * k) * 4;   // in stripes
        if (std::abs(at - std::round(at)) < 0.05) continue;
        const gfx::RGBA8 expected = stripes[std::clamp(int(at), 0, 3)];
        ASSERT_TRUE(near(result.image->pixelAt(x, y), expected, 10)) << "row " << y;
        ASSERT_TRUE(near(decoded->image->pixelAt(x, y), expected, 14)) << "row " << y;
        ++checked;
    }
    EXPECT_GT(checked, 800);

    fs::rename(root / "stripes.jpg", tmp / "stripes.jpg");
    const vl::LabExportResult gone = lab->exportJob(height).render();
    ASSERT_TRUE(gone.image);
    EXPECT_EQ(gone.missingPhotoCount, 1);
    EXPECT_TRUE(near(gone.image->pixelAt(x, int(f.midY() * k)), kWhite, 8));
    fs::rename(tmp / "stripes.jpg", root / "stripes.jpg");
}

}  // namespace
