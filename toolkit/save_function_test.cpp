#include "toolkit/save_function.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/changes.h"
#include "platform/photos/request_test_support.h"

#include <optional>
#include <set>
#include <sstream>

namespace {

namespace pf = vl::PublicFunction;
namespace fs = std::filesystem;
using photos::testing::runCommand;

gfx::ImagePtr picture(int w, int h, gfx::AlphaInfo alpha) {
    auto b = gfx::Bitmap::create(w, h, alpha);
    b->fill(gfx::RGBA8{20, 120, 200, alpha == gfx::AlphaInfo::PremultipliedFirst ? std::uint8_t(128) : std::uint8_t(255)});
    return gfx::Image::make(b);
}

// The source photo's properties as a template collects them.
base::Value sourceProperties() {
    base::Value::Dictionary tiff{{"Orientation", 6}, {"Make", "Vistaloom"}, {"Model", "Bench Camera"}};
    base::Value::Dictionary exif{{"FNumber", 1.8}, {"PixelXDimension", 4032}, {"PixelYDimension", 3024},
                                 {"DateTimeOriginal", "2024:05:06 10:11:12"}};
    base::Value::Dictionary gps{{"Latitude", 33.8688}, {"LatitudeRef", "S"}, {"Longitude", 151.2093},
                                {"LongitudeRef", "E"}};
    return base::Value(base::Value::Dictionary{
        {"Orientation", 6}, {"{TIFF}", tiff}, {"{Exif}", exif}, {"{GPS}", gps}});
}

class SaveFixture : public photos::testing::LibraryFixture {};

TEST_F(SaveFixture, ExportReadBackFromTheLibraryKeepsShotDataWithOrientationOneAndRealSize) {
    openLibrary();
    struct Case { gfx::AlphaInfo alpha; const char* type; };
    for (const Case c : {Case{gfx::AlphaInfo::NoneSkipFirst, "JPEG"}, Case{gfx::AlphaInfo::PremultipliedFirst, "PNG"}}) {
        SCOPED_TRACE(c.type);
        const std::string path = pf::reserveExportFile();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(fs::path(path).parent_path(), base::paths::temporaryDirectory());
        EXPECT_EQ(fs::path(path).filename().string().find_first_not_of("0123456789"), std::string::npos);
        const base::Value info = sourceProperties();
        ASSERT_TRUE(pf::saveImage(picture(300, 200, c.alpha), &info, path));

        photos::ObjectPlaceholderPtr placeholder;
        ASSERT_TRUE(photos::performChangesAndWait([&] {
            auto request = photos::AssetCreationRequest::creationRequestForAsset();
            request->addResource(photos::AssetResourceType::Photo, fs::path(path));
            placeholder = request->placeholderForCreatedAsset();
        }));
        pf::removeExportFile(path);
        EXPECT_FALSE(fs::exists(path));

        auto assets = library().fetchAssetsWithLocalIdentifiers({placeholder->localIdentifier()});
        ASSERT_EQ(assets.count(), 1u);
        const fs::path file = library().assetFilePath(assets.firstObject().value());
        const std::string tags = runCommand("exiftool -s -s -s -n -FileType -Orientation -Make -Model -FNumber "
                                            "-ExifImageWidth -ExifImageHeight -GPSLatitude -GPSLongitude '" +
                                            file.string() + "'");
        std::istringstream lines(tags);
        std::vector<std::string> v;
        for (std::string line; std::getline(lines, line);) v.push_back(line);
        ASSERT_EQ(v.size(), 9u) << tags;
        EXPECT_EQ(v[0], c.type);
        EXPECT_EQ(v[1], "1");
        EXPECT_EQ(v[2], "Vistaloom");
        EXPECT_EQ(v[3], "Bench Camera");
        EXPECT_EQ(v[4], "1.8");
        EXPECT_EQ(v[5], "300");
        EXPECT_EQ(v[6], "200");
        EXPECT_NEAR(std::stod(v[7]), -33.8688, 1e-4);
        EXPECT_NEAR(std::stod(v[8]), 151.2093, 1e-4);
    }
}

TEST_F(SaveFixture, FailedWriteReportsFailureAndLeavesNoFile) {
    EXPECT_FALSE(pf::saveImage(nullptr, nullptr, (tmp / "nothing").string()));
    EXPECT_FALSE(fs::exists(tmp / "nothing"));

    // A parent that is a file: the write fails and nothing appears.
    photos::testing::writeBytes(tmp / "plain", {1});
    EXPECT_FALSE(pf::saveImage(picture(10, 10, gfx::AlphaInfo::NoneSkipFirst), nullptr, (tmp / "plain" / "123").string()));
    EXPECT_EQ(fs::file_size(tmp / "plain"), 1u);

    // A reserved export name whose final rename fails (something else took the place): false, and
    // nothing partial is left beside it.
    const std::string reserved = pf::reserveExportFile();
    fs::remove(reserved);
    fs::create_directories(fs::path(reserved) / "held");
    EXPECT_FALSE(pf::saveImage(picture(10, 10, gfx::AlphaInfo::NoneSkipFirst), nullptr, reserved));
    EXPECT_TRUE(fs::exists(fs::path(reserved) / "held"));   // what was there is kept
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(base::paths::temporaryDirectory())) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
    fs::remove_all(reserved);
    pf::removeExportFile(reserved);
}

