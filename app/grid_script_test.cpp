// The Grid editor from outside: photos shared through the URL-scheme inbox open in it, and its test
// screen (two library photos) saves the collage to the library when Next and then Album are tapped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/shared_photo_inbox.h"
#include "toolkit/app_group.h"
#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/photos/library.h"

namespace {

namespace fs = std::filesystem;

gfx::ImagePtr solid(double w, double h, const gfx::Color& c) {
    return gfx::renderImage({w, h}, true, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, w, h});
    });
}

// How many pixels of the picture are near the colour.
int pixelsNear(const gfx::Image& image, gfx::RGBA8 colour) {
    int n = 0;
    const gfx::Size size = image.pixelSize();
    for (int y = 0; y < int(size.height); y += 3)
        for (int x = 0; x < int(size.width); x += 3) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            n += std::abs(p.r - colour.r) < 30 && std::abs(p.g - colour.g) < 30 && std::abs(p.b - colour.b) < 30;
        }
    return n;
}

// Next (top right), then the save sheet's Album row.
constexpr const char* kSaveSteps = "wait 3\ntap 358 69\nwait 2\ntap 195 690\nwait 10\n";

class GridProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root = base::paths::temporaryDirectory() / ("grid-program-" + std::to_string(getpid()));
        fs::remove_all(root);
        base::paths::setOverrideRoot(root);
        ASSERT_TRUE(base::files::createDirectories(root / "runtime", 0700));
        ASSERT_TRUE(base::files::createDirectories(root / "pictures", 0700));
        // The tracking question answered beforehand, so that no prompt covers the screen.
        (void)base::UserDefaults::atPath(base::paths::configDirectory() / "permissions.json").set("tracking", base::Value(2));
    }
    void TearDown() override {
        base::paths::setOverrideRoot({});
        fs::remove_all(root);
    }
    std::vector<std::string> environment() {
        std::vector<std::string> env = vl::testing::homeEnvironment(root);
        for (std::string& e : env) {
            if (e.rfind("XDG_CONFIG_HOME=", 0) == 0) e = "XDG_CONFIG_HOME=" + (root / "config").string();
            if (e.rfind("XDG_DATA_HOME=", 0) == 0) e = "XDG_DATA_HOME=" + (root / "data").string();
            if (e.rfind("XDG_CACHE_HOME=", 0) == 0) e = "XDG_CACHE_HOME=" + (root / "cache").string();
            if (e.rfind("XDG_RUNTIME_DIR=", 0) == 0) e = "XDG_RUNTIME_DIR=" + (root / "runtime").string();
        }
        return env;
    }
    vl::testing::ProgramRun run(std::vector<std::string> args) {
        return vl::testing::runProgram(args, root / "stderr.txt", environment());
    }
    // An orange and a blue 4:3 photo in the library folder.
    void writeTwoPhotos() {
        const fs::path pictures = root / "pictures";
        ASSERT_TRUE(gfx::writeImageFile((pictures / "a.jpg").string(), *solid(400, 300, gfx::Color::p3(240, 120, 40)),
                                        gfx::ImageFileType::JPEG));
        ASSERT_TRUE(gfx::writeImageFile((pictures / "b.jpg").string(), *solid(400, 300, gfx::Color::p3(60, 90, 220)),
                                        gfx::ImageFileType::JPEG));
    }
    fs::path root;
};

