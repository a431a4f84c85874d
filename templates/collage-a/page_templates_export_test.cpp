// Exports of the heart layout (68), the nine-photo heart (96), the five-photo page (101), the stacked and staggered strips (78, 80), the group centre (69), the avatar grid (84), the bento box (85), the vein (86), the three wide strips (88), the five side (97), the six shift (48), the photo strip (103), four photos with a tall slot (99), the offset rows (51), the pyramid strip (44) and the diamonds (67): each returns
// exactly the size it reported, photos land where the canvas shows them, each renderer fills an
// empty slot its own way, the paper renderer rounds its photos, undeliverable photos are counted,
// and saved files carry the size, the P3 profile and each renderer's metadata rule, read back with
// exiftool and identify.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_template.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/random.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/love_nine_lab_view.h"
#include "templates/collage-a/nine_cut_lab_view.h"
#include "templates/collage-a/arranged_collage_view.h"
#include "templates/collage-a/pyramid_grid_view.h"
#include "templates/collage-a/six_shift_collage_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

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
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// The canvas tint at 0.8 over white, and the light grey of the grey renderers.
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};
const gfx::RGBA8 kLightGrey{241, 244, 248, 255};

// The canvases the editor makes for these templates.
struct Canvas { vl::LabType type; gfx::Size size; };
const double kFiveSideHeight = 352 / (1 / 0.5625 + 2) / 0.5625 + 80;
const double kVeinHeight = 4 * 195 / double(4.0f / 3.0f);
const double kAvatarHeight = 25 + 4 * ((375 - 5 * double(4.0f / 3.0f)) / (3 * double(4.0f / 3.0f)));
const double kBentoHeight = 48 + 81.5 / double(0.625f) + 81.5 / double(2.0f / 3.0f);
const double kLoveNineHeight = 72 + 128.8 + 3 * 128.8 / double(16.0f / 9.0f);
const Canvas kCanvases[] = {{101, {390, 390 / double(0.7f)}}, {96, {390, kLoveNineHeight}}, {68, {350, 500}}, {85, {390, kBentoHeight}}, {78, {390, 593}}, {80, {390, 390}}, {69, {400, 400}}, {84, {390, kAvatarHeight}}, {86, {390, kVeinHeight}}, {88, {375, 301.25}}, {97, {400, kFiveSideHeight}}, {48, {400, 300}}, {103, {390, 1509}}, {99, {390, 260}}, {51, {390, 390}}, {44, {390, 130}}, {67, {350, 175}}};

// The main screen at another scale while it lives.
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

