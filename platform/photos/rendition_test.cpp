// The library's reduced renditions: made at the first request they cover (and for new pictures),
// read instead of the original, refused when stale or broken, gone with their asset, and drawing
// nearly the original's pixels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/photos/changes.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/rendition.h"
#include "platform/photos/request_test_support.h"

namespace photos {
namespace {

namespace fs = std::filesystem;

// A smooth picture with hard-edged blocks, so that a misplaced or blurred picture shows.
gfx::ImagePtr scene(int w, int h) { return testing::blockedGradient(w, h, 96); }

// A picture of one colour.
gfx::ImagePtr plain(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, colour);
    return gfx::Image::make(b);
}

// Clearly green, whatever space the picture came back in.
bool greenish(const gfx::ImagePtr& p, int x, int y) {
    if (!p || !p->bitmap()) return false;
    const gfx::RGBA8 c = p->bitmap()->pixelAt(x, y);
    return c.g - std::max(c.r, c.b) > 80;
}

double meanDifference(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.width() * a.height());
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RenditionTest : public testing::LibraryFixture {
protected:
    static constexpr int kW = 2400, kH = 1800;

    void SetUp() override {
        LibraryFixture::SetUp();
        testing::writeBytes(root / "photo.jpg", gfx::encodeJPEG(*scene(kW, kH), 0.92));
        openLibrary();
        asset = assetNamed("photo.jpg");
        folder = renditionFolder(library(), asset.localIdentifier);
    }

    gfx::ImagePtr request(gfx::Size target, ImageContentMode mode = ImageContentMode::AspectFill) {
        ImageRequestOptions o;
        o.synchronous = true;
        o.deliveryMode = ImageRequestDeliveryMode::HighQualityFormat;
        gfx::ImagePtr out;
        ImageManager manager(&library());
        manager.requestImage(asset, target, mode, o, [&](const gfx::ImagePtr& image, const base::Value&) { out = image; });
        return out;
    }

    fs::path renditionFile(int side) {
        for (const std::string& name : filesIn(folder))
            if (name.rfind(std::to_string(side) + "-", 0) == 0) return folder / name;
        return {};
    }

    Asset asset;
    fs::path folder;
};

TEST_F(RenditionTest, SizesAndTheSideThatCoversARequest) {
    EXPECT_EQ(renditionSize({4032, 3024}, 1024), (gfx::Size{1024, 768}));
    EXPECT_EQ(renditionSize({3024, 4032}, 1600), (gfx::Size{1200, 1600}));
    struct Case {
        gfx::Size shown, needed;
        int side;
    } cases[] = {
        {{4032, 3024}, {800, 600}, 1024},
        {{4032, 3024}, {1024, 768}, 1024},
        {{4032, 3024}, {1025, 700}, 1600},
        {{4032, 3024}, {1792, 1344}, 2000},
        {{4032, 3024}, {2001, 1400}, 0},   // more than the largest rendition: the original
        {{2000, 1500}, {1700, 1200}, 0},   // the largest is the original's own size
        {{1200, 900}, {500, 300}, 1024},
        {{1000, 750}, {500, 300}, 0},       // no rendition smaller than the original
        {{4032, 3024}, {0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renditionSideCovering(c.shown, c.needed), c.side) << c.needed.width << " x " << c.needed.height;
}

TEST_F(RenditionTest, MadeAtTheFirstRequestThenReadInsteadOfTheOriginal) {
    EXPECT_TRUE(filesIn(folder).empty());
    const gfx::ImagePtr first = request({800, 600});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelSize(), (gfx::Size{800, 600}));
    // Both sides made on adding a picture (not the largest), upright, named by the original's version.
    ASSERT_EQ(filesIn(folder).size(), 2u);
    gfx::DecodeResult small = gfx::decodeFile(renditionFile(1024).string());
    gfx::DecodeResult large = gfx::decodeFile(renditionFile(1600).string());
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->image->pixelSize(), (gfx::Size{1024, 768}));
    EXPECT_EQ(large->image->pixelSize(), (gfx::Size{1600, 1200}));

    // The picture drawn from the rendition is within a small difference of the original's.
    auto original = gfx::decodeThumbnail(*base::files::readFile(root / "photo.jpg"), 800);
    ASSERT_TRUE(original);
    gfx::BitmapPtr expected = original->image->bitmap()->convertedTo(first->bitmap()->colorSpace());
    const double diff = meanDifference(*first->bitmap(), *expected);
    EXPECT_LT(diff, 4.0) << diff;

    // A rendition that says something else (same name, same size) shows that requests read it;
    // a request that needs more pixels still reads the original.
    const gfx::RGBA8 green{20, 200, 20, 255};
    testing::writeBytes(renditionFile(1024), gfx::encodeJPEG(*plain(1024, 768, green), 0.9));
    const gfx::ImagePtr fromRendition = request({400, 300}, ImageContentMode::AspectFit);
    ASSERT_TRUE(fromRendition);
    EXPECT_EQ(fromRendition->pixelSize(), (gfx::Size{400, 300}));
    EXPECT_TRUE(greenish(fromRendition, 200, 150));
    const gfx::ImagePtr big = request({2200, 1650});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->pixelSize(), (gfx::Size{2200, 1650}));
    EXPECT_FALSE(greenish(big, 1100, 825));
    ASSERT_EQ(filesIn(folder).size(), 2u);