TEST_F(GridProgram, SharedPhotosOpenInTheGridEditor) {
    const fs::path container = base::paths::groupContainerDirectory();
    ASSERT_TRUE(base::files::createDirectories(container, 0700));
    ASSERT_TRUE(gfx::writeImageFile((container / "a.png").string(), *solid(300, 200, gfx::Color::p3(240, 30, 30)),
                                    gfx::ImageFileType::PNG));
    ASSERT_TRUE(gfx::writeImageFile((container / "b.png").string(), *solid(300, 200, gfx::Color::p3(30, 30, 240)),
                                    gfx::ImageFileType::PNG));
    ASSERT_TRUE(vl::SharedPhotoInbox::suite()->set(vl::kSharedPhotoInboxKey,
                                                   base::Value(base::Value::Array{base::Value("a.png"), base::Value("b.png")})));
    const fs::path shot = root / "grid.png";
    const auto result = run({"--device", "phone-390", "zirazerededu://share", "--library", (root / "pictures").string(),
                             "--snapshot", shot.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    auto picture = gfx::imageWithContentsOfFile(shot.string());
    ASSERT_TRUE(picture) << result.errors;
    // Both photos fill the strip: 390 x 260 points each at scale 3, read every third pixel.
    EXPECT_GT(pixelsNear(*picture, {240, 30, 30, 255}), 50000) << result.errors;
    EXPECT_GT(pixelsNear(*picture, {30, 30, 240, 255}), 50000) << result.errors;
    const fs::path dir = fs::path(VL_BINARY_DIR) / "test-output" / "grid";
    fs::create_directories(dir);
    fs::copy_file(shot, dir / "program-shared.png", fs::copy_options::overwrite_existing);
    // The pictures stay in the container.
    EXPECT_TRUE(fs::exists(container / "a.png"));
}

TEST_F(GridProgram, TheTestScreenSavesTheCollageToTheLibrary) {
    const fs::path pictures = root / "pictures";
    ASSERT_NO_FATAL_FAILURE(writeTwoPhotos());
    // Photo access granted beforehand: the Grid's album save asks nothing and reports a refusal.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Authorized)))
                    .ok());
    std::ofstream(root / "steps.txt") << kSaveSteps;
    const auto result = run({"--device", "phone-390", "--test-screen", "grid-editor", "--library", pictures.string(),
                             "--script", (root / "steps.txt").string(), "--snapshot", (root / "saved.png").string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_TRUE(fs::is_directory(pictures / "Vistaloom")) << result.errors;
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(pictures / "Vistaloom")) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << result.errors;
    // 3024 wide: two 4:3 photos in the 390-point strip are 585 points tall, 4536 pixels at that scale.
    const std::string command = "exiftool -s -s -s -FileType -ImageWidth -ImageHeight '" + saved[0].string() + "'";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    EXPECT_EQ(out, "JPEG\n3024\n4536\n");
}

TEST_F(GridProgram, AScriptCropsAPhotoInTheSinglePhotoEditorAndTheCellFollows) {
    const fs::path pictures = root / "pictures";
    ASSERT_NO_FATAL_FAILURE(writeTwoPhotos());
    // The strip's first photo (390 x 292.5 points from y 131) opens in the editor, where its cell
    // (from y 277) loses 80 points at the top; then back to the collage.
    std::ofstream(root / "steps.txt") << "wait 3\ntap 195 277\nwait 1\ndrag 195 297 195 377\nwait 1\ntap 24 69\nwait 2\n";
    const fs::path shot = root / "cropped.png";
    const auto result = run({"--device", "phone-390", "--test-screen", "grid-editor", "--library", pictures.string(),
                             "--script", (root / "steps.txt").string(), "--snapshot", shot.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    auto picture = gfx::imageWithContentsOfFile(shot.string());
    ASSERT_TRUE(picture) << result.errors;
    const int orange = pixelsNear(*picture, {240, 120, 40, 255}), blue = pixelsNear(*picture, {60, 90, 220, 255});
    ASSERT_GT(std::min(orange, blue), 10000) << result.errors;
    // One of the two equal photos is now clearly shorter than the other.
    EXPECT_GT(std::abs(orange - blue), std::max(orange, blue) / 6) << orange << " " << blue << "\n" << result.errors;
    const fs::path dir = fs::path(VL_BINARY_DIR) / "test-output" / "grid";
    fs::create_directories(dir);
    fs::copy_file(shot, dir / "program-cropped.png", fs::copy_options::overwrite_existing);
}

// The Text tool from outside: a text added and typed on the collage shows on the screen and in
// the collage saved to the library.
TEST_F(GridProgram, AScriptTypesATextOnTheCollageAndTheExportShowsItsInk) {
    const fs::path pictures = root / "pictures";
    ASSERT_NO_FATAL_FAILURE(writeTwoPhotos());
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Authorized)))
                    .ok());
    // The menu's Text entry; the panel opens with a new text and the keyboard; type; close the
    // panel (above the keyboard); then Next and Album.
    std::ofstream(root / "steps.txt") << "wait 3\ntap 184 790\nwait 1\ntype HELLO\nwait 1\nsnapshot "
                                      << (root / "typing.png").string() << "\ntap 355 483\nwait 1\n"
                                      << kSaveSteps;
    const fs::path shot = root / "text.png";
    const auto result = run({"--device", "phone-390", "--test-screen", "grid-editor", "--library", pictures.string(),
                             "--script", (root / "steps.txt").string(), "--snapshot", shot.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    auto screen = gfx::imageWithContentsOfFile(shot.string());
    ASSERT_TRUE(screen) << result.errors;
    const gfx::RGBA8 white{255, 255, 255, 255};
    ASSERT_TRUE(fs::is_directory(pictures / "Vistaloom")) << result.errors;
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(pictures / "Vistaloom")) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << result.errors;
    auto exported = gfx::imageWithContentsOfFile(saved[0].string());
    ASSERT_TRUE(exported) << result.errors;
    // White glyphs 40 points high on orange and blue photos: thousands of pixels at the export's
    // scale (every third pixel counted), none without the text.
    EXPECT_GT(pixelsNear(*exported, white), 1500) << result.errors;
    const fs::path dir = fs::path(VL_BINARY_DIR) / "test-output" / "grid";
    fs::create_directories(dir);
    fs::copy_file(shot, dir / "program-text.png", fs::copy_options::overwrite_existing);
    if (fs::exists(root / "typing.png"))
        fs::copy_file(root / "typing.png", dir / "program-text-typing.png", fs::copy_options::overwrite_existing);
    fs::copy_file(saved[0], dir / "program-text-export.jpg", fs::copy_options::overwrite_existing);
}

// A photo opened from the collage, cropped, given a typed text, and back: its cell shows the text.
TEST_F(GridProgram, AScriptTypesATextOnAPhotoAndItsCellShowsIt) {
    ASSERT_NO_FATAL_FAILURE(writeTwoPhotos());
    // The first photo; the crop of the test above; the editor's Text entry; type; close the panel
    // above the keyboard; back to the collage.
    std::ofstream(root / "steps.txt") << "wait 3\ntap 195 277\nwait 1\ndrag 195 297 195 377\nwait 1\ntap 184 790\n"
                                         "wait 1\ntype HELLO\nwait 1\ntap 355 483\nwait 1\ntap 24 69\nwait 2\n";
    const fs::path shot = root / "photo-text.png";
    const auto result = run({"--device", "phone-390", "--test-screen", "grid-editor", "--library", (root / "pictures").string(),
                             "--script", (root / "steps.txt").string(), "--snapshot", shot.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    auto picture = gfx::imageWithContentsOfFile(shot.string());
    ASSERT_TRUE(picture) << result.errors;
    // White glyphs on the orange first photo, below the navigation bar (points 131 to 420 at scale 3).
    int white = 0;
    for (int y = 131 * 3; y < 420 * 3; y += 3)
        for (int x = 0; x < int(picture->pixelSize().width); x += 3) {
            const gfx::RGBA8 p = picture->pixelAt(x, y);
            white += p.r > 220 && p.g > 220 && p.b > 220;
        }
    EXPECT_GT(white, 300) << result.errors;
    const fs::path dir = fs::path(VL_BINARY_DIR) / "test-output" / "grid";
    fs::create_directories(dir);
    fs::copy_file(shot, dir / "program-photo-text.png", fs::copy_options::overwrite_existing);
}

}  // namespace
