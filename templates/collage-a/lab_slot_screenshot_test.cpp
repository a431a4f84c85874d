// The slot export: pixels of a nine-grid export of library photos (slot photos cropped to their
// cells, the spacing, the empty-slot fill, a photo that cannot be delivered) and the same-day
// metadata rule, read back from the saved file with exiftool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/decode_budget.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_slot_screenshot.h"
#include "templates/collage-a/nine_grid_view.h"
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

// A P3 picture whose pixel (x, y) (top-left origin) has colour fn(x, y).
template <class F>
gfx::ImagePtr picture(int w, int h, F fn) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, fn(x, y));
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{220, 30, 40, 255}, kGreen{30, 200, 60, 255}, kWhite{255, 255, 255, 255};

gfx::RGBA8 cellColor(int i) {
    return {std::uint8_t(20 + 25 * i), std::uint8_t(200 - 20 * i), std::uint8_t(60 + 15 * i), 255};
}

class SlotExportTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }

    // Writes a JPEG into the library, with a shot time and camera model when given.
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

    std::shared_ptr<vl::NineGridView> gridWithPhotos(vl::LabType type, gfx::Size canvas,
                                                     const std::vector<vl::PhotoItem>& photos) {
        auto grid = ui::make<vl::NineGridView>(gfx::Rect{}, type, false);
        grid->allowLoadImage = false;   // the slot views need not load; the export fetches itself
        grid->setFrame({0, 0, canvas.width, canvas.height});
        for (std::size_t i = 0; i < photos.size() && i < grid->nodeArray.size(); ++i)
            grid->nodeArray[i]->setupWithPhoto(photos[i], grid->nodeArray[i]->targetRatio);
        grid->setupViews();
        return grid;
    }

    // Saves the export with its metadata and reads "Model" and "DateTimeOriginal" back.
    std::string savedTags(const vl::LabExportResult& result) {
        const fs::path path = tmp / "export.jpg";
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr,
                                                  path.string()));
        return runCommand("exiftool -s -s -s -Model -DateTimeOriginal '" + path.string() + "'");
    }
};

TEST_F(SlotExportTest, NineGridPixelsLandInTheirCells) {
    // Slot 0: bands of red | green | red, so that only the centred square crop (green) may show.
    writePhoto("banded.jpg", picture(400, 300, [](int x, int) { return x < 50 || x >= 350 ? kRed : kGreen; }));
    for (int i = 1; i < 9; ++i)
        if (i != 4 && i != 6)
            writePhoto("cell" + std::to_string(i) + ".jpg", picture(240, 320, [i](int, int) { return cellColor(i); }));
    writePhoto("gone.jpg", picture(100, 100, [](int, int) { return kRed; }));
    openLibrary();
    const photos::Asset gone = assetNamed("gone.jpg");
    fs::remove(root / "gone.jpg");

    std::vector<vl::PhotoItem> photos(9);
    photos[0] = assetNamed("banded.jpg");
    for (int i = 1; i < 9; ++i)
        if (i != 4 && i != 6) photos[std::size_t(i)] = assetNamed("cell" + std::to_string(i) + ".jpg");
    photos[6] = gone;   // slot 4 stays empty; slot 6's file went away behind the library's back
    auto grid = gridWithPhotos(28, {300, 300}, photos);

    vl::LabExportJob job = grid->exportJob(4032.7);
    ASSERT_EQ(job.size(), (gfx::Size{4032, 4032}));
    vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), (gfx::Size{4032, 4032}));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());   // the caller reports the missing photo instead of success

    const double k = 4032.0 / 300, w = 298.0 / 3;
    auto at = [&](double xPoints, double yPoints) {
        return result.image->pixelAt(int(xPoints * k), int(yPoints * k));
    };
    auto cellCentre = [&](int cell) {
        return at(vl::NineGridView::cellColumn(cell) * (w + 1) + w / 2, vl::NineGridView::cellRow(cell) * (w + 1) + w / 2);
    };
    // The crop: green right up to the cell's edges.
    EXPECT_TRUE(near(at(0.3, w / 2), kGreen, 12));
    EXPECT_TRUE(near(at(w - 0.3, w / 2), kGreen, 12));
    EXPECT_TRUE(near(cellCentre(0), kGreen, 12));
    for (int cell : {1, 2, 3, 5, 7, 8}) EXPECT_TRUE(near(cellCentre(cell), cellColor(cell), 12)) << cell;
    // Spacing: the white canvas between the cells.
    EXPECT_EQ(at(w + 0.5, w / 2), kWhite);
    EXPECT_EQ(at(w / 2, 2 * w + 1.5), kWhite);
    // Empty and undelivered slots: the canvas tint (P3 0.922, 0.937, 0.949 at 0.8) over white.
    const gfx::RGBA8 tint{239, 242, 245, 255};
    EXPECT_TRUE(near(cellCentre(4), tint, 2));
    EXPECT_TRUE(near(cellCentre(6), tint, 2));
}