class PageExport : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }

    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& dateTimeOriginal = {},
                    const std::string& model = {}) {
        base::Value::Dictionary exif, tiff;
        if (!dateTimeOriginal.empty()) exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        if (!model.empty()) tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }

    // An editable canvas of the type laid out at `size`, its first `count` slots (all when
    // negative) holding solid pictures of slotColour(i).
    static std::shared_ptr<vl::LabSlotTemplate> filled(vl::LabType type, gfx::Size size, long count) {
        base::seedRandom(3);
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(PageExport, EveryRendererReturnsExactlyTheReportedSizeAndItsPixels) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; gfx::RGBA8 emptyFill; };
    const Case cases[] = {
        {69, {400, 400}, 7, 1080, kTintOverWhite},
        {69, {400, 480}, 13, 1001.5, kTintOverWhite},   // a taller ratio chosen
        {88, {375, 301.25}, 2, 1080, kLightGrey},
        {88, {375, 375 / (16.0 / 9.0)}, -1, 4032, kLightGrey},
        {97, {400, kFiveSideHeight}, 3, 1080, kTintOverWhite},
        {97, {400, 225}, -1, 2000, kTintOverWhite},
        {86, {390, kVeinHeight}, 2, 1080, kLightGrey},
        {86, {390, 390}, -1, 1500, kLightGrey},
        {84, {390, kAvatarHeight}, 4, 1080, kLightGrey},
        {78, {390, 593}, 3, 1080, kTintOverWhite},
        {78, {390, 50}, -1, 600, kTintOverWhite},
        {80, {390, 390}, 4, 1080, kLightGrey},
        {85, {390, kBentoHeight}, 5, 1080, kLightGrey},
        {68, {350, 500}, 13, 1080, kTintOverWhite},
        {68, {350, 300}, -1, 1080, kTintOverWhite},
        {96, {390, kLoveNineHeight}, 6, 1080, kTintOverWhite},
        {101, {390, 390 / double(0.7f)}, 2, 1080, kTintOverWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width));
        auto lab = filled(c.type, c.canvas, c.photos);
        ASSERT_TRUE(lab);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        // The shorter side takes the requested width.
        const double m = std::trunc(c.width), w = c.canvas.width, h = c.canvas.height;
        EXPECT_EQ(reported, w > h ? gfx::Size(std::trunc(w / h * m), m) : gfx::Size(m, std::trunc(h / w * m)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/page_export_" + std::to_string(c.type) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        const double scale = reported.width / c.canvas.width;
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * scale), int(f.midY() * scale)),
                             hasPhoto ? slotColour(i) : c.emptyFill, 8))
                << "slot " << i;
        }
        // The canvas shows in the top-left corner of the padding (the vein and the strips have none).
        if (c.type != 86 && c.type != 78 && c.type != 80) {
            EXPECT_TRUE(near(picture->pixelAt(2, 2), kWhite, 4));
        }
        // The JPEG the editor saves has the same size and pixels.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
        const gfx::Rect f = lab->frameArray.front();
        const int x = int(f.midX() * scale), y = int(f.midY() * scale);
        EXPECT_TRUE(near(decoded->image->pixelAt(x, y), picture->pixelAt(x, y), 12));
    }
}

TEST_F(PageExport, OwnRenderersReturnTheReportedSizeAndTheirPixels) {
    enum Variant { Plain, TallRatio, Down };
    struct Case {
        vl::LabType type;
        gfx::Size canvas;
        long photos;
        double width;
        gfx::Size size;
        gfx::RGBA8 emptyFill;
        double screenScale = 3;
        Variant variant = Plain;
    };
    const double tallRows = 3 * ((390 - 32) / 3.0 / 0.75) + 32;   // the offset rows at 3:4
    const Case cases[] = {
        {48, {400, 300}, 3, 1200, {1600, 1200}, kTintOverWhite},                 // the height is the width asked
        {103, {390, 1509}, 2, 600, {600, 2321}, kTintOverWhite},
        {99, {390, 260}, 3, 900, {1350, 900}, kTintOverWhite},
        {51, {390, 390}, 7, 1000, {1000, 1000}, kTintOverWhite},
        {51, {390, tallRows}, -1, 1000, {std::trunc(390 / tallRows * 1000), 1000}, kTintOverWhite, 3, TallRatio},
        {44, {390, 130}, 4, 1200, {3600, 1200}, kWhite},                         // an empty cell shows the canvas
        {44, {200, 600}, 5, 1000, {1000, 3000}, kWhite, 3, Down},
        {67, {350, 189}, 6, 1001, {1853, 1001}, kWhite, 3},                      // not a multiple of the scale
        {67, {350, 189}, -1, 1001, {1853, 1001}, kWhite, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width) + " scale " + std::to_string(c.screenScale));
        ScopedScreenScale screen(c.screenScale);
        auto lab = filled(c.type, c.canvas, 0);
        ASSERT_TRUE(lab);
        if (c.variant == TallRatio) lab->setItemRatio(0.75);
        if (c.variant == Down) std::dynamic_pointer_cast<vl::PyramidGridView>(lab)->setLayout(1);
        if (c.type == 67) lab->editSettings([](vl::LabSettings& s) { s.canvasRatioString = "Auto"; });
        const std::size_t n = c.photos < 0 ? lab->nodeArray.size() : std::size_t(c.photos);
        for (std::size_t i = 0; i < n; ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.size);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);   // the template's own picture
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.size);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/page_export_" + std::to_string(c.type) + "_" +
                                 std::to_string(int(c.width)) + "_" + std::to_string(int(c.screenScale)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        const double scale = c.size.height / c.canvas.height;
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            if (f.midX() < 0 || f.midY() < 0 || f.midX() >= c.canvas.width || f.midY() >= c.canvas.height) continue;
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * scale), int(f.midY() * scale)), i < n ? slotColour(i) : c.emptyFill, 8))
                << "slot " << i;
        }
        const vl::LabExportJPEG jpeg = job.renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), c.size);
    }
}

