/*
 * Runs the edit output functions on real files and checks what lands on disk. The path under test
 * starts with finishEdit, which turns a rendered canvas into JPEG bytes plus adjustment data.
 * writeEditResult then stores the bytes under a free name, and writeAdjustmentSidecars puts the
 * adjustment beside them for readPriorAdjustment to load again. Tests that use the fixture work in
 * a folder of their own, so the expected file names depend only on what the test itself wrote.
 */
#include "extensions/photo-edit/edit_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/base/bundle.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

using namespace vl::photoedit;

// The folder name joins the process id and the test name, so tests running in parallel processes
// do not see each other's files.
class EditOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(VL_TEST_OUTPUT_DIR) / ("edit-output-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is emptied first;
        // a stale result would shift the numbered names that the tests expect.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the path even when the write failed: EXPECT_TRUE records the failure but does not
    // stop the test.
    fs::path write(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(base::files::writeFileAtomically(dir_ / name, bytes).ok());
        return dir_ / name;
    }
    fs::path dir_;
};

gfx::ImagePtr solid(int w, int h, gfx::AlphaInfo alpha, gfx::RGBA8 colour) {
    auto bitmap = gfx::Bitmap::create(w, h, alpha);
    bitmap->fill(colour);
    return gfx::Image::make(bitmap);
}

// The constant is compiled in while the identifier is read from the bundle's Info resource, so a
// change to one without the other fails here.
TEST(AppIdentity, TheAdjustmentFormatIsTheApplicationsBundleIdentifier) {
    auto info = base::Bundle::main().jsonForResource("Info");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->find("CFBundleIdentifier")->stringValue(), vl::kAppBundleIdentifier);
}

TEST_F(EditOutput, TheResultIsAJPEGWhoseBytesAreTheAdjustmentPayload) {
    auto edit = finishEdit(solid(64, 48, gfx::AlphaInfo::NoneSkipFirst, {4, 178, 106, 255}), vl::kAppBundleIdentifier);
    ASSERT_TRUE(edit.ok()) << edit.error();
    EXPECT_EQ(edit->adjustment.formatIdentifier, "app.vistaloom");
    EXPECT_EQ(edit->adjustment.formatVersion, "3.1.0");
    // The comparison is byte for byte: the payload is the encoded JPEG itself, not a description
    // of the edit.
    EXPECT_EQ(edit->adjustment.data, base::Value::Data(edit->jpeg.begin(), edit->jpeg.end()));
    auto decoded = gfx::decodeImage(edit->jpeg);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->format, gfx::ImageFormat::JPEG);

    // A clear canvas shows over black in the JPEG.
    auto clear = finishEdit(solid(32, 32, gfx::AlphaInfo::PremultipliedLast, {0, 0, 0, 0}), "x");
    ASSERT_TRUE(clear.ok());
    // (16, 16) is in the middle of the 32 x 32 canvas. The sum may reach 6, about 2 per channel,
    // because JPEG does not keep exact values.
    const auto pixel = gfx::decodeImage(clear->jpeg)->image->pixelAt(16, 16);
    EXPECT_LE(pixel.r + pixel.g + pixel.b, 6);

    // A missing picture is reported as an error, so a caller can pass on an export that returned
    // nullptr without checking it first.
    EXPECT_FALSE(finishEdit(nullptr, "x").ok());
}

TEST_F(EditOutput, ResultsGoBesideThePictureUnderFreshNamesAndNeverOverTheOriginal) {
    const std::string original = "original bytes";
    const fs::path picture = write("fixture.jpg", original);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    // With no explicit output the function picks the name. Both calls have the same arguments, so
    // only the files already present can make the names differ.
    auto first = writeEditResult(picture, std::nullopt, bytes);
    auto second = writeEditResult(picture, std::nullopt, bytes);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->filename(), "fixture-edited.jpg");
    EXPECT_EQ(second->filename(), "fixture-edited-2.jpg");
    // Number 3 is taken by a file the function did not write. The next result must skip to 4,
    // which shows that the names on disk count and not the number of earlier calls.
    write("fixture-edited-3.jpg", "someone else's");
    EXPECT_EQ(writeEditResult(picture, std::nullopt, bytes)->filename(), "fixture-edited-4.jpg");
    EXPECT_EQ(base::files::readTextFile(dir_ / "fixture-edited-3.jpg").valueOr(""), "someone else's");

    // An explicit output is refused when anything is there, the picture itself included.
    EXPECT_FALSE(writeEditResult(picture, picture, bytes).ok());
    EXPECT_FALSE(writeEditResult(picture, dir_ / "fixture-edited.jpg", bytes).ok());
    EXPECT_TRUE(writeEditResult(picture, dir_ / "out.jpg", bytes).ok());
    EXPECT_EQ(base::files::readTextFile(picture).valueOr(""), original);
}

