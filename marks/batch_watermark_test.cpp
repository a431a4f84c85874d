#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "marks/batch_saver.h"
#include "marks/batch_watermark_render.h"
#include "picker/picker_test_support.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/test_support.h"
#include "platform/photos/rendition.h"
#include "platform/photos/request_test_support.h"

namespace {

namespace fs = std::filesystem;
using vl::BatchSaveResult;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour, gfx::AlphaInfo alpha = gfx::AlphaInfo::NoneSkipFirst) {
    auto b = gfx::Bitmap::create(w, h, alpha);
    b->fill(colour);
    return gfx::Image::make(b);
}

// A square watermark picture: blue top half, green bottom half.
gfx::ImagePtr twoTone(int side) {
    auto b = gfx::Bitmap::create(side, side, gfx::AlphaInfo::PremultipliedFirst);
    b->fill({0, 255, 0, 255});
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side; ++x) b->setPixel(x, y, {0, 0, 255, 255});
    return gfx::Image::make(b);
}

bool near(gfx::RGBA8 p, gfx::RGBA8 q) { return std::abs(p.r - q.r) < 40 && std::abs(p.g - q.g) < 40 && std::abs(p.b - q.b) < 40; }

vl::LabNodePtr photoNode(gfx::ImagePtr image, vl::WatermarkNodePtr mark) {
    auto node = std::make_shared<vl::LabNode>();
    node->forWatermark = true;
    node->setupWithPhoto(image, -1);
    node->watermark = std::move(mark);
    return node;
}

vl::WatermarkNodePtr mark(long type, double ratio, gfx::Point position, gfx::ImagePtr picture) {
    auto w = vl::WatermarkNode::make();
    w->type = type;
    w->ratio = ratio;
    w->position = position;
    w->image = std::move(picture);
    return w;
}

TEST(BatchWatermarkPlacement, InOutputPixels) {
    struct Case { const char* name; long type; double ratio; gfx::Point position; gfx::Size picture; double W, H; gfx::Rect expected; };
    const Case cases[] = {
        {"full style, landscape", 9, 0.5, {0.5, 0.5}, {1170, 1170}, 4000, 3000, {0, -500, 4000, 4000}},
        {"full style, portrait", 9, 0.5, {0.1, 0.1}, {10, 20}, 3000, 4000, {-500, 0, 4000, 4000}},
        {"square picture, low", 8, 0.5, {0.5, 0.9}, {100, 100}, 4000, 3000, {1000, 1700, 2000, 2000}},
        {"wide picture", 8, 0.25, {0, 0}, {200, 100}, 4000, 3000, {-500, -250, 1000, 500}},
        {"empty picture counts square", 3, 0.1, {0.5, 0.5}, {0, 50}, 1000, 1000, {450, 450, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::watermarkRect(c.type, c.ratio, c.position, c.picture, c.W, c.H), c.expected);
    }
}

TEST(BatchWatermarkRender, DrawsTheCropAndTheWatermarkIntoOneBitmap) {
    const gfx::RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255};
    // A square watermark at half the width, low on the photo: its lower part is cut off.
    auto node = photoNode(solid(400, 300, red), mark(8, 0.5, {0.5, 0.9}, twoTone(100)));
    auto out = vl::renderWatermarkedPhoto(*node);
    ASSERT_TRUE(out && out->image);
    ASSERT_EQ(out->image->pixelSize(), gfx::Size(400, 300));
    EXPECT_FALSE(out->image->hasAlpha());
    EXPECT_TRUE(near(out->image->pixelAt(150, 200), blue));    // the picture's top half from y 170
    EXPECT_TRUE(near(out->image->pixelAt(150, 290), green));   // its bottom half, cut at the edge
    EXPECT_TRUE(near(out->image->pixelAt(150, 165), red));
    EXPECT_TRUE(near(out->image->pixelAt(95, 200), red));
    EXPECT_TRUE(near(out->image->pixelAt(305, 200), red));

    // The full style covers the photo with a square of its larger side: 400 from y -50.
    node->watermark = mark(9, 0.5, {0.5, 0.5}, twoTone(100));
    out = vl::renderWatermarkedPhoto(*node);
    ASSERT_TRUE(out);
    EXPECT_TRUE(near(out->image->pixelAt(10, 145), blue));
    EXPECT_TRUE(near(out->image->pixelAt(10, 155), green));

    // No watermark picture and no crop: the photo itself.
    auto plain = solid(400, 300, red);
    node = photoNode(plain, mark(1, 0.5, {0.5, 0.5}, nullptr));
    out = vl::renderWatermarkedPhoto(*node);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->image, plain);
}

