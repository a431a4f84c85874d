// The effect templates whose exports stream their library photos (only the part shown, at the
// pixels it is drawn at) against the same exports of the same photos given as decoded pictures,
// which draw the whole picture: both saved as the editor saves them and compared by their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "templates/effects/effects.h"

namespace {

using host::testing::Harness;

// A photo with smooth gradients, hard-edged blocks and fine stripes, different for each seed.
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

// The peak signal-to-noise ratio of two pictures of one size, in dB (99 when they agree).
double psnr(const gfx::Image& a, const gfx::Image& b) {
    const gfx::Size s = a.pixelSize();
    double sum = 0;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) sum += double(d) * d;
        }
    const double mse = sum / (3 * s.width * s.height);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

class StreamedExports : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }
};

TEST_F(StreamedExports, LibraryPhotosExportAsTheirWholePicturesDo) {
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
    struct Case {
        vl::LabType type;
        double minPSNR;
        int decodes = -1;   // of the streamed export, where it is one photo's single decoding
    };
    // One photo shown across the picture (15, 102, 105, 110), two through masks (19), the turned
    // phone pair (20), five phones (34), the device collage (49) and the colour tubes (92). A photo drawn at its own pixels
    // comes out the same (15 draws its 2000-pixel copy either way); one averaged down from a
    // reduced decode within a level or two; the small turned devices of 49 least closely. The
    // one-photo exports drawn in pieces (102, 110) decode the photo once for all the pieces.
    const Case cases[] = {{15, 60}, {19, 45}, {20, 40}, {34, 44}, {49, 33}, {92, 40}, {102, 44, 1}, {105, 42}, {110, 60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 600;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        // A template that adds its slots one by one gets four, as after the editor's picker.
        if (lab->settings().allowAdd && lab->nodeArray.size() < kPhotos) {
            const std::size_t before = lab->nodeArray.size();
            for (std::size_t i = before; i < kPhotos; ++i) {
                auto node = std::make_shared<vl::LabNode>();
                node->nid += std::int64_t(i);
                node->setupWithPhoto(assets[i], lab->settings().itemRatio);
                lab->nodeArray.push_back(node);
            }
            const vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(c.type);
            if (setup && setup->hooks.addNodes) setup->hooks.addNodes(*lab, lab->nodeArray.size() - before);
            lab->reloadData();
        }
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assets[i % assets.size()], lab->nodeArray[i]->targetRatio);
        lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        const vl::LabExportJob streamedJob = lab->exportJob(1200);
        const std::uint64_t decodesBefore = gfx::decodeCount();
        const vl::LabExportJPEG streamed = streamedJob.renderJPEG(0.95);
        ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
        EXPECT_EQ(streamed.missingPhotoCount, 0);
        if (c.decodes >= 0) {
            EXPECT_EQ(gfx::decodeCount() - decodesBefore, std::uint64_t(c.decodes));
        }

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
        const double db = psnr(*a->image, *b->image);
        EXPECT_GE(db, c.minPSNR);
        std::printf("type %ld: %.0f x %.0f, PSNR %.1f dB\n", c.type, streamedJob.size().width, streamedJob.size().height, db);
        {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/streamed_" + std::to_string(c.type);
            EXPECT_TRUE(base::files::writeFileAtomically(path + ".jpg", streamed.bytes).ok());
            EXPECT_TRUE(base::files::writeFileAtomically(path + "_whole.jpg", whole.bytes).ok());
        }
    }
}

}  // namespace
