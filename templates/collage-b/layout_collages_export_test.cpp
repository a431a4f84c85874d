// Exports of the wide-over-row layouts (31, 32), the five collage (33) and the sandwich (77): each
// returns exactly the size it reported, photos land where the canvas shows them, each renderer
// fills an empty slot its own way, undeliverable photos are counted, and saved files carry the
// size, the P3 profile and the same-day metadata rule, read back with exiftool and identify.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/photo_over_row_view.h"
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
// The canvas tint at 0.8 over white (the sandwich), and the light grey of the others.
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};
const gfx::RGBA8 kLightGrey{241, 244, 248, 255};

const double k43 = double(4.0f / 3.0f);
const double kFiveCollageHeight = 2 * ((390 - 104) * 6.0 / 7.0) + 104;
const double kSandwichHeight = 3 * 193 / k43 + 8;

class LayoutExport : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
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
        lab->reloadDataAtIndex(-1);
        return lab;
    }

    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(LayoutExport, EveryRendererReturnsExactlyTheReportedSizeAndItsPixels) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; gfx::RGBA8 emptyFill; };
    const Case cases[] = {
        {31, {390, 325}, 2, 1080, kLightGrey},
        {31, {600, 325}, -1, 4032, kLightGrey},      // wider than natural: white beside the block
        {32, {400, 500}, 3, 1080, kLightGrey},
        {32, {390, 700}, -1, 1500.5, kLightGrey},    // a fraction of a pixel asked for
        {33, {390, kFiveCollageHeight}, 4, 1080, kLightGrey},
        {33, {390, 400}, -1, 2000, kLightGrey},
        {77, {390, kSandwichHeight}, 3, 1080, kTintOverWhite},
        {77, {390, 390}, -1, 4032, kTintOverWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width) + " on " + std::to_string(c.canvas.height));
        auto lab = filled(c.type, c.canvas, c.photos);
        ASSERT_TRUE(lab);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        // The shorter side takes the requested width, in whole pixels.
        const double m = std::trunc(c.width), w = c.canvas.width, h = c.canvas.height;
        EXPECT_EQ(reported, w > h ? gfx::Size(std::trunc(w / h * m), m) : gfx::Size(m, std::trunc(h / w * m)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/layout_export_" + std::to_string(c.type) + "_" +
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
        // Outside the block the canvas is white: left of the fitted block, or below it.
        const gfx::Rect first = lab->frameArray.front();
        if (first.x() >= 2) {
            EXPECT_TRUE(near(picture->pixelAt(int(first.x() * scale) - 2, int(first.midY() * scale)), kWhite, 4));
        }
        if (first.y() >= 2) {
            EXPECT_TRUE(near(picture->pixelAt(int(first.midX() * scale), int(first.y() * scale) - 2), kWhite, 4));
        }
        // The JPEG the editor saves has the same size and pixels.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            const int x = int(f.midX() * scale), y = int(f.midY() * scale);
            EXPECT_TRUE(near(decoded->image->pixelAt(x, y), picture->pixelAt(x, y), 12)) << "slot " << i;
        }
    }
}

TEST_F(LayoutExport, EdgeToEdgeSlotsAreBandedOnWholePixels) {
    // The row slots of the twins meet at fractions of a pixel; their JPEG frames are moved to whole
    // pixels so that neighbours share their edges exactly and no pixel belongs to two slots.
    struct Case { vl::LabType type; gfx::Size canvas; double width; };
    const Case cases[] = {{31, {390, 325}, 1080}, {32, {390, 700}, 1500.5}, {32, {400, 500}, 4032}, {31, {600, 325}, 4032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width));
        auto lab = std::dynamic_pointer_cast<vl::PhotoOverRowView>(filled(c.type, c.canvas, -1));
        ASSERT_TRUE(lab);
        const gfx::Size size = lab->prepareWithMinWidth(c.width);
        const double k = std::min(size.width, size.height) / std::min(c.canvas.width, c.canvas.height);
        const std::vector<gfx::Rect> aligned = vl::PhotoOverRowView::pixelAlignedFrames(lab->frameArray, k, size.height);
        ASSERT_EQ(aligned.size(), lab->frameArray.size());
        // The pixel boxes the renderer gives them: floor and ceil of the scaled edges (rows from the bottom).
        struct Box { double x0, x1, y0, y1; };
        auto boxOf = [&](const gfx::Rect& r) {
            return Box{std::floor(r.minX() * k), std::ceil(r.maxX() * k), std::floor(size.height - r.maxY() * k),
                       std::ceil(size.height - r.minY() * k)};
        };
        for (std::size_t i = 0; i < aligned.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            const Box b = boxOf(aligned[i]);
            EXPECT_NEAR(b.x0, f.minX() * k, 0.5 + 1e-9) << "slot " << i;
            EXPECT_NEAR(b.x1, f.maxX() * k, 0.5 + 1e-9) << "slot " << i;
            EXPECT_NEAR(b.y1, size.height - f.minY() * k, 0.5 + 1e-9) << "slot " << i;
            if (i >= 2) {
                EXPECT_EQ(b.x0, boxOf(aligned[i - 1]).x1) << "slot " << i;   // the row, side by side
            }
            if (i >= 1) {
                EXPECT_EQ(b.y1, boxOf(aligned[0]).y0) << "slot " << i;       // under the top photo
            }
        }
        // The JPEG shows every photo over its slot, none of the canvas along the seams.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        EXPECT_EQ(jpeg.missingPhotoCount, 0);
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), size);
        const gfx::Rect top = aligned.front();
        const int seamY = int(std::lround(top.maxY() * k));
        for (int x = int(top.minX() * k) + 4; x < int(top.maxX() * k) - 4; x += 3) {
            const gfx::RGBA8 p = decoded->image->pixelAt(x, seamY);
            EXPECT_FALSE(p.r > 235 && p.g > 235 && p.b > 235) << "white at the seam, x " << x;
        }
    }
}