TEST(BatchWatermarkRender, CropsDifferingByMoreThanFivePixels) {
    struct Case { double widthRatio, heightRatio; gfx::Size expected; };
    // 400 x 300: 0.9875 of the width is 395 (5 px off), 0.985 is 394.
    const Case cases[] = {{0.9875, 1, {400, 300}}, {0.985, 1, {394, 300}}, {1, 295.0 / 300, {400, 300}}, {1, 294.0 / 300, {400, 294}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widthRatio * 1000 + c.heightRatio);
        // Left half red, right half blue, so a crop from the left shows in the pixels.
        auto b = gfx::Bitmap::create(400, 300, gfx::AlphaInfo::NoneSkipFirst);
        b->fill({0, 0, 255, 255});
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x) b->setPixel(x, y, {255, 0, 0, 255});
        auto node = photoNode(gfx::Image::make(b), mark(1, 0.5, {0.5, 0.5}, nullptr));
        node->widthRatio = c.widthRatio;
        node->heightRatio = c.heightRatio;
        auto out = vl::renderWatermarkedPhoto(*node);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->image->pixelSize(), c.expected);
    }
}

class BatchSave : public photos::testing::LibraryFixture {
protected:
    // A library photo with shot data, of one colour.
    void writePhoto(const std::string& name, gfx::RGBA8 colour) {
        base::Value::Dictionary tiff{{"Make", "Vistaloom"}, {"Model", "Bench Camera"}};
        base::Value::Dictionary gps{{"Latitude", 33.8688}, {"LatitudeRef", "S"}, {"Longitude", 151.2093}, {"LongitudeRef", "E"}};
        const base::Value info(base::Value::Dictionary{{"{TIFF}", tiff}, {"{Exif}", base::Value::Dictionary{{"FNumber", 1.8}}}, {"{GPS}", gps}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(320, 240, colour), gfx::ImageFileType::JPEG, 0.9, &info).ok());
    }
    BatchSaveResult save(std::vector<vl::LabNodePtr> nodes, vl::BatchRenderer renderer = vl::renderWatermarkedPhoto) {
        std::optional<BatchSaveResult> result;
        progress.clear();
        progressAfterResult = false;
        vl::BatchSaver::save(std::move(nodes), std::move(renderer),
                             {[&](std::size_t done, std::size_t total) {
                                  if (result) progressAfterResult = true;
                                  progress.emplace_back(done, total);
                              },
                              [&](const BatchSaveResult& r) { result = r; }});
        EXPECT_TRUE(vl::testing::waitUntil([&] { return result.has_value(); }));
        return result.value_or(BatchSaveResult{});
    }
    vl::LabNodePtr assetNode(const std::string& name) {
        auto node = std::make_shared<vl::LabNode>();
        node->forWatermark = true;
        node->setupWithPhoto(assetNamed(name), -1);
        node->watermark = mark(8, 0.5, {0.5, 0.5}, twoTone(64));
        return node;
    }
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    bool progressAfterResult = false;
};

TEST_F(BatchSave, SavesEveryPhotoInListOrderWithItsShotData) {
    writePhoto("a.jpg", {255, 0, 0, 255});
    writePhoto("b.jpg", {255, 255, 0, 255});
    writePhoto("gone.jpg", {0, 0, 0, 255});
    openLibrary();
    // A photo whose file went after it was listed cannot be loaded.
    auto broken = assetNode("gone.jpg");
    fs::remove(root / "gone.jpg");
    const BatchSaveResult r = save({assetNode("b.jpg"), broken, assetNode("a.jpg")});
    EXPECT_EQ(r.outcome, BatchSaveResult::Outcome::Saved);
    EXPECT_EQ(r.total, 3u);
    EXPECT_EQ(r.saved, 2u);
    EXPECT_EQ(r.skipped, 1u);
    EXPECT_EQ(r.failed, 0u);
    const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(progress, expected);
    EXPECT_FALSE(progressAfterResult);

    ASSERT_EQ(r.assetIdentifiers.size(), 2u);
    const gfx::RGBA8 colours[] = {{255, 255, 0, 255}, {255, 0, 0, 255}};   // b then a
    for (std::size_t i = 0; i < 2; ++i) {
        auto assets = library().fetchAssetsWithLocalIdentifiers({r.assetIdentifiers[i]});
        ASSERT_EQ(assets.count(), 1u);
        const fs::path file = library().assetFilePath(assets.firstObject().value());
        auto decoded = gfx::imageWithContentsOfFile(file.string());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelSize(), gfx::Size(320, 240));
        EXPECT_TRUE(near(decoded->pixelAt(5, 5), colours[i]));
        EXPECT_TRUE(near(decoded->pixelAt(160, 100), {0, 0, 255, 255}));   // the watermark's top half
        const std::string tags = photos::testing::runCommand("exiftool -s -s -s -n -FileType -Orientation -Make -GPSLatitude '" + file.string() + "'");
        std::istringstream lines(tags);
        std::vector<std::string> v;
        for (std::string line; std::getline(lines, line);) v.push_back(line);
        ASSERT_EQ(v.size(), 4u) << tags;
        EXPECT_EQ(v[0], "JPEG");
        EXPECT_EQ(v[1], "1");
        EXPECT_EQ(v[2], "Vistaloom");
        EXPECT_NEAR(std::stod(v[3]), -33.8688, 1e-4);
    }
    // Only the save's own files went, and they went.
    for (const auto& entry : fs::directory_iterator(base::paths::temporaryDirectory()))
        EXPECT_NE(entry.path().filename().string().find_first_not_of("0123456789"), std::string::npos) << entry.path();
}