    // A request between the sides made on adding and the original makes the largest side alone,
    // from the original (the others, green one included, stay as they are), then reads it.
    const gfx::ImagePtr larger = request({1800, 1350});
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->pixelSize(), (gfx::Size{1800, 1350}));
    EXPECT_FALSE(greenish(larger, 900, 675));
    ASSERT_EQ(filesIn(folder).size(), 3u);
    gfx::DecodeResult largest = gfx::decodeFile(renditionFile(2000).string());
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->image->pixelSize(), (gfx::Size{2000, 1500}));
    EXPECT_TRUE(greenish(gfx::decodeFile(renditionFile(1024).string())->image, 512, 384));
    testing::writeBytes(renditionFile(2000), gfx::encodeJPEG(*plain(2000, 1500, green), 0.9));
    EXPECT_TRUE(greenish(request({1800, 1350}), 900, 675));
}

// Requests that find the same rendition missing at once (the strips of an export opening one
// photo) decode the original once: one makes it, the others read what it wrote.
TEST_F(RenditionTest, RequestsAtOnceMakeAMissingRenditionOnce) {
    ASSERT_TRUE(renditionFileCovering(library(), asset, {800, 600}));   // the sides made on adding
    const std::uint64_t before = gfx::decodeCount();
    constexpr int kThreads = 6;
    std::vector<int> served(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            std::optional<Rendition> r = renditionFileCovering(library(), asset, {1800, 1350});
            served[std::size_t(i)] = r && r->side == 2000 && r->size == gfx::Size{2000, 1500} && (r->file || !r->bytes.empty());
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::count(served.begin(), served.end(), 1), kThreads);
    EXPECT_EQ(gfx::decodeCount() - before, 1u);
    EXPECT_EQ(filesIn(folder).size(), 3u);
}

TEST_F(RenditionTest, StaleOrBrokenRenditionsAreRefusedAndMadeAgain) {
    ASSERT_TRUE(request({800, 600}));
    const fs::path made = renditionFile(1024);
    ASSERT_FALSE(made.empty());
    const gfx::RGBA8 green{20, 200, 20, 255};
    const auto isGreen = [&](const gfx::ImagePtr& p) { return greenish(p, 200, 150); };

    // Stale: the original changed after the rendition was made (a new modification time).
    testing::writeBytes(made, gfx::encodeJPEG(*plain(1024, 768, green), 0.9));
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "photo.jpg").c_str(), times, 0), 0);
    EXPECT_FALSE(isGreen(request({400, 300})));
    EXPECT_FALSE(fs::exists(made));                      // the old version's files are gone
    const fs::path remade = renditionFile(1024);
    ASSERT_FALSE(remade.empty());
    EXPECT_NE(remade, made);

    // Broken: not a JPEG, a JPEG of another size, and one cut off after its header.
    const base::Value::Data good = *base::files::readFile(remade);
    const base::Value::Data cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 3));
    const base::Value::Data broken[] = {base::Value::Data{'n', 'o', 'p', 'e'}, gfx::encodeJPEG(*plain(640, 480, green), 0.9), cut};
    for (const base::Value::Data& bytes : broken) {
        testing::writeBytes(remade, bytes);
        const gfx::ImagePtr p = request({400, 300}, ImageContentMode::AspectFit);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->pixelSize(), (gfx::Size{400, 300}));
        EXPECT_FALSE(isGreen(p));
        // The next request finds a sound rendition again.
        ASSERT_TRUE(request({400, 300}, ImageContentMode::AspectFit));
        gfx::DecodeResult again = gfx::decodeFile(renditionFile(1024).string());
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->image->pixelSize(), (gfx::Size{1024, 768}));
    }
}

