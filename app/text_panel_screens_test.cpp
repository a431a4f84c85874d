// The text panels from outside: `vistaloom --test-screen NAME --script steps.txt --snapshot s.png`
// shows each panel alone; typed steps reach the brief and mask panels' input, the log names every
// change, and the caption shows styled (in the sample's gradient) above the panel.
#include <gtest/gtest.h>

#include <sys/wait.h>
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

class TextPanelScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("text-screens-" + std::to_string(getpid()));
        ASSERT_TRUE(base::files::createDirectories(dir_ / "home" / "run", 0700));
    }
    void TearDown() override { base::files::remove(dir_); }

    // Runs the program with its home and XDG folders in the test's folder; the standard error text.
    int run(const std::vector<std::string>& args, std::string* errors) {
        auto r = vl::testing::runProgram(args, dir_ / "stderr.txt", vl::testing::homeEnvironment(dir_ / "home"));
        *errors = r.errors;
        return r.exitCode;
    }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Pixels of the caption stage (the upper part of the screen) near the sample's gradient ends:
// orange-yellow (255, 190, 40) and pink (240, 40, 120).
struct StageColours {
    int warm = 0, pink = 0;
};

StageColours stageColours(const gfx::Image& image) {
    StageColours out;
    const gfx::Size s = image.pixelSize();
    for (int y = int(s.height * 0.08); y < int(s.height * 0.32); y += 2) {
        for (int x = 0; x < int(s.width); x += 2) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            if (p.r > 220 && p.g > 120 && p.b < 110) ++out.warm;
            if (p.r > 200 && p.g < 90 && p.b > 80 && p.b < 170) ++out.pink;
        }
    }
    return out;
}

TEST_F(TextPanelScreens, TypedCaptionsReachTheNodeAndShowStyled) {
    struct Case {
        const char* screen;
        const char* steps;
        std::vector<std::string> reported;
    };
    const Case cases[] = {
        {"brief-text-panel", "wait 1\ntype Hello\nwait 0.5\n", {"updateBlock wording=\"Hello\""}},
        {"brief-text-panel:multi", "wait 1\ntype one\\ntwo\\nthree\nwait 0.5\n",
         {"updateBlock wording=\"one\\ntwo\\nthree\"", "frameBlock height=254 header=79"}},
        {"text-mask-panel", "wait 1\ntype Mask\nwait 0.5\n", {"updateBlock wording=\"Mask\"", "frameBlock"}},
        {"text-mask-panel:single", "wait 1\ntype Cut\nwait 0.5\n", {"updateBlock wording=\"Cut\""}},
        {"text-style-panel", "wait 1\ntap 61 721\nwait 0.5\n", {"updateBlock fontType=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        {
            std::ofstream steps(file("steps.txt"));
            steps << c.steps;
        }
        std::string errors;
        const std::string shot = file("shot.png");
        ASSERT_EQ(run({"--test-screen", c.screen, "--script", file("steps.txt"), "--snapshot", shot}, &errors), 0)
            << errors;
        for (const std::string& line : c.reported)
            EXPECT_NE(errors.find("test screen " + std::string(c.screen).substr(0, std::string(c.screen).find(':')) +
                                  ": " + line),
                      std::string::npos)
                << errors;
        if (std::string(c.screen).find("single") != std::string::npos || std::string(c.screen) == "brief-text-panel") {
            EXPECT_EQ(errors.find("frameBlock"), std::string::npos);
        }
        gfx::DecodeResult png = gfx::decodeFile(shot);
        ASSERT_TRUE(png) << png.error();
        const StageColours colours = stageColours(*png->image);
        EXPECT_GT(colours.warm, 50);
        EXPECT_GT(colours.pink, 50);
    }
    std::string errors;
    EXPECT_NE(run({"--test-screen", "brief-text-panel:nonsense", "--snapshot", file("x.png")}, &errors), 0);
}

}  // namespace
