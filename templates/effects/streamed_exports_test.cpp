// The effect templates whose exports stream their library photos (only the part shown, at the
// pixels it is drawn at) against the same exports of the same photos given as decoded pictures,
// which draw the whole picture: both saved as the editor saves them and compared by their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "templates/effects/device_card.h"
#include "templates/effects/effects.h"
#include "templates/effects/effects_photo_support.h"
#include "templates/effects/single_camera_view.h"
#include "canvas/jpeg_head.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/gfx/metadata.h"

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
        bool fetchedFromPrepare = false;   // its photos are fetched from the moment the export is prepared
    };
    // One photo shown across the picture (15, 102, 105, 110), two through masks (19), the turned
    // phone pair (20), five phones (34), the device collage (49), the colour tubes (92), the
    // product phones that run off the canvas (75, 83), the tablet and phone (87) and the leaning
    // cards cut by their band's fade (90). A photo drawn at its own pixels
    // comes out the same (15 draws its 2000-pixel copy either way); one averaged down from a
    // reduced decode within a level or two; the small turned devices of 49 least closely. The
    // one-photo exports drawn in pieces (102, 110) decode the photo once for all the pieces, the
    // product phones (75, 83) each of their photos, whatever order the pieces are drawn in (83's
    // middle photo once for each half of the canvas, the halves drawn side by side), and
    // the five phones (34) each photo twice for all the bands of its rows they hold, the upper
    // bands and the lower ones side by side (counted from the prepare, which starts their fetch);
    // the blurred text (94) its photo once for all the
    // pieces, beside the reduced fetch that its letters' copy is made from.
    const Case cases[] = {{15, 60}, {19, 45}, {20, 40}, {34, 44, 10, true}, {49, 33}, {92, 40}, {102, 44, 1}, {105, 42}, {110, 60, 1},
                          {75, 40, 3}, {83, 38, 6}, {87, 40}, {90, 42}, {94, 44, 2}};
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
        const std::uint64_t decodesBeforePrepare = gfx::decodeCount();
        const vl::LabExportJob streamedJob = lab->exportJob(1200);
        const std::uint64_t decodesBefore = c.fetchedFromPrepare ? decodesBeforePrepare : gfx::decodeCount();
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

