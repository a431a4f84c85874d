// Saving the pieces: the library gets one asset per piece in reading order carrying the source's
// metadata, the format follows alpha, widget pieces go to the widget store only after the library
// took them, access is asked and refused, and each export removes only its own files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <fstream>
#include <iterator>
#include <sstream>

#include "picker/picker_test_support.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/row_decoding.h"
#include "platform/photos/request_test_support.h"
#include "toolkit/save_function.h"
#include "widgets/nine_cut_export.h"

namespace {

namespace fs = std::filesystem;
using vl::CutExportResult;

gfx::ImagePtr blocks(int side, int block, gfx::AlphaInfo alpha = gfx::AlphaInfo::NoneSkipFirst) {
    auto bitmap = gfx::Bitmap::create(side, side, alpha);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(80 * (x / block)), std::uint8_t(80 * (y / block)), 200, 255});
    return gfx::Image::make(bitmap);
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8 && a.a == b.a;
}

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

class CutExport : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::CutExporter::setWidgetHandOff([this](std::vector<gfx::ImagePtr> pieces, long type) {
            handedType = type;
            handedCount += int(pieces.size());
        });
    }
    void TearDown() override {
        vl::CutExporter::setWidgetHandOff({});
        LibraryFixture::TearDown();
    }
    // A 300 x 300 photo of 100-pixel blocks with camera data and a place, turned (orientation 6).
    base::Value writePhoto(const std::string& name) {
        base::Value::Dictionary tiff{{"Make", "Vistaloom"}, {"Model", "Cut Camera"}, {"Orientation", 6}};
        base::Value::Dictionary gps{{"Latitude", 48.8566}, {"LatitudeRef", "N"}, {"Longitude", 2.3522}, {"LongitudeRef", "E"}};
        const base::Value info(base::Value::Dictionary{{"{TIFF}", tiff}, {"{GPS}", gps}, {"Orientation", 6},
                                                       {"{MakerApple}", base::Value::Dictionary{{"1", 2}}}});
        EXPECT_TRUE(gfx::writeImageFile((root / name).string(), *blocks(300, 100), gfx::ImageFileType::JPEG, 0.95, &info).ok());
        std::ifstream in(root / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return gfx::readProperties(bytes.data(), bytes.size());
    }
    vl::CutSnapshot snapshot(vl::NineCutType type, gfx::ImagePtr source, double canvas) {
        vl::CutSnapshot snap;
        snap.type = type;
        vl::CutGeometryInput in;
        in.source = source->pixelSize();
        in.picture = in.pictureFrame = {0, 0, canvas, canvas};
        snap.geometry = vl::cutGeometry(in);
        snap.source = std::move(source);
        snap.grid = vl::CutGrid::standard();
        return snap;
    }
    CutExportResult save(vl::CutSnapshot snap, std::optional<base::Value> info) {
        std::optional<CutExportResult> result;
        vl::CutExporter::save(std::move(snap), std::move(info), [&](const CutExportResult& r) { result = r; });
        EXPECT_TRUE(vl::testing::waitUntil([&] { return result.has_value(); }));
        return result.value_or(CutExportResult{});
    }
    fs::path assetFile(const std::string& id) {
        auto assets = library().fetchAssetsWithLocalIdentifiers({id});
        EXPECT_EQ(assets.count(), 1u);
        return assets.count() ? library().assetFilePath(assets.firstObject().value()) : fs::path();
    }
    std::atomic<int> handedCount{0};
    std::atomic<long> handedType{0};
};