// The saved photos' renditions are made from the pictures the save holds: none of the new files
// is decoded again, and both renditions of each are there once the save is done.
TEST_F(BatchSave, SavedPhotosGetTheirRenditionsWithoutAnotherDecode) {
    writePhoto("a.jpg", {255, 0, 0, 255});
    writePhoto("b.jpg", {0, 255, 0, 255});
    openLibrary();
    // Pictures larger than the renditions, made without a decode.
    auto renderer = [](const vl::LabNode&) -> std::optional<vl::BatchRendered> {
        return vl::BatchRendered{solid(2000, 1500, {40, 90, 200, 255}), base::Value()};
    };
    const std::uint64_t before = gfx::decodeCount();
    const BatchSaveResult r = save({assetNode("a.jpg"), assetNode("b.jpg")}, renderer);
    photos::waitForPendingRenditions();
    EXPECT_EQ(gfx::decodeCount(), before);
    ASSERT_EQ(r.assetIdentifiers.size(), 2u);
    for (const std::string& id : r.assetIdentifiers) {
        auto assets = library().fetchAssetsWithLocalIdentifiers({id});
        ASSERT_EQ(assets.count(), 1u);
        auto rendition = photos::renditionCovering(library(), assets.firstObject().value(), {1500, 1100});
        ASSERT_TRUE(rendition) << id;
        EXPECT_EQ(rendition->side, 1600);
        EXPECT_EQ(rendition->size, (gfx::Size{1600, 1200}));
    }
    EXPECT_EQ(gfx::decodeCount(), before);   // read as they were written, not made again
}