// The exports that draw and encode their JPEG in strips (the device collage, the colour tubes:
// a wide, short picture; the one-photo device exports) against the whole picture of the same
// export drawn at once, encoded the same way: the tubes come out the same, and only the filtered
// edges of turned devices and the averaging of streamed photo parts may differ.
TEST_F(StreamedExports, StripDrawnJPEGMatchesTheWholePicture) {
    std::vector<photos::Asset> assets;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "strip" + std::to_string(i) + ".jpg";
        const base::Status written =
            gfx::writeImageFile((root / name).string(), *scene(1600, 1200, i + 7), gfx::ImageFileType::JPEG, 0.95, nullptr);
        ASSERT_TRUE(written) << written.error();
    }
    openLibrary();
    for (int i = 0; i < 3; ++i) assets.push_back(assetNamed("strip" + std::to_string(i) + ".jpg"));

    Harness h("phone-390");
    struct Case {
        vl::LabType type;
        std::size_t photos;
        double width;
        double minPSNR;
        std::function<void(vl::LabBaseView&)> tweak = nullptr;   // before the export is prepared
    };
    auto turnedWithShadow = [](vl::LabBaseView& lab) {
        lab.nodeArray.front()->transformAngle = 7;
        lab.editSettings([](vl::LabSettings& s) {
            s.shadowRadius = 12;
            s.shadowOffset = {0, 9};
            s.shadowOpacity = 0.6;
        });
        lab.setupViews();
    };
    auto unblurredOpening = [](vl::LabBaseView& lab) {
        lab.editSettings([](vl::LabSettings& s) { s.bgBlurRadius = 0; });
        lab.setupViews();
    };
    // 92 with nine tubes is 4032 x 597 at full width: few rows, many columns. The one-photo
    // device exports (12 the phone over its blur, 47 the lens, 76 the part blur) draw the photo's
    // parts band by band; the phone turned and casting its shadow draws the whole photo in
    // bands with the rows its shadow reaches, and the part blur's unblurred photo shows whole.
    auto wideShadow = [](vl::LabBaseView& lab) {
        lab.editSettings([](vl::LabSettings& s) {
            s.shadowRadius = 12;
            s.shadowOpacity = 0.8;
            s.shadowOffset = {0, 6};
            s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
        });
        lab.setupShadow();
    };
    // The lens moved off the middle and made smaller lies at fractions of a pixel, its graphic
    // drawn a little off its own size: every band's rows of it come out as the whole graphic's.
    auto movedLens = [](vl::LabBaseView& lab) {
        lab.editSettings<vl::SingleCameraSettings>([](vl::SingleCameraSettings& lens) {
            lens.kernelRatio = 0.37;
            lens.ratioCenterX = 0.313;
            lens.ratioCenterY = 0.587;
        });
        lab.setupViews();
    };
    // The colour tubes' cards turned: their filtered edges cross the thin bands' edges.
    auto turnedCards = [](vl::LabBaseView& lab) {
        for (std::size_t i = 0; i < lab.nodeArray.size(); ++i) lab.nodeArray[i]->transformAngle = i % 2 ? -8 : 13;
    };
    // Every other colour tube's card turned: the upright ones are read row by row (decoded ahead of
    // the pieces beside them), the turned ones fetched once for all the pieces.
    auto everyOtherTurned = [](vl::LabBaseView& lab) {
        for (std::size_t i = 0; i < lab.nodeArray.size(); i += 2) lab.nodeArray[i]->transformAngle = 11;
    };
    // The colour tubes' cards with large rounded corners at an odd width: the pieces clear of the
    // corners clip the cards to plain rectangles, those across them to the rounded shape.
    auto roundCorners = [](vl::LabBaseView& lab) {
        lab.setItemCorner(40);
        lab.setupViews();
    };
    // The colour tubes' cards inside a device's frame: each photo read row by row inside its screen.
    auto cardsInDevice = [](vl::LabBaseView& lab) {
        for (const auto& model : vl::DeviceManager::sharedInstance().iPhoneArray()) {
            vl::LabNode loader;
            loader.device = model;
            loader.loadPhoneImage();
            if (!loader.phoneImageRef) continue;
            lab.setDevice(model);
            lab.setupViews();
            return;
        }
        ADD_FAILURE() << "no device has a frame picture";
    };
    // The product phones (75, 83) and the leaning cards (90) fetch only what the canvas or the
    // band shows of each photo; the tablet and phone (87) cast a wide shadow across the bands' edges,
    // as the colour tubes' cards do with it (92: each piece drawn with the rows its shadow reaches).
    // The leaning cards also at an odd width (the band's edges and the fade's start fall inside
    // pieces at other fractions of a row) and in a device's frame.
    const Case cases[] = {{49, 10, 2000, 55},
                          {92, 9, 4032, 90},
                          {92, 2, 1200, 90},
                          {92, 3, 1500, 60, turnedCards},
                          {92, 3, 1500, 90, cardsInDevice},
                          {92, 9, 4032, 60, everyOtherTurned},
                          {92, 3, 1500, 55, wideShadow},
                          {92, 5, 2999, 90, roundCorners},
                          {12, 1, 2000, 42},
                          {12, 1, 1500, 42, turnedWithShadow},
                          {47, 1, 2000, 42},
                          {47, 1, 1999, 42, movedLens},
                          {76, 1, 2000, 42},
                          {76, 1, 1500, 42, unblurredOpening},
                          {75, 3, 2000, 40},
                          {83, 5, 2000, 40},
                          {87, 2, 2000, 40},
                          {87, 2, 2000, 40, wideShadow},
                          {90, 3, 2000, 40},
                          {90, 3, 1999, 40},
                          {90, 3, 1500, 40, cardsInDevice}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.photos) + " photos");
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 600;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        if (lab->settings().allowAdd && lab->nodeArray.size() < c.photos) {
            const std::size_t before = lab->nodeArray.size();
            for (std::size_t i = before; i < c.photos; ++i) {
                auto node = std::make_shared<vl::LabNode>();
                node->nid += std::int64_t(i);
                node->setupWithPhoto(assets[i % assets.size()], lab->settings().itemRatio);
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
        if (c.tweak) c.tweak(*lab);
        const vl::LabExportJob stripJob = lab->exportJob(c.width);
        const vl::LabExportJPEG strips = stripJob.renderJPEG(0.95);
        ASSERT_FALSE(strips.bytes.empty()) << strips.error;
        EXPECT_EQ(strips.missingPhotoCount, 0);
        EXPECT_TRUE(strips.imageInfo.has_value());
        const vl::LabExportJob wholeJob = lab->exportJob(c.width);
        const vl::LabExportResult whole = wholeJob.render();
        ASSERT_TRUE(whole.image);
        ASSERT_EQ(whole.image->pixelSize(), stripJob.size());
        const std::vector<std::uint8_t> wholeBytes = gfx::encodeJPEG(*whole.image, 0.95);
        gfx::DecodeResult a = gfx::decodeImage(strips.bytes), b = gfx::decodeImage(wholeBytes);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->pixelSize(), stripJob.size());   // exactly the reported size
        const double db = psnr(*a->image, *b->image);
        EXPECT_GE(db, c.minPSNR);
        std::printf("type %ld: %.0f x %.0f in strips, PSNR %.1f dB against the whole picture\n", c.type,
                    stripJob.size().width, stripJob.size().height, db);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/strips_" + std::to_string(c.type) + "_" +
                                 std::to_string(c.photos) + "_" + std::to_string(int(c.width)) +
                                 (c.tweak ? "_tweaked" : "");
        EXPECT_TRUE(base::files::writeFileAtomically(path + ".jpg", strips.bytes).ok());
    }
}