TEST_F(PageExport, ShadowTilesDiamondMasksAndPixelCells) {
    // Six shift at 1200 (c = 4): the white tiles cast their shadow into the gaps between the
    // columns; away from the tiles the canvas is white; each photo's corner is rounded.
    {
        auto lab = filled(48, {400, 300}, -1);
        const gfx::Size size = lab->prepareWithMinWidth(1200);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1200);
        ASSERT_TRUE(picture && picture->pixelSize() == size);
        const double c = 4;
        const gfx::RGBA8 gap = picture->pixelAt(int((134.375 + 2) * c), int(100 * c));   // 2 points right of tile 2
        EXPECT_LT(gap.r, 235);
        EXPECT_GT(gap.r, 60);
        EXPECT_TRUE(near(picture->pixelAt(int(5 * c), int(5 * c)), kWhite, 3));
        const gfx::Rect tile = lab->frameArray[2];
        EXPECT_FALSE(near(picture->pixelAt(int(tile.x() * c) + 1, int(tile.y() * c) + 1), slotColour(2), 30));
        EXPECT_TRUE(near(picture->pixelAt(int(tile.x() * c + 8 * c), int(tile.y() * c + 8 * c)), slotColour(2), 8));
        // Square corners: corner 0 leaves the photo whole.
        lab->setItemCorner(0);
        lab->prepareWithMinWidth(1200);
        picture = lab->labScreenshotWithMinWidth(1200);
        EXPECT_TRUE(near(picture->pixelAt(int(std::ceil(tile.x() * c)) + 1, int(std::ceil(tile.y() * c)) + 1), slotColour(2), 8));
    }
    // The diamonds: a slot's photo shows only inside its diamond; the square's corner is canvas.
    {
        auto lab = filled(67, {350, 189}, 0);
        lab->editSettings([](vl::LabSettings& s) { s.canvasRatioString = "Auto"; });
        lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, slotColour(0)), 1);
        lab->setupViews();
        const gfx::Size size = lab->prepareWithMinWidth(1890);   // 10 pixels a point
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1890);
        ASSERT_TRUE(picture && picture->pixelSize() == size);
        const gfx::Rect f = lab->frameArray[0];
        EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * 10), int(f.midY() * 10)), slotColour(0), 8));
        EXPECT_TRUE(near(picture->pixelAt(int((f.x() + 20) * 10), int((f.y() + 20) * 10)), kWhite, 3));
        EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * 10), int((f.y() + 3) * 10)), slotColour(0), 8));   // the top corner
    }
    // The pyramid in whole pixels: at 4032 the small cells are 2016 pixels square and slot 2 is
    // drawn from x = 2016 over the full height.
    {
        auto lab = filled(44, {390, 130}, -1);
        const gfx::Size size = lab->prepareWithMinWidth(4032);
        EXPECT_EQ(size, gfx::Size(12096, 4032));
        EXPECT_EQ(lab->exportState()->frameArray[2], gfx::Rect(2016, 0, 2016, 4032));
        EXPECT_EQ(lab->exportState()->frameArray[3], gfx::Rect(4032, 0, 2016, 2016));
    }
}