// A library JPEG marked where it lies is converted band by band while it decodes: its pixels are
// those of the whole decode converted at once with the mark drawn over them, and a photo that
// needs its own bitmap (turned) still comes out upright.
TEST_F(BatchSave, PhotosMarkedWhileTheyDecodeKeepTheWholeDecodesPixels) {
    // No colour profile: read as sRGB, so every row is converted.
    const fs::path upright = root / "upright.jpg", turned = root / "turned.jpg";
    for (const fs::path& file : {upright, turned}) {
        ASSERT_TRUE(gfx::writeImageFile(file.string(), *gfx::Image::make(gfx::test::photoLikeBitmap(300, 420, gfx::ColorSpace::displayP3(), 7)),
                                        gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
        photos::testing::runCommand("exiftool -q -overwrite_original -icc_profile:all= '" + file.string() + "'");
    }
    photos::testing::runCommand("exiftool -q -overwrite_original -n -Orientation=6 '" + turned.string() + "'");
    openLibrary();

    auto node = assetNode("upright.jpg");
    node->watermark = mark(8, 0.8, {0.5, 0.45}, twoTone(64));
    auto out = vl::renderWatermarkedPhoto(*node);
    ASSERT_TRUE(out && out->image);
    auto decoded = gfx::decodeFile(upright.string());
    ASSERT_TRUE(decoded);
    auto pixels = std::const_pointer_cast<gfx::Bitmap>(decoded->image->bitmap());
    ASSERT_FALSE(pixels->colorSpace()->isSame(*gfx::ColorSpace::displayP3()));
    gfx::convertPixels(pixels->data(), std::size_t(pixels->width()) * std::size_t(pixels->height()), gfx::PixelOrder::BGRA, true,
                       *pixels->colorSpace(), *gfx::ColorSpace::displayP3());
    pixels->setColorSpace(gfx::ColorSpace::displayP3());
    auto context = gfx::BitmapContext::wrap(pixels, gfx::BitmapContext::Origin::TopLeft);
    context->setInterpolationQuality(gfx::InterpolationQuality::High);
    context->drawImage(vl::watermarkRect(8, 0.8, {0.5, 0.45}, {64, 64}, 300, 420), node->watermark->image);
    const gfx::ImagePtr expected = context->makeImage();
    ASSERT_EQ(out->image->pixelSize(), gfx::Size(300, 420));
    int differing = 0;
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 300; ++x) differing += out->image->pixelAt(x, y) != expected->pixelAt(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(out->image->bitmap()->colorSpace()->isSame(*gfx::ColorSpace::displayP3()));

    auto sideways = assetNode("turned.jpg");
    out = vl::renderWatermarkedPhoto(*sideways);
    ASSERT_TRUE(out && out->image);
    EXPECT_EQ(out->image->pixelSize(), gfx::Size(420, 300));
    EXPECT_EQ(out->image->orientation(), gfx::Orientation::Up);
}

// A save may start before its watermark picture is drawn: the photos decode meanwhile, and come
// out with exactly the pixels and properties they get with the picture in their nodes (marked in
// place, cut to a crop, or drawn from a picture node). A picture that never comes leaves each
// photo as it is written without one.
TEST_F(BatchSave, AWatermarkPictureHandedOverLaterMarksAsOneInTheNodes) {
    const fs::path file = root / "photo.jpg";
    ASSERT_TRUE(gfx::writeImageFile(file.string(), *gfx::Image::make(gfx::test::photoLikeBitmap(300, 420, gfx::ColorSpace::displayP3(), 3)),
                                    gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
    // No colour profile: read as sRGB, so the in-place way converts every row.
    photos::testing::runCommand("exiftool -q -overwrite_original -icc_profile:all= '" + file.string() + "'");
    openLibrary();
    auto differing = [](const gfx::Image& a, const gfx::Image& b) {
        int n = 0;
        for (int y = 0; y < int(a.pixelSize().height); ++y)
            for (int x = 0; x < int(a.pixelSize().width); ++x) n += a.pixelAt(x, y) != b.pixelAt(x, y);
        return n;
    };
    const gfx::ImagePtr picture = twoTone(64);
    auto cropped = assetNode("photo.jpg");
    cropped->widthRatio = 0.5;
    struct Case { const char* name; vl::LabNodePtr node; };
    const Case cases[] = {
        {"library JPEG, whole", assetNode("photo.jpg")},
        {"library JPEG, cropped", cropped},
        {"picture node", photoNode(gfx::Image::make(gfx::test::photoLikeBitmap(200, 150, gfx::ColorSpace::sRGB(), 5)),
                                   mark(8, 0.5, {0.5, 0.5}, nullptr))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const gfx::ImagePtr& handed : {picture, gfx::ImagePtr()}) {
            SCOPED_TRACE(handed ? "picture" : "none");
            c.node->watermark->image = handed;
            const auto expected = vl::renderWatermarkedPhoto(*c.node);
            ASSERT_TRUE(expected && expected->image);
            c.node->watermark->image = nullptr;   // the nodes are copied before the picture is drawn
            auto pending = std::make_shared<vl::PendingWatermarkPicture>();
            const vl::BatchRenderer renderer = vl::watermarkRendererWith(pending);
            std::optional<vl::BatchRendered> out;
            std::thread rendering([&] { out = renderer(*c.node); });
            pending->set(handed);
            rendering.join();
            ASSERT_TRUE(out && out->image);
            ASSERT_EQ(out->image->pixelSize(), expected->image->pixelSize());
            EXPECT_EQ(differing(*out->image, *expected->image), 0);
            EXPECT_EQ(out->image->hasAlpha(), expected->image->hasAlpha());
            const auto space = out->image->bitmap()->colorSpace(), expectedSpace = expected->image->bitmap()->colorSpace();
            EXPECT_TRUE(space && expectedSpace ? space->isSame(*expectedSpace) : space == expectedSpace);
            EXPECT_EQ(out->metadata, expected->metadata);
        }
    }
    // Without a picture the whole library photo keeps its own colour space, as it was decoded.
    auto plain = assetNode("photo.jpg");
    auto pending = std::make_shared<vl::PendingWatermarkPicture>();
    pending->set(nullptr);
    auto out = vl::watermarkRendererWith(pending)(*plain);
    ASSERT_TRUE(out && out->image);
    EXPECT_FALSE(out->image->bitmap()->colorSpace()->isSame(*gfx::ColorSpace::displayP3()));
}

// The bytes a photo holds while it is marked: one bitmap where the mark goes into the decoded
// photo itself, two where a crop, a turn or alpha needs a bitmap of its own.
TEST_F(BatchSave, EstimatesOneBitmapOnlyWhereTheMarkGoesInPlace) {
    writePhoto("upright.jpg", {255, 0, 0, 255});
    writePhoto("turned.jpg", {255, 0, 0, 255});
    ASSERT_TRUE(gfx::writeImageFile((root / "clear.png").string(), *solid(320, 240, {0, 0, 255, 128}, gfx::AlphaInfo::PremultipliedFirst),
                                    gfx::ImageFileType::PNG, 1, nullptr).ok());
    photos::testing::runCommand("exiftool -q -overwrite_original -n -Orientation=6 '" + (root / "turned.jpg").string() + "'");
    openLibrary();
    const std::uint64_t one = 320 * 240 * 4;
    struct Case { const char* name; vl::LabNodePtr node; std::uint64_t expected; };
    auto cropped = assetNode("upright.jpg");
    cropped->widthRatio = 0.5;   // 160 x 240 of it
    auto unmarked = assetNode("upright.jpg");
    unmarked->watermark.reset();
    const Case cases[] = {
        {"upright JPEG, whole", assetNode("upright.jpg"), one},
        {"no watermark, whole", unmarked, one},
        {"cropped", cropped, one + 160 * 240 * 4},
        {"stored sideways", assetNode("turned.jpg"), 2 * one},
        {"PNG", assetNode("clear.png"), 2 * one},
        {"picture node", photoNode(solid(320, 240, {255, 0, 0, 255}), mark(8, 0.5, {0.5, 0.5}, twoTone(64))), 2 * one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::watermarkedPhotoBytes(*c.node), c.expected);
        // A picture still to come counts as there.
        const bool marked = c.node->watermark != nullptr;
        auto copy = std::make_shared<vl::LabNode>(*c.node);
        if (marked) copy->watermark = mark(8, 0.5, {0.5, 0.5}, nullptr);
        EXPECT_EQ(vl::watermarkedPhotoBytesFor(*copy, marked), c.expected);
    }
}

TEST_F(BatchSave, EmptyUnwrittenAndRefusedSavesSaySo) {
    writePhoto("a.jpg", {255, 0, 0, 255});
    writePhoto("b.jpg", {0, 255, 0, 255});
    openLibrary();
    const std::size_t before = library().fetchAssets({}).count();

    BatchSaveResult r = save({});
    EXPECT_EQ(r.outcome, BatchSaveResult::Outcome::NothingToSave);
    EXPECT_TRUE(progress.empty());

    // One file cannot be written: it is counted as failed and never reaches the library.
    std::atomic<int> writes{0};
    const fs::path exports = base::paths::temporaryDirectory();
    base::testing::setAtomicWriteFailpoint([&](const fs::path& to) { return to.parent_path() != exports || writes.fetch_add(1) != 0; });
    r = save({assetNode("a.jpg"), assetNode("b.jpg")});
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(r.outcome, BatchSaveResult::Outcome::Saved);
    EXPECT_EQ(r.saved, 1u);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 1);

    // One photo's copy for the library cannot be written: failed as well, and nothing of it is left.
    std::atomic<int> copies{0};
    const fs::path folder = library().vistaloomFolder();
    base::testing::setAtomicWriteFailpoint([&](const fs::path& to) { return to.parent_path() != folder || copies.fetch_add(1) != 0; });
    r = save({assetNode("a.jpg"), assetNode("b.jpg")});
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(r.outcome, BatchSaveResult::Outcome::Saved);
    EXPECT_EQ(r.saved, 1u);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(copies.load(), 2);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 2);
    for (const auto& entry : fs::directory_iterator(folder)) EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // Nothing could be rendered: no change runs.
    r = save({assetNode("a.jpg")}, [](const vl::LabNode&) { return std::optional<vl::BatchRendered>(); });
    EXPECT_EQ(r.outcome, BatchSaveResult::Outcome::NothingToSave);
    EXPECT_EQ(r.skipped, 1u);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 2);

    struct Access { photos::AuthorizationStatus status; BatchSaveResult::Outcome outcome; };
    for (const Access& a : {Access{photos::AuthorizationStatus::Denied, BatchSaveResult::Outcome::AccessRefused},
                            Access{photos::AuthorizationStatus::Authorized, BatchSaveResult::Outcome::Saved}}) {
        SCOPED_TRACE(int(a.status));
        ASSERT_TRUE(base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(a.status))).ok());
        r = save({assetNode("a.jpg")});
        EXPECT_EQ(r.outcome, a.outcome);
    }
}

}  // namespace