TEST_F(SlotExportTest, WritesTheNineGridOfFixturePhotosForALook) {
    std::vector<vl::PhotoItem> photos;
    for (int i = 1; i <= 9; ++i) {
        gfx::ImagePtr demo = vl::labDemoImage(i);
        ASSERT_TRUE(demo) << "demo photos are made at build time";
        writePhoto("demo" + std::to_string(i) + ".jpg", demo);
    }
    openLibrary();
    for (int i = 1; i <= 9; ++i) photos.push_back(assetNamed("demo" + std::to_string(i) + ".jpg"));
    auto grid = gridWithPhotos(28, {390, 390}, photos);
    grid->editSettings([](vl::LabSettings& s) {
        s.itemSpacing = 3;
        s.itemCorner = 12;
    });
    vl::LabExportResult result = grid->exportJob(1344).render();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.image->pixelSize(), (gfx::Size{1344, 1344}));
    // Rounded corners (12 pt at 1344 / 390 px a point) show the white canvas at the very corner.
    EXPECT_EQ(result.image->pixelAt(1, 1), kWhite);
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/nine_grid_export.png";
    const base::Status written = gfx::writeImageFile(path, *result.image, gfx::ImageFileType::PNG, 1);
    ASSERT_TRUE(written) << written.error();
    std::cout << "nine-grid export written to " << path << std::endl;
}

TEST_F(SlotExportTest, BandedJPEGMatchesTheWholePictureExport) {
    // Rounded, cropped photos with spacing, an empty slot and an undelivered one, at a size whose
    // bands do not divide evenly: the JPEG made in bands decodes to the pixels of the whole picture
    // encoded at once, within a level, with the same metadata and missing count.
    std::vector<vl::PhotoItem> photos;
    for (int i = 1; i <= 9; ++i) {
        gfx::ImagePtr demo = vl::labDemoImage(i);
        ASSERT_TRUE(demo) << "demo photos are made at build time";
        writePhoto("demo" + std::to_string(i) + ".jpg", demo, "2024:05:01 10:0" + std::to_string(i) + ":00", "Bench");
    }
    openLibrary();
    for (int i = 1; i <= 9; ++i) photos.push_back(assetNamed("demo" + std::to_string(i) + ".jpg"));
    for (const bool withGaps : {false, true}) {
        SCOPED_TRACE(withGaps ? "an empty and a missing slot" : "nine photos");
        std::vector<vl::PhotoItem> slots = photos;
        if (withGaps) {
            slots[4] = vl::PhotoItem{};
            writePhoto("gone.jpg", picture(100, 100, [](int, int) { return kRed; }));
            openLibrary();
            slots[6] = assetNamed("gone.jpg");
            fs::remove(root / "gone.jpg");
        }
        auto grid = gridWithPhotos(28, {390, 390}, slots);
        grid->editSettings([](vl::LabSettings& s) {
            s.itemSpacing = 3;
            s.itemCorner = 12;
        });
        const vl::LabExportResult whole = grid->exportJob(1000.5).render();
        const vl::LabExportJPEG banded = grid->exportJob(1000.5).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_TRUE(whole.image);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, whole.missingPhotoCount);
        EXPECT_EQ(banded.missingPhotoCount, withGaps ? 1 : 0);
        EXPECT_EQ(bool(banded.imageInfo), bool(whole.imageInfo));
        const auto wholeJPEG = gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality);
        const gfx::DecodeResult a = gfx::decodeImage(wholeJPEG), b = gfx::decodeImage(banded.bytes);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->pixelSize(), b->image->pixelSize());
        EXPECT_TRUE(b->image->bitmap()->colorSpace()->isSame(*gfx::ColorSpace::displayP3()));
        const gfx::Bitmap &x = *a->image->bitmap(), &y = *b->image->bitmap();
        int worst = 0;
        for (int r = 0; r < x.height(); ++r) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(x.row(r));
            const auto* q = reinterpret_cast<const std::uint8_t*>(y.row(r));
            for (int i = 0; i < x.width() * 4; ++i) worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
        }
        EXPECT_LE(worst, 1);
    }
}