TEST_F(PageExport, CornersAreRoundedByTheirRenderer) {
    // itemCorner 20 on each: the paper renderer rounds each photo in proportion; the plain ones
    // keep square corners.
    struct Case { vl::LabType type; gfx::Size canvas; bool rounded; };
    const Case cases[] = {{97, {400, kFiveSideHeight}, true}, {101, {390, 390 / double(0.7f)}, true}, {86, {390, kVeinHeight}, true},
                          {84, {390, kAvatarHeight}, true}, {85, {390, kBentoHeight}, true},
                          {88, {375, 301.25}, false}, {69, {400, 400}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, -1);
        lab->setItemCorner(20);
        lab->setupViews();
        const gfx::Size size = lab->prepareWithMinWidth(1200);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1200);
        ASSERT_TRUE(picture && picture->pixelSize() == size);
        const double scale = size.width / c.canvas.width;
        const gfx::Rect f = lab->frameArray.front();
        // Just inside the slot's top-left corner, and a corner radius in along its diagonal.
        const int cx = int(std::ceil(f.x() * scale)) + 1, cy = int(std::ceil(f.y() * scale)) + 1;
        EXPECT_TRUE(near(picture->pixelAt(cx, cy), c.rounded ? kWhite : slotColour(0), 10));
        const int in = int(20 * scale);
        EXPECT_TRUE(near(picture->pixelAt(cx + in, cy + in), slotColour(0), 8));
    }
}

TEST_F(PageExport, NinePhotoHeartStrokesEveryPhoto) {
    // Stroke 6 points in red: the outer six points of each slot are red, the centre the photo. A
    // stroke wider than the small tiles (the slider's 0.2 x width) still exports at its size.
    struct Case { std::int64_t stroke; };
    for (const Case c : {Case{0}, Case{6}, Case{78}}) {
        SCOPED_TRACE(c.stroke);
        auto lab = std::dynamic_pointer_cast<vl::LoveNineLabView>(filled(96, {390, kLoveNineHeight}, -1));
        ASSERT_TRUE(lab);
        lab->setItemBorderWidth(c.stroke);
        lab->setItemBorderColor(gfx::Color::displayP3(1, 0, 0, 1));
        const gfx::Size size = lab->prepareWithMinWidth(1200);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1200);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), size);
        const double k = size.width / 390;
        const gfx::RGBA8 red{255, 0, 0, 255};
        for (std::size_t i = 0; i < 9; ++i) {
            const gfx::Rect f = lab->frameArray[i];
            const gfx::RGBA8 edge = picture->pixelAt(int((f.x() + 3) * k), int(f.midY() * k));
            const gfx::RGBA8 middle = picture->pixelAt(int(f.midX() * k), int(f.midY() * k));
            EXPECT_TRUE(near(edge, c.stroke > 0 ? red : slotColour(i), 12)) << "slot " << i;
            // The stroke wraps the photo, never covers it: the photo stays in the middle.
            EXPECT_TRUE(near(middle, slotColour(i), 12)) << "slot " << i;
            // Past the slot's width: the stroke is half the photo's shorter side, a tenth in is red.
            if (c.stroke == 78) {
                const gfx::RGBA8 inside = picture->pixelAt(int((f.x() + 0.1 * f.width()) * k), int(f.midY() * k));
                EXPECT_TRUE(near(inside, red, 12)) << "slot " << i;
            }
        }
        if (c.stroke > 0) {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/page_export_96_stroke_" + std::to_string(c.stroke) + ".png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
    }
}

