// The filter strip's test screen from outside: `vistaloom --test-screen filter-strip --script
// steps.txt` shows the library's newest photo above the strip, and a tap on a preview applies and
// logs its type and moves the mark there.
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

TEST(FilterStripScreen, TapsFromOutside) {
    const fs::path dir = base::paths::temporaryDirectory() / ("filter-screen-test-" + std::to_string(getpid()));
    const fs::path home = dir / "home", pictures = dir / "pictures";
    fs::create_directories(pictures);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    gfx::ImagePtr photo = gfx::renderImage({400, 300}, true, 1, [](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(240, 120, 40));
        ctx.fillRect({0, 0, 400, 300});
    });
    ASSERT_TRUE(gfx::writeImageFile((pictures / "photo.jpg").string(), *photo, gfx::ImageFileType::JPEG));
    {
        // The strip sits 70 pt above the bottom safe inset of the 390 x 844 phone: previews 60 pt
        // wide, 5 pt apart. The third one is the blur (type 15).
        std::ofstream steps(dir / "steps.txt");
        steps << "wait 3\ntap 160 770\nwait 2\nsnapshot " << (dir / "after.png").string() << "\n";
    }
    const std::string command = "HOME=" + home.string() + " XDG_CONFIG_HOME=" + (home / ".config").string() +
                                " XDG_DATA_HOME=" + (home / ".local/share").string() +
                                " XDG_CACHE_HOME=" + (home / ".cache").string() + " XDG_RUNTIME_DIR=" + (home / "run").string() +
                                " " VL_VISTALOOM_EXE " --test-screen filter-strip --library " + pictures.string() +
                                " --script " + (dir / "steps.txt").string() + " 2>" + (dir / "stderr.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream err(dir / "stderr.txt");
    std::stringstream log;
    log << err.rdbuf();
    EXPECT_NE(log.str().find("test screen filter-strip: type 15"), std::string::npos) << log.str();
    auto shot = gfx::imageWithContentsOfFile((dir / "after.png").string());
    ASSERT_TRUE(shot);
    const double s = shot->pixelSize().width / 390;
    // The tapped preview carries the green mark on its left edge (x 130 to 132).
    const gfx::RGBA8 mark = shot->pixelAt(int(131 * s), int(770 * s));
    EXPECT_LT(mark.r, 60);
    EXPECT_GT(mark.g, 140);
    // The first preview (the photo itself) carries none.
    const gfx::RGBA8 plain = shot->pixelAt(int(1 * s), int(770 * s));
    EXPECT_GT(plain.r, 180);
    base::files::remove(dir);
}

}  // namespace
