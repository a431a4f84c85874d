// The card collages whose exports take only the shown part of each library photo, at the pixels it
// is drawn at, against the same exports of the same photos given as decoded pictures (drawn whole):
// both saved as the album saves them, at exactly the reported size, and compared by their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "templates/collage-b/collage_b.h"

namespace {

using host::testing::Harness;

// Smooth gradients, hard-edged blocks and fine stripes, different for each seed.
gfx::ImagePtr scene(int w, int h, int seed) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool block = ((x + 17 * seed) / 90 + y / 90) % 2 == 0;
            const double stripes = 0.5 + 0.5 * std::sin((x + 2 * y + 31 * seed) / 24.0);
            b->setPixel(x, y, {std::uint8_t(255 * x / w), std::uint8_t(block ? 60 + 120 * y / h : 220 - 80 * y / h),
                               std::uint8_t(40 + 160 * stripes), 255});
        }
    return gfx::Image::make(b);
}

class StreamedCollages : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
};

TEST_F(StreamedCollages, LibraryPhotosExportAsTheirWholePicturesDo) {
    constexpr int kPhotos = 4;
    std::vector<gfx::ImagePtr> decoded;
    for (int i = 0; i < kPhotos; ++i) {
        const std::string path = (root / ("scene" + std::to_string(i) + ".jpg")).string();
        const base::Status written = gfx::writeImageFile(path, *scene(1600, 1200, i), gfx::ImageFileType::JPEG, 0.95, nullptr);
        ASSERT_TRUE(written) << written.error();
        auto bytes = base::files::readFile(path, gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(bytes);
        gfx::DecodeResult r = gfx::decodeImage(*bytes);
        ASSERT_TRUE(r);
        decoded.push_back(r->image);
    }
    openLibrary();
    std::vector<photos::Asset> assets;
    for (int i = 0; i < kPhotos; ++i) assets.push_back(assetNamed("scene" + std::to_string(i) + ".jpg"));

    Harness h("phone-390");
    // The shadowed card (91) and the turned grid of round photos (60): photos averaged down from
    // a reduced decode, within the averaging's rounding. The three turned cards (89) take each
    // photo in bands of rows made at once, which must meet without a seam.
    struct Case {
        vl::LabType type;
        double minPSNR;
    };
    const Case cases[] = {{91, 36}, {60, 40}, {89, 36}};
    for (const Case& c : cases) {
        const vl::LabType type = c.type;
        SCOPED_TRACE("type " + std::to_string(type));
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = type;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 600;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        ASSERT_FALSE(lab->nodeArray.empty());
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assets[i % assets.size()], lab->nodeArray[i]->targetRatio);
        lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        const vl::LabExportJob streamedJob = lab->exportJob(1200);
        const vl::LabExportJPEG streamed = streamedJob.renderJPEG(0.95);
        ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
        EXPECT_EQ(streamed.missingPhotoCount, 0);

        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(decoded[i % decoded.size()], lab->nodeArray[i]->targetRatio);
        lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        const vl::LabExportJob wholeJob = lab->exportJob(1200);
        ASSERT_EQ(wholeJob.size(), streamedJob.size());
        const vl::LabExportJPEG whole = wholeJob.renderJPEG(0.95);
        ASSERT_FALSE(whole.bytes.empty()) << whole.error;

        gfx::DecodeResult a = gfx::decodeImage(streamed.bytes), b = gfx::decodeImage(whole.bytes);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->pixelSize(), streamedJob.size());   // exactly the reported size
        ASSERT_EQ(b->image->pixelSize(), streamedJob.size());
        const gfx::Size s = a->image->pixelSize();
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < int(s.height); ++y)
            for (int x = 0; x < int(s.width); ++x) {
                const gfx::RGBA8 p = a->image->pixelAt(x, y), q = b->image->pixelAt(x, y);
                for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                    sum += double(d) * d;
                    worst = std::max(worst, std::abs(d));
                }
            }
        const double mse = sum / (3 * s.width * s.height);
        const double db = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        std::printf("type %ld: %.0f x %.0f, PSNR %.1f dB, max difference %d\n", type, s.width, s.height, db, worst);
        EXPECT_GE(db, c.minPSNR);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/streamed_collage_" + std::to_string(type);
        EXPECT_TRUE(base::files::writeFileAtomically(path + ".jpg", streamed.bytes).ok());
        EXPECT_TRUE(base::files::writeFileAtomically(path + "_whole.jpg", whole.bytes).ok());
    }
}

}  // namespace