TEST_F(PageExport, CutTileShowsOnlyTheLastAssetSet) {
    writePhoto("first.jpg", solidPicture(300, 300, slotColour(0)));
    writePhoto("second.jpg", solidPicture(300, 300, slotColour(1)));
    openLibrary();
    auto tile = std::dynamic_pointer_cast<vl::NineCutLabView>(vl::LabRegistry::shared().makeThumb(2));
    ASSERT_TRUE(tile);
    tile->setFrame({0, 0, 150, 150});
    tile->layoutIfNeeded();
    // A picture that arrives after another asset was set is dropped, and so is one after none.
    tile->setAsset(assetNamed("first.jpg"));
    tile->setAsset(assetNamed("second.jpg"));
    base::MainLoop::runUntilIdle(5);
    for (int i = 0; i < 50 && !tile->srcImgView->image(); ++i) base::MainLoop::runUntilIdle(0.1);
    ASSERT_TRUE(tile->srcImgView->image());
    EXPECT_TRUE(near(tile->srcImgView->image()->pixelAt(5, 5), slotColour(1), 8));
    tile->setAsset(assetNamed("first.jpg"));
    tile->setAsset(std::nullopt);
    base::MainLoop::runUntilIdle(2);
    EXPECT_FALSE(tile->srcImgView->image());
}

TEST_F(PageExport, UndeliverablePhotosAreCountedAsMissing) {
    writePhoto("kept.jpg", solidPicture(300, 300, slotColour(0)));
    writePhoto("gone.jpg", solidPicture(300, 300, slotColour(1)));
    openLibrary();
    const auto kept = assetNamed("kept.jpg"), gone = assetNamed("gone.jpg");
    for (const Canvas& c : kCanvases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.size, 0);
        lab->nodeArray[0]->setupWithPhoto(kept, lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(gone, lab->nodeArray[1]->targetRatio);
        lab->setupViews();
        fs::rename(root / "gone.jpg", tmp / "gone.jpg");   // deleted behind the library's back
        vl::LabExportJob job = lab->exportJob(600);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), job.size());
        EXPECT_EQ(result.missingPhotoCount, 1);
        EXPECT_FALSE(result.ok());
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 0);   // recounted by every export
    }
}

TEST_F(PageExport, SavedFilesCarrySizeProfileAndTheirMetadataRule) {
    const auto blank = solidPicture(400, 300, slotColour(2));
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Page Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 09:00:00", "Page Camera B");
    writePhoto("c.jpg", blank, "2024:05:06 10:00:00", "Page Camera C");
    writePhoto("e.jpg", blank, "2024:05:06 12:00:00", "Page Camera E");
    openLibrary();
    const std::vector<vl::PhotoItem> shots = {assetNamed("a.jpg"), assetNamed("b.jpg"), assetNamed("c.jpg")};

    struct Case { vl::LabType type; gfx::Size canvas; double width; bool sameDay; };
    const Case cases[] = {
        {69, {400, 400}, 800, true},              // plain: the first photo's properties
        {88, {375, 301.25}, 700, true},           // plain grey: the same rule
        {86, {390, kVeinHeight}, 700, true},      // plain rounded: the same rule
        {97, {400, kFiveSideHeight}, 600, false}, // paper: no metadata
        {78, {390, 593}, 600, true},              // plain
        {80, {390, 390}, 600, true},              // plain grey
        {84, {390, kAvatarHeight}, 600, true},    // plain width-rounded
        {96, {390, kLoveNineHeight}, 600, false}, // paper bordered
        {101, {390, 390 / double(0.7f)}, 600, false},   // paper
        {48, {400, 300}, 600, true},              // the shadow tiles' own renderer
        {51, {390, 390}, 600, true},              // the offset rows' own size
        {44, {390, 130}, 600, false},             // the pyramid passes on no metadata
        {67, {350, 175}, 600, true},              // the diamonds' layer tree
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(shots[i % 3], lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "first.jpg"),
                  sizeText + "Display P3\n" + (c.sameDay ? "Page Camera A\n" : ""));
        if (!c.sameDay) continue;
        // A replaced first photo: the next export carries the new one's properties.
        lab->nodeArray[0]->setupWithPhoto(assetNamed("e.jpg"), lab->nodeArray[0]->targetRatio);
        result = lab->exportJob(c.width).render();
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "second.jpg"), sizeText + "Display P3\nPage Camera E\n");
    }
}

}  // namespace