// The leaning cards drawn in pieces of rows: each card's photo decoded once for all the pieces
// (its rows kept only while pieces below need them), the turned cards taken in slices of columns
// that meet without a seam, plain and inside a device's frame, against the whole picture drawn
// at once. The photos are drawn larger than they are (the parts at the photos' own pixels).
TEST_F(StreamedExports, LeaningCardsDecodeEachPhotoOnceForAllTheirPieces) {
    std::vector<photos::Asset> assets;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "lean" + std::to_string(i) + ".jpg";
        const base::Status written =
            gfx::writeImageFile((root / name).string(), *scene(1600, 1200, i + 20), gfx::ImageFileType::JPEG, 0.95, nullptr);
        ASSERT_TRUE(written) << written.error();
    }
    openLibrary();
    for (int i = 0; i < 3; ++i) assets.push_back(assetNamed("lean" + std::to_string(i) + ".jpg"));
    vl::DeviceModelPtr phone;
    for (const auto& model : vl::DeviceManager::sharedInstance().iPhoneArray()) {
        vl::LabNode loader;
        loader.device = model;
        loader.loadPhoneImage();
        if (loader.phoneImageRef) {
            phone = model;
            break;
        }
    }
    ASSERT_TRUE(phone);

    Harness h("phone-390");
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "in a device's frame" : "plain cards");
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = 90;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 600;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assets[i % assets.size()], lab->nodeArray[i]->targetRatio);
        lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        if (framed) {
            lab->setDevice(phone);
            lab->setupViews();
        }
        const vl::LabExportJob stripJob = lab->exportJob(2000);
        const std::uint64_t decodesBefore = gfx::decodeCount();
        const vl::LabExportJPEG strips = stripJob.renderJPEG(0.95);
        EXPECT_EQ(gfx::decodeCount() - decodesBefore, 3u);
        ASSERT_FALSE(strips.bytes.empty()) << strips.error;
        EXPECT_EQ(strips.missingPhotoCount, 0);
        const vl::LabExportResult whole = lab->exportJob(2000).render();
        ASSERT_TRUE(whole.image);
        gfx::DecodeResult a = gfx::decodeImage(strips.bytes), b = gfx::decodeImage(gfx::encodeJPEG(*whole.image, 0.95));
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->image->pixelSize(), stripJob.size());
        ASSERT_EQ(b->image->pixelSize(), stripJob.size());
        const double db = psnr(*a->image, *b->image);
        EXPECT_GE(db, 45);
        std::printf("type 90%s: PSNR %.1f dB against the whole picture\n", framed ? " framed" : "", db);
    }
}

