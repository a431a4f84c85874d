// The nine-grid export of drawn fixture photos, pinned by a checksum of its pixels: any change of
// what the export draws (layout, crop, rounding, background, resampling) shows here first. When a
// change of the picture is intended, look at the PNG written beside the test program and update the
// checksum.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-a/nine_grid_view.h"

namespace {

namespace fs = std::filesystem;

// A photo-like picture in the working space (so that its JPEG holds the same pixels whatever the
// colour conversion does): a diagonal gradient of its own hue with fine stripes and a disc, so that
// every crop offset and resampling step changes the pixels.
gfx::ImagePtr fixturePhoto(int index, int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    const double cx = w * (0.3 + 0.05 * index), cy = h * (0.6 - 0.04 * index), radius = std::min(w, h) * 0.2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = double(x + y) / double(w + h);
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
            const bool stripe = ((x / (3 + index)) % 2) == 0;
            std::uint8_t r = std::uint8_t(40 + 20 * index + 100 * t);
            std::uint8_t g = std::uint8_t(220 - 18 * index - 80 * t + (stripe ? 12 : 0));
            std::uint8_t bl = std::uint8_t(disc ? 250 - 10 * index : 60 + 15 * index);
            b->setPixel(x, y, {r, g, bl, 255});
        }
    return gfx::Image::make(b);
}

std::uint64_t pixelChecksum(const gfx::Image& image) {
    const gfx::Bitmap& bitmap = *image.bitmap();
    std::uint64_t h = 1469598103934665603ull;   // FNV-1a, 64 bits
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(bitmap.row(y));
        for (std::size_t i = 0; i < bitmap.bytesPerRow(); ++i) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

class NineGridExportChecksum : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }
};

TEST_F(NineGridExportChecksum, ExportOfFixturePhotosIsUnchanged) {
    const gfx::Size sizes[] = {{1200, 900}, {900, 1200}, {1000, 1000}, {1600, 900}, {800, 1000},
                               {1300, 975}, {700, 700},   {1024, 1536}, {1500, 1000}};
    for (int i = 0; i < 9; ++i) {
        const auto jpeg = gfx::encodeJPEG(*fixturePhoto(i, int(sizes[i].width), int(sizes[i].height)), 0.92);
        const base::Status written = base::files::writeFileAtomically(root / ("fixture" + std::to_string(i) + ".jpg"), jpeg);
        ASSERT_TRUE(written.ok()) << written.error();
    }
    openLibrary();

    struct Case {
        const char* name;
        vl::LabType type;
        std::size_t photoCount;   // the slots after these stay empty
        std::int64_t spacing, corner, padding;
        double itemRatio;
        bool gradient;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {"full grid, rounded, white", 28, 9, 3, 12, 0, 1, false, 0x21b22a80cc7ea02bull},
        {"triangle at 3:4, paddings, gradient, one slot empty", 25, 5, 6, 0, 10, 0.75, true, 0x61b799d7b1210d26ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = ui::make<vl::NineGridView>(gfx::Rect{}, c.type, false);
        grid->allowLoadImage = false;
        grid->editSettings([&](vl::LabSettings& s) { s.itemSpacing = c.spacing; });
        grid->editSettings([&](vl::LabSettings& s) { s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = c.padding; });
        grid->setItemRatio(c.itemRatio);
        grid->setItemCorner(c.corner);
        if (c.gradient)
            grid->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(250, 210, 120), gfx::Color::p3(90, 140, 230)}; });
        grid->setFrame({gfx::Point{}, grid->canvasSizeForWidth(390, 10000)});
        for (std::size_t i = 0; i < c.photoCount && i < grid->nodeArray.size(); ++i)
            grid->nodeArray[i]->setupWithPhoto(assetNamed("fixture" + std::to_string(i) + ".jpg"),
                                               grid->nodeArray[i]->targetRatio);
        grid->setupViews();

        vl::LabExportJob job = grid->exportJob(1080);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_EQ(result.image->pixelSize(), job.size());
        const std::uint64_t sum = pixelChecksum(*result.image);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/nine_grid_checksum_" + std::to_string(c.type) + ".png";
        const base::Status written = base::files::writeFileAtomically(path, gfx::encodePNG(*result.image));
        EXPECT_TRUE(written.ok()) << written.error();
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016" PRIx64, sum);
        EXPECT_EQ(sum, c.checksum) << "export " << int(job.size().width) << " x " << int(job.size().height)
                                   << " px has checksum " << hex << "; picture at " << path;
    }
}

}  // namespace