// The largest difference of any channel between two decoded JPEGs of the same size.
int worstLevel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const gfx::DecodeResult x = gfx::decodeImage(a), y = gfx::decodeImage(b);
    if (!x || !y || x->image->pixelSize() != y->image->pixelSize()) return 256;
    const gfx::Bitmap &p = *x->image->bitmap(), &q = *y->image->bitmap();
    int worst = 0;
    for (int r = 0; r < p.height(); ++r) {
        const auto* u = reinterpret_cast<const std::uint8_t*>(p.row(r));
        const auto* v = reinterpret_cast<const std::uint8_t*>(q.row(r));
        for (int i = 0; i < p.width() * 4; ++i) worst = std::max(worst, std::abs(int(u[i]) - int(v[i])));
    }
    return worst;
}

TEST_F(SlotExportTest, StreamedPhotosMatchTheWholePictureExport) {
    // Square corners, so that the JPEG photos are streamed row by row into the strips and averaged
    // onto their cells, on whole pixels or off them (spacing 1 or 3 at 1000.5 px, as the editor's
    // grid lies): landscape, portrait and square photos with full and halved colour resolution.
    // While the export runs no slot's picture is whole in memory, and every export decodes to the
    // whole picture's pixels within a level.
    const gfx::Size sizes[] = {{1344, 1008}, {1008, 1344}, {800, 800},  {2016, 1512}, {672, 896},
                               {1344, 1008}, {1008, 1008}, {1512, 2016}, {896, 672}};
    std::vector<vl::PhotoItem> photos;
    for (int i = 0; i < 9; ++i) {
        const int w = int(sizes[i].width), h = int(sizes[i].height);
        const gfx::ImagePtr image = picture(w, h, [i, w, h](int x, int y) {
            const bool stripe = (x / (2 + i)) % 2 == 0, band = (y / 5) % 3 == 0;
            return gfx::RGBA8{std::uint8_t(255 * x / w), std::uint8_t(stripe ? 40 + 20 * i : 200),
                              std::uint8_t(band ? 255 * y / h : 90), 255};
        });
        const std::string name = "photo" + std::to_string(i) + ".jpg";
        const base::Status written =
            gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, i % 2 ? 0.8 : 0.95);
        ASSERT_TRUE(written) << written.error();
    }
    openLibrary();
    for (int i = 0; i < 9; ++i) photos.push_back(assetNamed("photo" + std::to_string(i) + ".jpg"));

    struct Case {
        std::int64_t spacing;
        double width;
    };
    for (const Case c : {Case{0, 1008}, Case{0, 1200}, Case{3, 1000.5}, Case{1, 1000.5}}) {
        SCOPED_TRACE(::testing::Message() << "spacing " << c.spacing << ", " << c.width << " px");
        auto grid = gridWithPhotos(28, {390, 390}, photos);
        grid->editSettings([&](vl::LabSettings& s) {
            s.itemSpacing = c.spacing;
            s.itemCorner = 0;
            s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 0;
        });
        gfx::DecodeBudget::shared().resetPeak();
        const vl::LabExportResult whole = grid->exportJob(c.width).render();
        const std::uint64_t wholePeak = gfx::DecodeBudget::shared().peakInFlight();
        ASSERT_TRUE(whole.image);
        gfx::DecodeBudget::shared().resetPeak();
        const vl::LabExportJPEG banded = grid->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        const std::uint64_t peak = gfx::DecodeBudget::shared().peakInFlight();
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        EXPECT_LE(worstLevel(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality), banded.bytes), 1);
        const double cell = whole.image->pixelSize().width / 3;
        EXPECT_LT(double(peak), cell * cell * 4) << "decoded bytes in flight at once";
        EXPECT_LT(double(wholePeak), cell * cell * 4) << "the whole picture's photos are streamed too";
    }

    // A photo that breaks off halfway: the export still comes, counts it as missing and shows the
    // other photos as the whole picture does.
    const auto full = base::files::readFile(root / "photo4.jpg");
    ASSERT_TRUE(full);
    const std::vector<std::uint8_t> cut(full->begin(), full->begin() + long(full->size() / 2));
    ASSERT_TRUE(base::files::writeFileAtomically(root / "photo4.jpg", cut));
    auto grid = gridWithPhotos(28, {390, 390}, photos);
    grid->editSettings([](vl::LabSettings& s) {
        s.itemCorner = 0;
        s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 0;
    });
    const vl::LabExportJPEG banded = grid->exportJob(600).renderJPEG(gfx::kDefaultJPEGQuality);
    ASSERT_FALSE(banded.bytes.empty()) << banded.error;
    EXPECT_EQ(banded.missingPhotoCount, 1);
    const gfx::DecodeResult decoded = gfx::decodeImage(banded.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->pixelSize(), (gfx::Size{600, 600}));
}