TEST_F(LayoutExport, ExportReadsTheFrozenStateNotTheLiveCanvas) {
    // Prepared, then edited before the render: the render shows what was prepared.
    auto lab = filled(31, {390, 325}, -1);
    vl::LabExportJob job = lab->exportJob(780);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 200, {10, 10, 10, 255}), 2);
    lab->setItemRatio(0.5);
    lab->setupViews();
    const vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(936, 780));   // 2.4 pixels a point
    EXPECT_TRUE(near(result.image->pixelAt(468, 234), slotColour(0), 8));
    EXPECT_TRUE(near(result.image->pixelAt(156, 624), slotColour(1), 8));
}

TEST_F(LayoutExport, UndeliverablePhotosAreCountedAsMissing) {
    writePhoto("kept.jpg", solidPicture(300, 300, slotColour(0)));
    writePhoto("gone.jpg", solidPicture(300, 300, slotColour(1)));
    openLibrary();
    const auto kept = assetNamed("kept.jpg"), gone = assetNamed("gone.jpg");
    struct Case { vl::LabType type; gfx::Size canvas; gfx::RGBA8 emptyFill; };
    const Case cases[] = {{31, {390, 325}, kLightGrey}, {32, {400, 500}, kLightGrey},
                          {33, {390, kFiveCollageHeight}, kLightGrey}, {77, {390, kSandwichHeight}, kTintOverWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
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
        // The missing photo's slot shows the empty fill.
        const double scale = job.size().width / c.canvas.width;
        const gfx::Rect f = lab->frameArray[1];
        EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * scale), int(f.midY() * scale)), c.emptyFill, 8));
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 0);   // recounted by every export
    }
}

TEST_F(LayoutExport, SavedFilesCarrySizeProfileAndTheSameDayRule) {
    const auto blank = solidPicture(400, 300, slotColour(2));
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Layout Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 19:00:00", "Layout Camera B");
    writePhoto("c.jpg", blank, "2024:05:07 06:59:00", "Layout Camera C");   // 11 h 59 min after b
    writePhoto("late.jpg", blank, "2024:05:08 09:00:00", "Layout Camera L");
    writePhoto("e.jpg", blank, "2024:05:06 12:00:00", "Layout Camera E");
    openLibrary();
    const std::vector<vl::PhotoItem> sameDay = {assetNamed("a.jpg"), assetNamed("b.jpg"), assetNamed("c.jpg")};

    enum class Fill { SameDay, LateLast, OneFromFiles };
    struct Case { vl::LabType type; gfx::Size canvas; Fill fill; const char* model; };
    const Case cases[] = {
        {33, {390, kFiveCollageHeight}, Fill::SameDay, "Layout Camera A\n"},   // each within 12 h of the one before
        {31, {390, 325}, Fill::SameDay, "Layout Camera A\n"},
        {77, {390, kSandwichHeight}, Fill::SameDay, "Layout Camera A\n"},
        {32, {400, 500}, Fill::LateLast, ""},        // the last photo two days later: none
        {33, {390, kFiveCollageHeight}, Fill::OneFromFiles, ""},   // a picture from Files: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(int(c.fill)));
        auto lab = filled(c.type, c.canvas, 0);
        const std::size_t n = lab->nodeArray.size();
        for (std::size_t i = 0; i < n; ++i) {
            vl::PhotoItem item = sameDay[std::min<std::size_t>(i, 2)];
            if (c.fill == Fill::LateLast && i + 1 == n) item = assetNamed("late.jpg");
            if (c.fill == Fill::OneFromFiles && i == 1) item = solidPicture(200, 200, slotColour(1));
            lab->nodeArray[i]->setupWithPhoto(item, lab->nodeArray[i]->targetRatio);
        }
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(700);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "first.jpg"), sizeText + "Display P3\n" + c.model);
        if (c.fill != Fill::SameDay) continue;
        // A replaced first photo: the next export carries the new one's properties.
        lab->nodeArray[0]->setupWithPhoto(assetNamed("e.jpg"), lab->nodeArray[0]->targetRatio);
        result = lab->exportJob(700).render();
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "second.jpg"), sizeText + "Display P3\nLayout Camera E\n");
    }
}