TEST_F(CutExport, NinePiecesInReadingOrderWithThePhotosMetadata) {
    const base::Value properties = writePhoto("a.jpg");
    openLibrary();
    const base::Value info = vl::cutImageInfo(properties);
    EXPECT_FALSE(info.dictionary()->count("{MakerApple}"));
    const std::size_t before = library().fetchAssets({}).count();
    const std::set<fs::path> tempBefore = [] {
        std::set<fs::path> s;
        for (const auto& e : fs::directory_iterator(base::paths::temporaryDirectory())) s.insert(e.path());
        return s;
    }();
    fs::create_directories(base::paths::temporaryDirectory());
    const fs::path keep = base::paths::temporaryDirectory() / "someone-elses";
    std::ofstream(keep) << "x";

    const CutExportResult r = save(snapshot(vl::NineCutType::Diy, blocks(300, 100), 150), info);
    EXPECT_EQ(r.outcome, CutExportResult::Outcome::Saved);
    ASSERT_EQ(r.assetIdentifiers.size(), 9u);
    EXPECT_EQ(r.pieces.size(), 9u);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 9);
    EXPECT_EQ(handedCount, 0);
    // The pieces as read back, laid out with gaps on one sheet: build/test/widgets/cut-pieces.png.
    auto sheet = gfx::Bitmap::create(340, 340, gfx::AlphaInfo::NoneSkipFirst);
    sheet->fill({255, 255, 255, 255});
    for (int i = 0; i < 9; ++i) {
        const fs::path file = assetFile(r.assetIdentifiers[std::size_t(i)]);
        EXPECT_EQ(file.parent_path().filename(), "Vistaloom");
        auto decoded = gfx::imageWithContentsOfFile(file.string());
        ASSERT_TRUE(decoded);
        for (int y = 0; y < int(decoded->pixelSize().height) && y < 100; ++y)
            for (int x = 0; x < int(decoded->pixelSize().width) && x < 100; ++x)
                sheet->setPixel(10 + (i % 3) * 110 + x, 10 + (i / 3) * 110 + y, decoded->pixelAt(x, y));
        EXPECT_EQ(decoded->pixelSize(), gfx::Size(100, 100));
        EXPECT_TRUE(near(decoded->pixelAt(50, 50), {std::uint8_t(80 * (i % 3)), std::uint8_t(80 * (i / 3)), 200, 255})) << i;
        const auto v = lines(photos::testing::runCommand(
            "exiftool -s -s -s -n -FileType -Orientation -Make -Model -GPSLatitude -ImageWidth '" + file.string() + "'"));
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0], "JPEG");
        EXPECT_EQ(v[1], "1");
        EXPECT_EQ(v[2], "Vistaloom");
        EXPECT_EQ(v[3], "Cut Camera");
        EXPECT_NEAR(std::stod(v[4]), 48.8566, 1e-4);
        EXPECT_EQ(v[5], "100");
    }
    fs::create_directories(fs::path(VL_SOURCE_ROOT) / "build/test/widgets");
    EXPECT_TRUE(gfx::writeImageFile((fs::path(VL_SOURCE_ROOT) / "build/test/widgets/cut-pieces.png").string(),
                                    *gfx::Image::make(sheet), gfx::ImageFileType::PNG, 1, nullptr).ok());
    // The export's own files went; another file of the folder stayed.
    EXPECT_TRUE(fs::exists(keep));
    for (const auto& e : fs::directory_iterator(base::paths::temporaryDirectory()))
        EXPECT_TRUE(e.path() == keep || tempBefore.count(e.path())) << e.path();

    // A second export makes its own assets and shares only its own pieces.
    vl::CutSnapshot two = snapshot(vl::NineCutType::Diy, blocks(300, 100), 150);
    vl::setCutRow(two.grid, 1);
    vl::setCutColumn(two.grid, 2);
    const CutExportResult second = save(std::move(two), info);
    EXPECT_EQ(second.assetIdentifiers.size(), 2u);
    EXPECT_EQ(second.pieces.size(), 2u);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 11);
}

TEST_F(CutExport, EachPieceFileIsTheFileOfThePiecesOwnPicture) {
    // The pieces are written straight from the picture they are cut from; each file must be the
    // one saveImage writes for the piece's own copy, byte for byte: an sRGB photo (converted band
    // by band), a Display P3 one, and one with alpha (PNG), cut with spacing into uneven pieces.
    const base::Value properties = writePhoto("a.jpg");
    const base::Value info = vl::cutImageInfo(properties);
    auto gradient = [](gfx::AlphaInfo alpha, gfx::ColorSpacePtr space) {
        auto b = gfx::Bitmap::create(301, 301, alpha, space);
        for (int y = 0; y < 301; ++y)
            for (int x = 0; x < 301; ++x)
                b->setPixel(x, y, {std::uint8_t(x * 255 / 300), std::uint8_t(y * 255 / 300), std::uint8_t((x * y) % 251),
                                   std::uint8_t(alpha == gfx::AlphaInfo::NoneSkipFirst ? 255 : 128 + x % 128)});
        return gfx::Image::make(b);
    };
    const struct {
        const char* name;
        gfx::ImagePtr source;
        const char* type;
    } cases[] = {
        {"sRGB", gradient(gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB()), "JPEG"},
        {"Display P3", gradient(gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3()), "JPEG"},
        {"alpha", gradient(gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::sRGB()), "PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vl::CutSnapshot snap = snapshot(vl::NineCutType::Diy, c.source, 100);
        snap.grid.spacingRatio = 0.03;
        const vl::CutResult cut = vl::runCutJob(snap);
        ASSERT_EQ(cut.pieces.size(), 9u);
        const std::vector<std::string> files = vl::writeCutPieces(cut.pieces, info);
        ASSERT_EQ(files.size(), 9u);
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_FALSE(files[i].empty()) << i;
            const std::string own = vl::PublicFunction::reserveExportFile();
            ASSERT_TRUE(vl::PublicFunction::saveImage(cut.pieces[i].image(), &info, own));
            const auto a = base::files::readFile(files[i]), b = base::files::readFile(own);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(*a, *b) << "piece " << i;
            EXPECT_EQ(gfx::sniffFormat(*a), std::string(c.type) == "PNG" ? gfx::ImageFormat::PNG : gfx::ImageFormat::JPEG);
            vl::PublicFunction::removeExportFile(files[i]);
            vl::PublicFunction::removeExportFile(own);
        }
    }
}