TEST_F(RenditionTest, HeldOpenWithOnlyTheHeaderReadForADecoder) {
    // Made by the call, then kept: either way the file is held open, not read into memory.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made" : "kept");
        std::optional<Rendition> r = renditionFileCovering(library(), asset, {800, 600});
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->file);
        EXPECT_TRUE(r->bytes.empty());
        EXPECT_EQ(r->side, 1024);
        EXPECT_EQ(r->size, (gfx::Size{1024, 768}));
        const base::Value::Data bytes = *base::files::readFile(r->path);
        EXPECT_EQ(r->file->size(), bytes.size());
        EXPECT_LT(r->file->head().size(), bytes.size());
        // A decoder reading the file gives the pixels of its bytes.
        std::string error;
        auto fromFile = gfx::JPEGRowReader::open(r->file, 1, &error);
        auto fromBytes = gfx::JPEGRowReader::open(bytes.data(), bytes.size(), 1, &error);
        ASSERT_TRUE(fromFile && fromBytes) << error;
        std::vector<std::uint8_t> a(std::size_t(1024) * 4 * 768), b(a.size());
        ASSERT_EQ(fromFile->read(a.data(), 1024 * 4, 768, &error), 768) << error;
        ASSERT_EQ(fromBytes->read(b.data(), 1024 * 4, 768, &error), 768) << error;
        EXPECT_TRUE(a == b);
    }
    // A rendition whose header says another size is made again, and the new one held open.
    testing::writeBytes(renditionFile(1024), gfx::encodeJPEG(*plain(640, 480, {20, 200, 20, 255}), 0.9));
    std::optional<Rendition> r = renditionFileCovering(library(), asset, {800, 600});
    ASSERT_TRUE(r && r->file);
    int w = 0, h = 0;
    auto reader = gfx::JPEGRowReader::open(r->file, 1, nullptr);
    ASSERT_TRUE(reader);
    w = reader->width();
    h = reader->height();
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // More than the largest rendition: none.
    EXPECT_FALSE(renditionFileCovering(library(), asset, {2200, 1650}));
}

TEST_F(RenditionTest, GoneWithTheirAssetAndMadeForNewPictures) {
    ASSERT_TRUE(request({800, 600}));
    ASSERT_TRUE(fs::exists(folder));
    fs::remove(root / "photo.jpg");
    library().rescanNow();
    EXPECT_FALSE(fs::exists(folder));

    // A picture added by this program gets its renditions without a request; a small one none.
    ObjectPlaceholderPtr placeholder, smallOne;
    ChangeError error;
    ASSERT_TRUE(performChangesAndWait(
        [&] {
            placeholder = AssetCreationRequest::creationRequestForAssetFromImage(scene(kW, kH))->placeholderForCreatedAsset();
            smallOne = AssetCreationRequest::creationRequestForAssetFromImage(scene(600, 400))->placeholderForCreatedAsset();
        },
        &error))
        << error.message;
    waitForPendingRenditions();
    const std::vector<std::string> added = filesIn(renditionFolder(library(), placeholder->localIdentifier()));
    EXPECT_EQ(added.size(), 2u);
    EXPECT_TRUE(filesIn(renditionFolder(library(), smallOne->localIdentifier())).empty());
    // Hidden: a rescan does not take them for pictures.
    library().rescanNow();
    FetchOptions all;
    all.includeHidden = true;
    EXPECT_EQ(library().fetchAssets(all).count(), 2u);
}