TEST_F(EditOutput, SidecarsReadBackAsPriorDataAndMalformedOnesCountAsNone) {
    // Sidecar names come from the result's name without its extension: shot-edited.jpg gives
    // shot-edited.adjustment.json and shot-edited.adjustment.data.
    const fs::path result = write("shot-edited.jpg", "jpeg");
    const AdjustmentData adjustment{"app.vistaloom", "3.1.0", {9, 8, 7}};
    ASSERT_TRUE(writeAdjustmentSidecars(result, adjustment, "shot.jpg").ok());
    auto description = base::Value::fromJSON(base::files::readTextFile(dir_ / "shot-edited.adjustment.json").valueOr(""));
    ASSERT_TRUE(description.has_value());
    // The description refers to its data file by bare name, relative to the folder they share.
    EXPECT_EQ(description->find("data")->stringValue(), "shot-edited.adjustment.data");
    EXPECT_EQ(description->find("source")->stringValue(), "shot.jpg");
    int warnings = 0;
    // Counts by reference, so the resets further down apply to the same counter.
    auto warn = [&](const std::string&) { ++warnings; };
    EXPECT_EQ(readPriorAdjustment(result, warn), adjustment);
    EXPECT_EQ(warnings, 0);
    // However they are flushed, the pair holds the same bytes and no temporary file stays beside it.
    const std::string json = base::files::readTextFile(dir_ / "shot-edited.adjustment.json").valueOr("");
    for (auto flush : {base::files::FolderFlush::ByCaller, base::files::FolderFlush::Never}) {
        SCOPED_TRACE(int(flush));
        const fs::path other = write("other.jpg", "jpeg");
        ASSERT_TRUE(writeAdjustmentSidecars(other, adjustment, "shot.jpg", flush).ok());
        EXPECT_EQ(readPriorAdjustment(other, warn), adjustment);
        std::string expected = json;
        // 11 is the length of "shot-edited". Only the data file's name contains it, as the source
        // is "shot.jpg", so one replacement gives the JSON expected for other.jpg.
        expected.replace(expected.find("shot-edited"), 11, "other");
        EXPECT_EQ(base::files::readTextFile(dir_ / "other.adjustment.json").valueOr(""), expected);
        for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().filename().string()[0], '.');
    }
    EXPECT_EQ(warnings, 0);
    // A picture without sidecars is the ordinary case and gives no warning, unlike the broken
    // descriptions below.
    EXPECT_EQ(readPriorAdjustment(dir_ / "none.jpg", warn), std::nullopt);
    EXPECT_EQ(warnings, 0);

    struct Case { const char* what; std::string json; };
    // Each description is broken in one way and must give no adjustment and exactly one warning.
    // The last is a single byte over the size limit.
    const Case cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"missing version", R"({"identifier":"a","data":"p.adjustment.data"})"},
        {"data outside the folder", R"({"identifier":"a","version":"1","data":"../p.adjustment.data"})"},
        {"data file missing", R"({"identifier":"a","version":"1","data":"gone.data"})"},
        {"oversized description", std::string(kMaxAdjustmentDescriptionBytes + 1, ' ')},
    };
    // The payload exists for p.jpg, so the case without a version fails because of its description
    // and not for want of data.
    write("p.adjustment.data", "payload");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("p.adjustment.json", c.json);
        warnings = 0;
        EXPECT_EQ(readPriorAdjustment(dir_ / "p.jpg", warn), std::nullopt);
        EXPECT_EQ(warnings, 1);
    }
}

}  // namespace
