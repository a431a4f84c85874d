// The batch border tool from outside: the home screen's "Add border" tile opens it, and its test screen
// (two library photos, as if picked) saves both as full-size PNG files in the library's own folder
// when the next button and then the permission prompt's "Allow" are tapped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"

namespace {

namespace fs = std::filesystem;

class BatchBorderProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = base::paths::temporaryDirectory() / ("batch-border-test-" + std::to_string(getpid()));
        home = dir / "home";
        pictures = dir / "pictures";
        fs::create_directories(pictures);
        fs::create_directories(home / "run");
        fs::create_directories(home / ".config" / "vistaloom");
        fs::permissions(home / "run", fs::perms::owner_all);
        std::ofstream(home / ".config" / "vistaloom" / "permissions.json") << R"({"tracking": 2})";
    }
    void TearDown() override { base::files::remove(dir); }

    int run(const std::string& arguments, const std::string& steps, const fs::path& snapshot) {
        std::ofstream(dir / "steps.txt") << steps;
        const std::string command = "HOME=" + home.string() + " XDG_CONFIG_HOME=" + (home / ".config").string() +
                                    " XDG_DATA_HOME=" + (home / ".local/share").string() +
                                    " XDG_CACHE_HOME=" + (home / ".cache").string() +
                                    " XDG_RUNTIME_DIR=" + (home / "run").string() + " " VL_VISTALOOM_EXE " --device phone-390 " +
                                    arguments + " --library " + pictures.string() + " --script " +
                                    (dir / "steps.txt").string() + " --snapshot " + snapshot.string() + " 2>" +
                                    (dir / "stderr.txt").string();
        return std::system(command.c_str());
    }
    // Pixels (at scale 3) of a box of points around a centre that are the accent green.
    static int greenPixels(const gfx::Image& shot, gfx::Point centre, double half) {
        int n = 0;
        for (int y = int((centre.y - half) * 3); y < int((centre.y + half) * 3); ++y)
            for (int x = int((centre.x - half) * 3); x < int((centre.x + half) * 3); ++x) {
                const gfx::RGBA8 p = shot.pixelAt(x, y);
                n += p.r < 60 && p.g > 140 && p.b > 70 && p.b < 140;
            }
        return n;
    }
    fs::path dir, home, pictures;
};

TEST_F(BatchBorderProgram, TheHomeScreenOpensItAndItSavesABatch) {
    // The third tile of the phone's catalogue (the first of the second row, after the cut and Exif
    // tiles) is "Add border", under the usage-records prompt, which is declined first (its button
    // lies between two tiles when it is not shown); the tool's next button is green where the home
    // screen has its white settings button.
    const fs::path opened = dir / "opened.png";
    ASSERT_EQ(run("", "wait 2\ntap 195 477\nwait 1\ntap 97 409\nwait 2\n", opened), 0);
    fs::remove_all(home / ".local");   // the next run starts with a library of its own
    auto shot = gfx::imageWithContentsOfFile(opened.string());
    ASSERT_TRUE(shot);
    EXPECT_GT(greenPixels(*shot, {358, 69}, 8), 50);

    for (const auto& [name, w, h] : {std::tuple{"a.jpg", 400, 300}, std::tuple{"b.jpg", 300, 400}}) {
        gfx::ImagePtr photo = gfx::renderImage({double(w), double(h)}, true, 1, [&](gfx::BitmapContext& ctx) {
            ctx.setFillColor(gfx::Color::p3(240, 120, 40));
            ctx.fillRect({0, 0, double(w), double(h)});
        });
        ASSERT_TRUE(gfx::writeImageFile((pictures / name).string(), *photo, gfx::ImageFileType::JPEG));
    }
    // Next (top right), then "Allow" on the photo-access prompt.
    ASSERT_EQ(run("--test-screen add-border", "wait 3\ntap 358 69\nwait 2\ntap 262 496\nwait 10\n", dir / "saved.png"), 0);
    std::stringstream log;
    log << std::ifstream(dir / "stderr.txt").rdbuf();
    ASSERT_TRUE(fs::is_directory(pictures / "Vistaloom")) << log.str();
    std::vector<gfx::Size> sizes;
    for (const auto& entry : fs::directory_iterator(pictures / "Vistaloom")) {
        EXPECT_EQ(entry.path().extension(), ".png");
        auto saved = gfx::imageWithContentsOfFile(entry.path().string());
        ASSERT_TRUE(saved);
        sizes.push_back(saved->pixelSize());
    }
    ASSERT_EQ(sizes.size(), 2u);
    for (const gfx::Size& size : sizes) EXPECT_EQ(std::max(size.width, size.height), 4032);
}

}  // namespace