// The same JPEG without its ICC segments: an untagged (sRGB) camera file.
std::vector<std::uint8_t> withoutProfile(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const bool icc = jpeg[i + 1] == 0xE2 && std::memcmp(&jpeg[i + 4], "ICC_PROFILE", 11) == 0;
        if (!icc) out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + len));
        i += 2 + len;
    }
    out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
    return out;
}

TEST_F(CutExport, PiecesOfAPhotoStillDecodingAreTheFilesOfTheDecodedPhoto) {
    // Written while the photo's rows come: the files of the same cut of the photo decoded whole, for
    // a plain fill (encoded as the rows come) and a composition (drawn once they are all in); data
    // ending early writes none of the pieces it lacks.
    auto bitmap = gfx::Bitmap::create(301, 301, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 301; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(x * 255 / 300), std::uint8_t(y * 255 / 300), std::uint8_t((x * y) % 251), 255});
    const std::vector<std::uint8_t> jpeg = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(bitmap), 0.9));
    const gfx::DecodeResult whole = gfx::decodeImage(jpeg);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(whole->image->bitmap()->colorSpace()->isSame(*gfx::ColorSpace::sRGB()));
    const base::Value info = vl::cutImageInfo(writePhoto("a.jpg"));
    auto filesOf = [&](const vl::CutSnapshot& snap) {
        const vl::CutResult cut = vl::runCutJob(snap);
        std::vector<std::vector<std::uint8_t>> files;
        for (const std::string& path : vl::writeCutPieces(cut.pieces, info)) {
            std::vector<std::uint8_t> bytes;
            if (!path.empty()) {
                if (auto read = base::files::readFile(path)) bytes = *read;
                vl::PublicFunction::removeExportFile(path);
            }
            files.push_back(std::move(bytes));
        }
        return files;
    };
    const struct {
        const char* name;
        bool captions;
    } cases[] = {{"plain fill", false}, {"with captions", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vl::CutSnapshot decoded = snapshot(vl::NineCutType::Diy, whole->image, 100);
        decoded.grid.spacingRatio = 0.03;
        if (c.captions)
            decoded.captions = [](gfx::BitmapContext& context, gfx::Size points, double) {
                context.setFillColor(gfx::Color::sRGB(1, 0, 0, 1));
                context.fillRect({0, 0, points.width / 2, points.height / 3});
            };
        const auto want = filesOf(decoded);
        ASSERT_EQ(want.size(), 9u);
        // Decoded by one thread, and in parts (a large photo's way), whose lower pieces are
        // encoded while the rows above them are still coming.
        for (int parts : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << parts << " decoding parts");
            gfx::RowDecoding::setPartCountForTesting(parts);
            vl::CutSnapshot decoding = decoded;
            std::vector<std::uint8_t> bytes = jpeg;
            decoding.sourceRows = gfx::RowDecoding::start(std::move(bytes));
            gfx::RowDecoding::setPartCountForTesting(0);
            ASSERT_TRUE(decoding.sourceRows);
            decoding.source = decoding.sourceRows->image();
            const auto got = filesOf(decoding);
            ASSERT_EQ(got.size(), 9u);
            for (std::size_t i = 0; i < 9; ++i) {
                EXPECT_FALSE(want[i].empty()) << i;
                EXPECT_EQ(got[i], want[i]) << "piece " << i;
            }
        }
    }
    // The data ends in the second row of pieces: the first row is written, the last is not.
    for (int parts : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << parts << " decoding parts");
        std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
        vl::CutSnapshot broken = snapshot(vl::NineCutType::Diy, whole->image, 100);
        gfx::RowDecoding::setPartCountForTesting(parts);
        broken.sourceRows = gfx::RowDecoding::start(std::move(cut));
        gfx::RowDecoding::setPartCountForTesting(0);
        ASSERT_TRUE(broken.sourceRows);
        broken.source = broken.sourceRows->image();
        const auto got = filesOf(broken);
        ASSERT_EQ(got.size(), 9u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(got[i].empty()) << i;
        for (std::size_t i = 6; i < 9; ++i) EXPECT_TRUE(got[i].empty()) << i;
    }
}