// A picture this process has just saved brings its renditions along: staged with the picture still
// in memory, it lands with both renditions and neither the staging nor the change decodes its
// file. A file cut short is refused all the same, by its missing end.
TEST_F(RenditionTest, StagedWithTheirPictureNeedNoDecode) {
    const gfx::ImagePtr picture = scene(kW, kH);
    const fs::path saved = tmp / "saved.jpg";
    const base::Value::Data bytes = gfx::encodeJPEG(*picture, 0.92);
    testing::writeBytes(saved, bytes);

    const std::uint64_t before = gfx::decodeCount();
    auto staged = stagePicture(library(), saved, base::Date{1000}, std::nullopt, picture.get());
    ASSERT_TRUE(staged) << staged.error();
    ObjectPlaceholderPtr placeholder;
    ChangeError error;
    ASSERT_TRUE(performChangesAndWait(
        [&] { placeholder = AssetCreationRequest::creationRequestForStagedPicture(*staged)->placeholderForCreatedAsset(); },
        &error))
        << error.message;
    waitForPendingRenditions();
    EXPECT_EQ(gfx::decodeCount(), before);

    folder = renditionFolder(library(), placeholder->localIdentifier());
    ASSERT_EQ(filesIn(folder).size(), 2u);
    // They are the picture's: read back at their sizes, close to the picture reduced.
    for (int side : kRenditionSidesMadeOnAdd) {
        auto file = base::files::readFile(renditionFile(side));
        ASSERT_TRUE(file);
        gfx::DecodeResult decoded = gfx::decodeImage(*file);
        ASSERT_TRUE(decoded);
        const gfx::Size size = renditionSize({double(kW), double(kH)}, side);
        ASSERT_EQ(decoded->image->bitmap()->width(), int(size.width));
        ASSERT_EQ(decoded->image->bitmap()->height(), int(size.height));
        gfx::BitmapPtr reduced = gfx::resize(*picture->bitmap(), int(size.width), int(size.height), gfx::ResizeFilter::AreaCubic);
        reduced = reduced->convertedTo(decoded->image->bitmap()->colorSpace());
        EXPECT_LT(meanDifference(*reduced, *decoded->image->bitmap()), 4.0) << side;
    }

    // Cut short, with its picture or without, it is refused and nothing lands.
    const fs::path cut = tmp / "cut.jpg";
    testing::writeBytes(cut, base::Value::Data(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
    EXPECT_FALSE(stagePicture(library(), cut, base::Date{1000}, std::nullopt, picture.get()));
    EXPECT_FALSE(stagePicture(library(), cut, base::Date{1000}));
}

// Several staged pictures in one change each land with their own renditions, written side by
// side: every asset's folder holds both sizes of its own picture, and none is decoded again.
TEST_F(RenditionTest, StagedPicturesOfOneChangeEachKeepTheirOwn) {
    const std::vector<std::pair<int, int>> sizes{{kW, kH}, {kH, kW}, {3000, 1700}, {2000, 2000}, {kW, kH}};
    std::vector<StagedPicturePtr> staged;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const gfx::ImagePtr picture = scene(sizes[i].first, sizes[i].second);
        const fs::path file = tmp / ("saved" + std::to_string(i) + ".jpg");
        testing::writeBytes(file, gfx::encodeJPEG(*picture, 0.92));
        auto s = stagePicture(library(), file, base::Date{1000.0 + double(i)}, std::nullopt, picture.get());
        ASSERT_TRUE(s) << s.error();
        staged.push_back(*s);
    }
    const std::uint64_t before = gfx::decodeCount();
    std::vector<ObjectPlaceholderPtr> placeholders;
    ChangeError error;
    ASSERT_TRUE(performChangesAndWait(
        [&] {
            for (const auto& s : staged)
                placeholders.push_back(AssetCreationRequest::creationRequestForStagedPicture(s)->placeholderForCreatedAsset());
        },
        &error))
        << error.message;
    waitForPendingRenditions();
    EXPECT_EQ(gfx::decodeCount(), before);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        folder = renditionFolder(library(), placeholders[i]->localIdentifier());
        ASSERT_EQ(filesIn(folder).size(), 2u) << i;
        for (int side : kRenditionSidesMadeOnAdd) {
            gfx::DecodeResult decoded = gfx::decodeFile(renditionFile(side).string());
            ASSERT_TRUE(decoded) << i;
            const gfx::Size size = renditionSize({double(sizes[i].first), double(sizes[i].second)}, side);
            EXPECT_EQ(decoded->image->bitmap()->width(), int(size.width)) << i;
            EXPECT_EQ(decoded->image->bitmap()->height(), int(size.height)) << i;
        }
    }
}

// A format that may hold transparency keeps no rendition (a JPEG would lose it).
TEST_F(RenditionTest, PicturesThatMayBeTransparentKeepNone) {
    testing::writeBytes(root / "clear.png", gfx::encodePNG(*testing::markedPicture(1400, 1000, true)));
    library().rescanNow();
    const Asset png = assetNamed("clear.png");
    EXPECT_FALSE(renditionCovering(library(), png, {500, 400}));
    EXPECT_FALSE(makeRenditions(library(), png));
    EXPECT_FALSE(fs::exists(renditionFolder(library(), png.localIdentifier)));
}

// An identifier is one safe name inside the library's hidden folder, whatever it holds.
TEST_F(RenditionTest, IdentifiersBecomeOneSafeName) {
    for (const std::string id : {"../../etc", "a/b", ".hidden", "..", "ok-ID_1"}) {
        const fs::path f = renditionFolder(library(), id);
        EXPECT_EQ(f.parent_path(), library().renditionsFolder()) << id;
        EXPECT_FALSE(library().renditionsFolder().string().starts_with(root.string())) << id;
        const std::string name = f.filename().string();
        EXPECT_EQ(name.find('/'), std::string::npos) << id;
        EXPECT_NE(name[0], '.') << id;
    }
    EXPECT_EQ(renditionFolder(library(), "ok-ID_1").filename(), "ok-ID_1");
    EXPECT_TRUE(renditionFolder(library(), "").empty());
}

}  // namespace
}  // namespace photos