TEST_F(SlotExportTest, SameDayRuleCarriesTheFirstPhotosMetadataOnly) {
    const auto blank = picture(120, 90, [](int, int) { return kGreen; });
    // Shot times: a chain of 11 h 59 min steps, and one step of exactly 12 h.
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Grid Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 19:59:00", "Grid Camera B");
    writePhoto("c.jpg", blank, "2024:05:07 07:58:00", "Grid Camera C");
    writePhoto("d.jpg", blank, "2024:05:07 19:57:00", "Grid Camera D");
    writePhoto("e.jpg", blank, "2024:05:07 19:58:00", "Grid Camera E");   // 12 h after c
    openLibrary();
    const auto a = assetNamed("a.jpg"), b = assetNamed("b.jpg"), c = assetNamed("c.jpg"), d = assetNamed("d.jpg"),
               e = assetNamed("e.jpg");

    struct Case { const char* name; std::vector<vl::PhotoItem> photos; bool carries; };
    const Case cases[] = {
        {"11 h 59 min steps", {a, b, c, d}, true},
        {"a 12 h 00 min step", {a, b, c, e}, false},
        {"a picture that is no library photo", {a, b, blank, d}, false},
        {"an empty slot", {a, b, c}, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto grid = gridWithPhotos(23, {200, 200}, cs.photos);
        vl::LabExportResult result = grid->exportJob(300).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.imageInfo.has_value(), cs.carries);
        const std::string tags = savedTags(result);
        EXPECT_EQ(tags, cs.carries ? "Grid Camera A\n2024:05:06 08:00:00\n" : "") << tags;
    }

    // Recomputed on every export: replacing a photo by one taken 12 h later drops the metadata.
    auto grid = gridWithPhotos(23, {200, 200}, {a, b, c, d});
    EXPECT_TRUE(grid->exportJob(300).render().imageInfo);
    grid->nodeArray[3]->setupWithPhoto(e, 1);
    EXPECT_FALSE(grid->exportJob(300).render().imageInfo);
}

TEST(SlotScreenshot, NamedTraitsAndDrawingRectangles) {
    using T = vl::LabSlotScreenshot::Traits;
    using R = vl::LabSlotScreenshot::Rounding;
    EXPECT_TRUE(T::plain().clearsBackground);
    EXPECT_FALSE(T::paper().metadata);
    EXPECT_TRUE(T::plainGrey().lightGreyEmptyFill);
    EXPECT_EQ(T::weddingRounded().rounding, R::ByWidthFromOne);
    EXPECT_EQ(T::wedding().crop, vl::LabSlotScreenshot::Crop::Always);
    EXPECT_EQ(T::paperBordered(3, gfx::Color::p3(1, 2, 3)).itemBorderWidth, 3);
    // A 350 x 500 canvas exported 4032 wide: k = 11.52, bitmap 5760 high.
    const gfx::Rect r = vl::LabSlotScreenshot::drawingRect({20, 20, 100, 150}, 11.52, 5760);
    EXPECT_NEAR(r.x(), 230.4, 1e-9);
    EXPECT_NEAR(r.y(), 3801.6, 1e-9);
    EXPECT_NEAR(r.width(), 1152, 1e-9);
    EXPECT_NEAR(r.height(), 1728, 1e-9);
}

}  // namespace