TEST_F(CutExport, PickedImagesAndCompositionsFollowAlphaWithoutMetadata) {
    openLibrary();
    // A picked image with alpha: PNG pieces, nothing but the orientation.
    vl::CutSnapshot snap = snapshot(vl::NineCutType::Diy, blocks(200, 100, gfx::AlphaInfo::PremultipliedFirst), 100);
    vl::setCutRow(snap.grid, 2);
    vl::setCutColumn(snap.grid, 1);
    const CutExportResult r = save(std::move(snap), std::nullopt);
    ASSERT_EQ(r.assetIdentifiers.size(), 2u);
    for (const std::string& id : r.assetIdentifiers) {
        const fs::path file = assetFile(id);
        const auto v = lines(photos::testing::runCommand("exiftool -s -s -s -n -FileType -Make -ImageWidth -ImageHeight '" +
                                                         file.string() + "'"));
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], "PNG");
        EXPECT_EQ(v[1], "100");
        EXPECT_EQ(v[2], "200");
    }
}

TEST_F(CutExport, WidgetPiecesReachTheStoreOnlyAfterTheLibraryTookThem) {
    openLibrary();
    vl::IconInfo icon;
    icon.smallWidth = icon.smallHeight = 40;
    icon.horizontalSpacing = icon.verticalSpacing = 10;
    vl::CutSnapshot snap = snapshot(vl::NineCutType::WidgetSmall, blocks(300, 100), 150);
    snap.widgetFrames = vl::cutWidgetFrames(snap.type, icon, 150);
    CutExportResult r = save(snap, std::nullopt);
    EXPECT_EQ(r.outcome, CutExportResult::Outcome::Saved);
    EXPECT_EQ(r.assetIdentifiers.size(), 6u);
    EXPECT_TRUE(vl::testing::waitUntil([&] { return handedCount == 6; }));
    EXPECT_EQ(handedType, 1);

    // The library cannot write: no widget entry.
    handedCount = 0;
    const fs::path exports = base::paths::temporaryDirectory();
    base::testing::setAtomicWriteFailpoint([&](const fs::path& to) { return to.parent_path() == exports; });
    r = save(snap, std::nullopt);
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(r.outcome, CutExportResult::Outcome::LibraryFailed);
    EXPECT_TRUE(r.assetIdentifiers.empty());
    EXPECT_EQ(handedCount, 0);

    // A piece file that cannot be written is left out; the others still go in order.
    std::atomic<int> writes{0};
    base::testing::setAtomicWriteFailpoint(
        [&](const fs::path& to) { return to.parent_path() != exports || writes.fetch_add(1) != 0; });
    r = save(snap, std::nullopt);
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(r.outcome, CutExportResult::Outcome::Saved);
    EXPECT_EQ(r.failedWrites, 1u);
    EXPECT_EQ(r.assetIdentifiers.size(), 5u);
    EXPECT_TRUE(vl::testing::waitUntil([&] { return handedCount == 5; }));
}

TEST_F(CutExport, AccessStatesAndAnExportWithoutAPicture) {
    openLibrary();
    std::size_t before = library().fetchAssets({}).count();
    struct Access {
        photos::AuthorizationStatus status;
        bool promptAllows;  // the answer when the status asks
        CutExportResult::Outcome outcome;
    };
    using S = photos::AuthorizationStatus;
    const int prompts = library().promptCount();
    for (const Access& a : {Access{S::Denied, true, CutExportResult::Outcome::AccessRefused},
                            Access{S::NotDetermined, false, CutExportResult::Outcome::AccessRefused},
                            Access{S::NotDetermined, true, CutExportResult::Outcome::Saved},
                            Access{S::Authorized, false, CutExportResult::Outcome::Saved}}) {
        SCOPED_TRACE(int(a.status));
        ASSERT_TRUE(base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(a.status))).ok());
        library().setDefaultPromptAnswer(a.promptAllows);
        vl::CutSnapshot snap = snapshot(vl::NineCutType::WidgetMedium, blocks(300, 100), 150);
        vl::IconInfo icon;
        icon.mediumWidth = 100;
        icon.mediumHeight = 40;
        snap.widgetFrames = vl::cutWidgetFrames(snap.type, icon, 150);
        handedCount = 0;
        const CutExportResult r = save(std::move(snap), std::nullopt);
        EXPECT_EQ(r.outcome, a.outcome);
        if (a.outcome == CutExportResult::Outcome::AccessRefused) {
            EXPECT_EQ(library().fetchAssets({}).count(), before);
            EXPECT_EQ(handedCount, 0);
        } else {
            EXPECT_TRUE(vl::testing::waitUntil([&] { return handedCount == 3; }));
            EXPECT_EQ(handedType, 2);
            EXPECT_EQ(library().fetchAssets({}).count(), before + 3);
            before += 3;
        }
    }
    EXPECT_EQ(library().promptCount(), prompts + 2);
    library().setDefaultPromptAnswer(true);
    // No picture: nothing is cut and no change runs.
    vl::CutSnapshot empty;
    EXPECT_EQ(save(empty, std::nullopt).outcome, CutExportResult::Outcome::NothingToSave);
}

}  // namespace