TEST_F(LayoutExport, AnEnlargedTopPhotoKeepsThePicturesPixelsInTheJPEG) {
    // Library photos smaller than their slots at the export size: the top photo is drawn larger
    // than its file has it (the row photos are not). The banded JPEG must give the whole-picture
    // render's pixels, the top photo's edge rows included (an edge row of partial coverage spread
    // inwards by the enlarging would show there as a lighter line), and count a photo that is gone.
    auto gradient = [](int w, int h, int tone) {
        auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b->setPixel(x, y, {std::uint8_t(20 + 200 * x / w), std::uint8_t(30 + 180 * y / h),
                                   std::uint8_t(tone + (x < w / 2) * 40 + (y < h / 2) * 50), 255});
        return gfx::Image::make(b);
    };
    writePhoto("top.jpg", gradient(600, 450, 60));
    writePhoto("row.jpg", gradient(1600, 1200, 100));
    openLibrary();
    // Every slot edge on whole pixels at these sizes: 31 at 4 pixels a point, 32 at 2.
    struct Case { vl::LabType type; gfx::Size canvas; double width; };
    const Case cases[] = {{31, {390, 325}, 1300}, {32, {390, 487.5}, 780}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed(i == 0 ? "top.jpg" : "row.jpg"), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        const vl::LabExportResult picture = lab->exportJob(c.width).render();
        ASSERT_TRUE(picture.image);
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        EXPECT_EQ(jpeg.missingPhotoCount, 0);
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        const gfx::ImagePtr a = picture.image, b = decoded->image;
        ASSERT_EQ(b->pixelSize(), a->pixelSize());
        const int W = int(a->pixelSize().width), H = int(a->pixelSize().height);
        const double k = W / c.canvas.width;
        const gfx::Rect top = lab->frameArray.front();
        ASSERT_GT(top.height() * k, 450 * 1.5);   // enlarged
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/layout_enlarged_" + std::to_string(c.type);
        EXPECT_TRUE(base::files::writeFileAtomically(path + ".jpg", jpeg.bytes).ok());
        EXPECT_TRUE(base::files::writeFileAtomically(path + ".png", gfx::encodePNG(*a)).ok());
        double squares = 0, worstRow = 0;
        int worstAt = -1;
        for (int y = 0; y < H; ++y) {
            double rowTotal = 0;
            for (int x = 0; x < W; ++x) {
                const gfx::RGBA8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
                for (const int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                    squares += double(d) * d;
                    rowTotal += std::abs(d);
                }
            }
            if (y < int(std::lround(top.maxY() * k)) && rowTotal / (3.0 * W) > worstRow) {
                worstRow = rowTotal / (3.0 * W);
                worstAt = y;
            }
        }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * W * H)));
        EXPECT_GE(psnr, 40.0);
        EXPECT_LT(worstRow, 3.0) << "row " << worstAt;
        // The top photo deleted behind the library's back: counted, its slot the light grey.
        fs::rename(root / "top.jpg", tmp / "top.jpg");
        const vl::LabExportJPEG gone = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        fs::rename(tmp / "top.jpg", root / "top.jpg");
        ASSERT_FALSE(gone.bytes.empty()) << gone.error;
        EXPECT_EQ(gone.missingPhotoCount, 1);
        const gfx::DecodeResult shown = gfx::decodeImage(gone.bytes);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(near(shown->image->pixelAt(int(top.midX() * k), int(top.midY() * k)), kLightGrey, 6));
        EXPECT_TRUE(near(shown->image->pixelAt(int(top.midX() * k), int(top.maxY() * k) - 2), kLightGrey, 6));
    }
}

}  // namespace
