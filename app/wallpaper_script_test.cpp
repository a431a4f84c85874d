// Photo wallpapers from outside: the home screen's Wallpaper tile, the hub's first photo tile and a
// picked photo (app/testing/scripts/wallpaper.txt) end in the editor showing that photo; the test
// screen of layout 6 picks a photo and saves (app/testing/scripts/wallpaper-save.txt), which adds a
// new screen-shaped picture to the library's Vistaloom folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

namespace fs = std::filesystem;

const gfx::RGBA8 kRed{220, 30, 30, 255};

// The red photo, after colour management and JPEG coding.
bool reddish(gfx::RGBA8 p) { return p.r > 170 && p.g < 90 && p.b < 90; }

class WallpaperProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("wallpaper-program-test-" + std::to_string(getpid()));
        fs::create_directories(library());
        fs::create_directories(home() / "run");
        fs::permissions(home() / "run", fs::perms::owner_all);
        fs::create_directories(home() / ".config" / "vistaloom");
        std::ofstream(home() / ".config" / "vistaloom" / "permissions.json") << R"({"tracking": 2})";
        // One plain red photo.
        auto b = gfx::Bitmap::create(300, 400, gfx::AlphaInfo::NoneSkipLast);
        b->fill(kRed);
        const std::vector<std::uint8_t> png = gfx::encodePNG(*gfx::Image::make(b));
        ASSERT_TRUE(base::files::writeFileAtomically(
            library() / "photo.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    }
    void TearDown() override { base::files::remove(dir_); }
    fs::path home() const { return dir_ / "home"; }
    fs::path library() const { return dir_ / "library"; }
    vl::testing::ProgramRun run(const std::vector<std::string>& args) {
        return vl::testing::runProgram(args, dir_ / "stderr.txt", vl::testing::homeEnvironment(home()));
    }
    static fs::path script(const char* name) { return fs::path(VL_SOURCE_ROOT) / "app/testing/scripts" / name; }
    fs::path dir_;
};

TEST_F(WallpaperProgram, TheHomeScreenOpensAPhotoWallpaperWithThePickedPhoto) {
    const fs::path shot = dir_ / "w.png";
    auto r = run({"--device", "phone-390", "--library", library().string(), "--script", script("wallpaper.txt").string(),
                  "--snapshot", shot.string()});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    gfx::DecodeResult d = gfx::decodeFile(shot.string());
    ASSERT_TRUE(d) << d.error();
    // The editor of one photo: the photo fills the screen under the clock and the tool bar.
    const gfx::Size s = d->image->pixelSize();
    EXPECT_TRUE(reddish(d->image->pixelAt(int(s.width / 2), int(s.height * 0.6)))) << r.errors;
    EXPECT_TRUE(reddish(d->image->pixelAt(int(s.width * 0.1), int(s.height * 0.45))));
}

TEST_F(WallpaperProgram, TheLayoutSixScreenSavesANewAssetIntoTheLibrary) {
    auto r = run({"--test-screen", "wallpaper:6", "--library", library().string(), "--script",
                  script("wallpaper-save.txt").string(), "--snapshot", (dir_ / "saved.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::vector<fs::path> saved;
    if (fs::exists(library() / "Vistaloom"))
        for (const auto& entry : fs::directory_iterator(library() / "Vistaloom"))
            if (entry.is_regular_file()) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << r.errors;
    gfx::DecodeResult d = gfx::decodeFile(saved.front().string());
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->image->pixelSize(), (gfx::Size{1774, 3840}));
    // The red photo in the band over the lower 60 %, and blurred behind it (the first pick is also
    // the background).
    EXPECT_TRUE(reddish(d->image->pixelAt(887, 3400)));
    EXPECT_TRUE(reddish(d->image->pixelAt(887, 600)));
}

}  // namespace
