// The photo wallpaper editor from outside: `vistaloom --test-screen wallpaper:N --library DIR
// --snapshot s.png` opens the editor of layout N with its photo sheet; numbers outside 0 to 11 are
// refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

namespace fs = std::filesystem;

class PhotoWallpaperScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("wallpaper-screens-" + std::to_string(getpid()));
        ASSERT_TRUE(base::files::createDirectories(dir_ / "home" / "run", 0700));
        ASSERT_TRUE(base::files::createDirectories(dir_ / "library", 0700));
    }
    void TearDown() override { base::files::remove(dir_); }

    int run(const std::vector<std::string>& args, std::string* errors) {
        auto r = vl::testing::runProgram(args, dir_ / "stderr.txt", vl::testing::homeEnvironment(dir_ / "home"));
        *errors = r.errors;
        return r.exitCode;
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(PhotoWallpaperScreens, EachLayoutOpensAndOthersAreRefused) {
    struct Case { const char* screen; const char* reported; };
    for (const Case c : {Case{"wallpaper:0", "slots 1"}, Case{"wallpaper:5", "slots 12"}, Case{"wallpaper:6", "slots 1"},
                         Case{"wallpaper:11", "slots 13"}}) {
        SCOPED_TRACE(c.screen);
        std::string errors;
        const std::string shot = file("shot.png");
        ASSERT_EQ(run({"--test-screen", c.screen, "--library", file("library"), "--snapshot", shot}, &errors), 0) << errors;
        EXPECT_NE(errors.find("test screen " + std::string(c.screen) + ": " + c.reported), std::string::npos) << errors;
        gfx::DecodeResult png = gfx::decodeFile(shot);
        ASSERT_TRUE(png) << png.error();
    }
    for (const char* bad : {"wallpaper:12", "wallpaper:-1", "wallpaper:01", "wallpaper:x", "wallpaper"}) {
        SCOPED_TRACE(bad);
        std::string errors;
        EXPECT_NE(run({"--test-screen", bad, "--snapshot", file("x.png")}, &errors), 0);
    }
}

}  // namespace