namespace {

bool reddish(gfx::RGBA8 p) { return p.r > 180 && p.b < 90; }

// A caption turned by 30° on a 150-point canvas cut from a 600-pixel picture at screen scale 2:
// the cut draws it at U = 600 / 150 / 2 = 2 output points per canvas point, turned. Picture:
// build/test/widgets/cut-caption.png.
TEST(CutCaptions, ACaptionIsDrawnIntoTheCutTurnedAndScaled) {
    auto bitmap = gfx::Bitmap::create(600, 600, gfx::AlphaInfo::NoneSkipFirst);
    bitmap->fill({0, 0, 255, 255});
    vl::CutSnapshot snap;
    snap.source = gfx::Image::make(bitmap);
    vl::CutGeometryInput in;
    in.source = {600, 600};
    in.picture = in.pictureFrame = {0, 0, 150, 150};
    in.screenScale = 2;
    snap.geometry = vl::cutGeometry(in);
    EXPECT_DOUBLE_EQ(snap.geometry.textFactor, 2);
    snap.screenScale = 2;
    snap.grid = vl::CutGrid::standard();
    vl::setCutRow(snap.grid, 1);
    vl::setCutColumn(snap.grid, 1);
    auto node = std::make_shared<vl::TextNode>();
    node->wording = ".";
    node->fillColor = gfx::Color::p3(255, 0, 0);
    node->fillAlpha = 1;
    node->transformAngle = 30;
    node->ratioCenter = {0.5, 0.5};
    node->setupBounds();
    snap.captions = vl::cutCaptionPainter({node, std::make_shared<vl::TextNode>()});
    ASSERT_TRUE(snap.captions);
    EXPECT_FALSE(vl::cutCaptionPainter({std::make_shared<vl::TextNode>()}));  // no text, no painter

    const vl::CutResult result = vl::runCutJob(snap);
    ASSERT_EQ(result.pieces.size(), 1u);
    const gfx::ImagePtr cut = result.pieces[0].image();
    ASSERT_EQ(cut->pixelSize(), gfx::Size(600, 600));
    fs::create_directories(fs::path(VL_SOURCE_ROOT) / "build/test/widgets");
    EXPECT_TRUE(gfx::writeImageFile((fs::path(VL_SOURCE_ROOT) / "build/test/widgets/cut-caption.png").string(), *cut,
                                    gfx::ImageFileType::PNG, 1, nullptr).ok());
    // The box in output pixels: canvas points × U × the screen scale.
    const double hw = node->bounds.size.width * 2 * 2 / 2, hh = node->bounds.size.height * 2 * 2 / 2;
    const double a = 30 * M_PI / 180;
    auto at = [&](double x, double y) {
        return cut->pixelAt(int(300 + x * std::cos(a) - y * std::sin(a)), int(300 + x * std::sin(a) + y * std::cos(a)));
    };
    // Near the turned box's corners: the caption's fill; near the unturned corners outside it: the picture.
    EXPECT_TRUE(reddish(at(0.85 * hw, 0.85 * hh)));
    EXPECT_TRUE(reddish(at(-0.85 * hw, -0.85 * hh)));
    EXPECT_TRUE(reddish(at(-0.85 * hw, 0.85 * hh)));
    EXPECT_FALSE(reddish(cut->pixelAt(int(300 + 0.97 * hw), int(300 - 0.97 * hh))));
    // Beyond the scaled box the picture is untouched.
    EXPECT_EQ(at(1.2 * hw, 0), (gfx::RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(cut->pixelAt(2, 2), (gfx::RGBA8{0, 0, 255, 255}));
}

}  // namespace