TEST_F(SaveFixture, ExportNamesNeverCollideAndClearingSparesFilesInFlight) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) names.insert(pf::reserveExportFile());
    EXPECT_EQ(names.size(), 50u);
    const std::string done = *names.begin();
    for (const auto& n : names)
        if (n != done) pf::removeExportFile(n);
    photos::testing::writeBytes(base::paths::temporaryDirectory() / "stale-preview", {1});
    pf::clearPreviewCache();
    ASSERT_TRUE(base::MainLoop::runUntilIdle(10));
    base::DispatchQueue::global(base::QueuePriority::Background).sync([] {});
    EXPECT_TRUE(fs::exists(done));
    EXPECT_FALSE(fs::exists(base::paths::temporaryDirectory() / "stale-preview"));
    pf::removeExportFile(done);
    EXPECT_FALSE(fs::exists(done));
}

TEST_F(SaveFixture, SaveWithImageAddsOneAssetOrReportsRefusalOnMain) {
    openLibrary();
    std::vector<std::string> toasts;
    pf::setToastHandler([&](const std::string&, const std::string& message, int, double) { toasts.push_back(message); });
    struct Case { photos::AuthorizationStatus status; bool succeeds; };
    const Case cases[] = {{photos::AuthorizationStatus::Authorized, true},
                          {photos::AuthorizationStatus::Limited, true},
                          {photos::AuthorizationStatus::Denied, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        ASSERT_TRUE(base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(c.status))).ok());
        const auto before = library().fetchAssets().count();
        std::optional<bool> result;
        bool onMain = false;
        toasts.clear();
        pf::saveWithImage(picture(64, 48, gfx::AlphaInfo::NoneSkipFirst), [&](bool ok) {
            result = ok;
            onMain = base::DispatchQueue::isMainThread();
        });
        for (int i = 0; i < 200 && !result; ++i) {
            base::MainLoop::runUntilIdle(1);
            library().queue().sync([] {});
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.succeeds);
        EXPECT_TRUE(onMain);
        EXPECT_EQ(library().fetchAssets().count(), before + (c.succeeds ? 1 : 0));
        if (!c.succeeds) {
            EXPECT_EQ(toasts, std::vector<std::string>{pf::kPhotoAccessOffMessage});
        }
    }
    pf::setToastHandler({});
    EXPECT_TRUE(fs::is_empty(base::paths::temporaryDirectory()));
}

}  // namespace