// The same-day metadata read from a JPEG's head gives what the whole file gives: properties in a
// small head, in a head larger than one read (a big comment segment before the scan), none, and a
// picture that is no JPEG (read whole). A head that ends before the scan is no head.
TEST_F(StreamedExports, SameDayMetadataFromTheFileHeadIsTheWholeFilesMetadata) {
    base::Value::Dictionary exif, tiff, gps;
    exif["DateTimeOriginal"] = "2024:05:06 10:00:00";
    exif["ISOSpeedRatings"] = base::Value::Array{base::Value(100)};
    tiff["Model"] = "Head Camera";
    gps["Latitude"] = 33.8688;
    gps["LatitudeRef"] = "S";
    const base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}, {"{GPS}", base::Value(gps)}});
    ASSERT_TRUE(gfx::writeImageFile((root / "small.jpg").string(), *scene(400, 300, 1), gfx::ImageFileType::JPEG, 0.9, &props));
    ASSERT_TRUE(gfx::writeImageFile((root / "bare.jpg").string(), *scene(400, 300, 2), gfx::ImageFileType::JPEG, 0.9, nullptr));
    ASSERT_TRUE(gfx::writeImageFile((root / "picture.png").string(), *scene(400, 300, 3), gfx::ImageFileType::PNG, 1, &props));
    ASSERT_TRUE(gfx::writeImageFile((root / "large.jpg").string(), *scene(1600, 1200, 4), gfx::ImageFileType::JPEG, 0.9, nullptr));
    {
        // Three 60 KB comment segments between the start and the rest of the file.
        auto bytes = base::files::readFile(root / "small.jpg", gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(bytes);
        std::vector<std::uint8_t> big(bytes->begin(), bytes->begin() + 2);
        for (int k = 0; k < 3; ++k) {
            const std::size_t length = 60000;
            big.insert(big.end(), {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
            big.insert(big.end(), length - 2, std::uint8_t('a' + k));
        }
        big.insert(big.end(), bytes->begin() + 2, bytes->end());
        ASSERT_TRUE(base::files::writeFileAtomically(root / "big.jpg",
                                                     std::string_view(reinterpret_cast<const char*>(big.data()), big.size()))
                        .ok());
        EXPECT_FALSE(vl::jpegHeadLength(big.data(), 150000).has_value());   // the scan is further on
        const auto head = vl::jpegHeadLength(big.data(), big.size());
        ASSERT_TRUE(head.has_value());
        EXPECT_GT(*head, 180000u);
    }
    openLibrary();
    for (const char* name : {"small.jpg", "big.jpg", "bare.jpg", "picture.png"}) {
        SCOPED_TRACE(name);
        auto node = std::make_shared<vl::LabNode>();
        node->setupWithPhoto(assetNamed(name), 0.75);
        const std::vector<vl::LabNodePtr> nodes{node};
        const std::optional<base::Value> head = vl::SameDayMetadataRule::imageInfo(nodes);
        const auto bytes = base::files::readFile(root / name, gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(bytes);
        const base::Value whole = gfx::readProperties(*bytes);
        const bool wholeHas = whole.dictionary() && !whole.dictionary()->empty();
        ASSERT_EQ(head.has_value(), wholeHas);
        if (head) {
            EXPECT_EQ(head->toJSON(), whole.toJSON());
            if (std::string(name) != "bare.jpg") EXPECT_NE(head->toJSON().find("Head Camera"), std::string::npos);
        }
    }
    // A card photo drawn at 637 x 478 pixels is read from the 1024 rendition of a 1600 x 1200
    // original; drawn at the original's size, or from an original no larger than a rendition, it is not.
    auto large = std::make_shared<vl::LabNode>();
    large->setupWithPhoto(assetNamed("large.jpg"), 0.75);
    EXPECT_TRUE(vl::readsRendition(*large, {318.5, 239}, 2));
    EXPECT_FALSE(vl::readsRendition(*large, {1600, 1200}, 1));
    auto small = std::make_shared<vl::LabNode>();
    small->setupWithPhoto(assetNamed("small.jpg"), 0.75);
    EXPECT_FALSE(vl::readsRendition(*small, {200, 150}, 2));
    const std::uint8_t notJPEG[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    EXPECT_FALSE(vl::jpegHeadLength(notJPEG, sizeof notJPEG).has_value());
}

// Card photos read from reduced renditions are fetched more at once than photos read from their
// originals, within the same memory.
TEST(DeviceCardLanes, RenditionDecodesHoldLessThanOriginals) {
    const double output = 4032.0 * 597, largest = 367.0 * 478;
    const std::size_t originals = vl::fetchLanes(output, largest), renditions = vl::fetchLanes(output, largest, vl::kRenditionDecodeOverhead);
    EXPECT_GE(originals, std::min<std::size_t>(2, std::size_t(std::max(1, base::availableCPUCount()))));
    EXPECT_GE(renditions, originals);
    if (base::availableCPUCount() >= 3) EXPECT_GT(renditions, originals);
    EXPECT_EQ(vl::fetchLanes(output, largest, std::nan("")), originals);
}

}  // namespace

// The tablet and phone (87) without a shadow, drawn and encoded in pieces of rows while each photo
// is read by a few readers at once (each a run of its rows): every row of the JPEG comes out as
// the same row of the whole picture drawn at once, so that no boundary of a run or a piece shows.
// A phone photo that does not stream (a PNG) is fetched once, whole, for every piece.
TEST_F(StreamedExports, TabletAndPhoneRowsMatchTheWholePicture) {
    const base::Status jpeg =
        gfx::writeImageFile((root / "pad.jpg").string(), *scene(2400, 1800, 3), gfx::ImageFileType::JPEG, 0.95, nullptr);
    ASSERT_TRUE(jpeg) << jpeg.error();
    const base::Status png =
        gfx::writeImageFile((root / "phone.png").string(), *scene(600, 1200, 5), gfx::ImageFileType::PNG, 1, nullptr);
    ASSERT_TRUE(png) << png.error();
    openLibrary();
    Harness h("phone-390");
    // 2600 rows: the JPEG photos drawn larger than the largest rendition, read from the original in
    // a few runs each, the same pixels as the whole picture. 600 rows: both photos read from the
    // library's reduced renditions, in one run each; the frame pictures are drawn there at a tenth
    // of their pixels, reduced band by band, and along the phone's screen edge one row may come out
    // a level or so apart on average (strips of 32 rows from the strip writer's tops, as the
    // export was drawn before, put it 2.4 apart).
    struct Case {
        double rows;
        const char* phonePhoto;
        double rowTolerance;
    };
    const Case cases[] = {{2600, "pad.jpg", 0.05}, {2600, "phone.png", 0.05}, {600, "pad.jpg", 1}, {600, "phone.png", 1}};
    for (const auto& [rows, phonePhoto, rowTolerance] : cases) {
        SCOPED_TRACE(std::string(phonePhoto) + ", " + std::to_string(int(rows)) + " rows");
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = 87;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 600;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        ASSERT_EQ(lab->nodeArray.size(), 2u);
        lab->nodeArray[0]->setupWithPhoto(assetNamed("pad.jpg"), lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(assetNamed(phonePhoto), lab->nodeArray[1]->targetRatio);
        lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        ASSERT_LE(lab->settings().shadowRadius, 0);
        const vl::LabExportJob pieceJob = lab->exportJob(rows);
        const vl::LabExportJPEG pieces = pieceJob.renderJPEG(0.95);
        ASSERT_FALSE(pieces.bytes.empty()) << pieces.error;
        EXPECT_EQ(pieces.missingPhotoCount, 0);
        const vl::LabExportResult whole = lab->exportJob(rows).render();
        ASSERT_TRUE(whole.image);
        ASSERT_EQ(whole.image->pixelSize(), pieceJob.size());
        gfx::DecodeResult decoded = gfx::decodeImage(pieces.bytes), reference = gfx::decodeImage(gfx::encodeJPEG(*whole.image, 0.95));
        ASSERT_TRUE(decoded && reference);
        const gfx::Image& a = *decoded->image;
        const gfx::Image& b = *reference->image;
        ASSERT_EQ(a.pixelSize(), pieceJob.size());   // exactly the reported size
        // Each row's mean difference from the whole picture encoded the same way; a row out of
        // place or missing differs by levels across the photos' stripes.
        double worst = 0;
        int worstRow = -1;
        const int W = int(a.pixelSize().width), H = int(a.pixelSize().height);
        for (int y = 0; y < H; ++y) {
            double sum = 0;
            for (int x = 0; x < W; ++x) {
                const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
                sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
            if (sum / (3.0 * W) > worst) worst = sum / (3.0 * W), worstRow = y;
        }
        EXPECT_LT(worst, rowTolerance) << "row " << worstRow;
        std::printf("type 87 (%s): %d x %d in pieces, the worst row %d off by %.2f on average\n", phonePhoto, W, H,
                    worstRow, worst);
    }
}
