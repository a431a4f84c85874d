// The templates from outside: `vistaloom --test-screen template:TYPE --script steps.txt --snapshot
// s.png` hosts each collage template as its editor set-up sizes it, filled with demo photos; a tap
// on a slot is logged as selectBlock with the slot's index.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

// How many colours a snapshot shows, sampled every 7th pixel both ways.
std::size_t sampledColours(const gfx::Image& image) {
    std::set<std::uint32_t> colours;
    const gfx::Size s = image.pixelSize();
    for (int y = 0; y < int(s.height); y += 7)
        for (int x = 0; x < int(s.width); x += 7) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
        }
    return colours.size();
}

namespace fs = std::filesystem;

class TemplateScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("template-screens-" + std::to_string(getpid()));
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

TEST_F(TemplateScreens, EveryCollageTypeOpensAndReportsTheSlotsTapped) {
    struct Case {
        int type;
        const char* steps;
        const char* reported;   // nullptr: only the opening
    };
    const Case cases[] = {
        {8, "wait 1\n", nullptr},   {9, "wait 1\n", nullptr},   {16, "wait 1\n", nullptr},
        {21, "wait 1\ntap 195 457\nwait 0.5\n", "selectBlock 1"},
        {22, "wait 1\n", nullptr},  {54, "wait 1\n", nullptr},  {55, "wait 1\n", nullptr},
        {57, "wait 1\ntap 195 530\nwait 0.5\n", "selectBlock 5"},
        {58, "wait 1\n", nullptr},  {59, "wait 1\n", nullptr},  {64, "wait 1\n", nullptr},
        // The widget collages, at the phone's large and medium widget sizes.
        {62, "wait 1\ntap 60 422\nwait 0.5\n", "selectBlock 0"}, {63, "wait 1\n", nullptr},
        // The ratio-array collages of columns.
        {50, "wait 1\n", nullptr},  {95, "wait 1\n", nullptr},  {109, "wait 1\n", nullptr},
        // The band collages.
        {98, "wait 1\n", nullptr},  {106, "wait 1\n", nullptr},  {100, "wait 1\n", nullptr},
        {104, "wait 1\n", nullptr}, {107, "wait 1\n", nullptr},
        // The staggered menus: the screen's middle is the middle column's middle photo in both; a
        // little lower it lies below that column in 42 and on its last photo in 43.
        {42, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 4"},
        {43, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 4"},
        {42, "wait 1\ntap 88 552\nwait 0.5\n", "selectBlock 2"},
        {43, "wait 1\ntap 195 600\nwait 0.5\n", "selectBlock 5"},
        {71, "wait 1\n", nullptr},  {72, "wait 1\n", nullptr},  {73, "wait 1\n", nullptr},
        {44, "wait 1\n", nullptr},  {51, "wait 1\n", nullptr},  {99, "wait 1\n", nullptr},
        {103, "wait 1\n", nullptr},
        // The effect templates; the double mask's left photo lies above the body's diagonal.
        {15, "wait 1\n", nullptr},
        {19, "wait 1\ntap 150 422\nwait 0.5\n", "selectBlock 0"},
        // The canvas is centred on the screen: its middle is the six shift's upper middle tile and
        // the large diamond.
        {48, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {67, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        // The device templates: the lens's photo and the middle leaning card sit in the middle.
        {47, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {12, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {20, "wait 1\ntap 121 394\nwait 0.5\n", "selectBlock 0"},
        {90, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 1"},
        {75, "wait 1\n", nullptr},  {83, "wait 1\n", nullptr},  {87, "wait 1\n", nullptr},
        {92, "wait 1\n", nullptr},  {76, "wait 1\n", nullptr},  {49, "wait 1\n", nullptr},
        // The caption templates.
        {34, "wait 1\n", nullptr}, {102, "wait 1\n", nullptr}, {105, "wait 1\n", nullptr},
        {110, "wait 1\n", nullptr},
        {17, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {70, "wait 1\n", nullptr},
        {13, "wait 1\n", nullptr},
        // The stitch of three handed-over pictures: its first seam dragged up trims the first photo.
        {6, "wait 1\ndrag 195 490 195 400\nwait 1\n", nullptr},
        {18, "wait 1\ntap 195 300\nwait 0.5\n", "selectBlock 0"},
        {46, "wait 1\n", nullptr},
        {52, "wait 1\n", nullptr},
        {82, "wait 1\n", nullptr},
        {89, "wait 1\n", nullptr},
        {74, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 1"},
        {94, "wait 1\n", nullptr},
        {11, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        // The five-photo lines, the six-photo grids, the nine frames, the triangle, the mosaic, the
        // shadowed card and the card grid; the middle of the screen is the line's middle photo and
        // the grid's middle card.
        {29, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {30, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 0"},
        {35, "wait 1\n", nullptr},  {79, "wait 1\n", nullptr},  {38, "wait 1\n", nullptr},
        {41, "wait 1\n", nullptr},  {53, "wait 1\n", nullptr},  {91, "wait 1\n", nullptr},
        {60, "wait 1\ntap 195 422\nwait 0.5\n", "selectBlock 6"},
        // The music card.
        {108, "wait 1\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::string screen = "template:" + std::to_string(c.type);
        SCOPED_TRACE(screen);
        {
            std::ofstream steps(file("steps.txt"));
            steps << c.steps;
        }
        std::string errors;
        const std::string shot = file("shot.png");
        ASSERT_EQ(run({"--test-screen", screen, "--script", file("steps.txt"), "--snapshot", shot}, &errors), 0) << errors;
        EXPECT_NE(errors.find(screen + ": opened " + std::to_string(c.type)), std::string::npos) << errors;
        if (c.reported) {
            EXPECT_NE(errors.find(screen + ": " + c.reported), std::string::npos) << errors;
        }
        gfx::DecodeResult png = gfx::decodeFile(shot);
        ASSERT_TRUE(png) << png.error();
        // The template shows: more than the screen's background colour.
        EXPECT_GT(sampledColours(*png->image), 20u);
    }
    std::string errors;
    EXPECT_NE(run({"--test-screen", "template:10", "--snapshot", file("x.png")}, &errors), 0) << "no template of type 10";
}

// The music card's sheet by script in the editor: the permission prompt declined, the photo popup
// closed, the edit-text button tapped, a word typed after the title and the done button tapped;
// the card's title row then differs from the one of a run that typed nothing.
TEST_F(TemplateScreens, TheMusicSheetOpensTakesTypingAndClosesByScript) {
    const std::string open = "wait 1\ntap 127 496\nwait 1\ntap 40 330\nwait 1\ntap 157 68\nwait 1\n";
    auto shot = [&](const std::string& typing, const std::string& name) -> gfx::ImagePtr {
        {
            std::ofstream steps(file("steps.txt"));
            steps << open << typing << "tap 353 69\nwait 1\n";
        }
        std::string errors;
        EXPECT_EQ(run({"--test-screen", "editor:108", "--script", file("steps.txt"), "--snapshot", file(name)}, &errors), 0)
            << errors;
        EXPECT_NE(errors.find("editor:108: opened 108"), std::string::npos) << errors;
        gfx::DecodeResult png = gfx::decodeFile(file(name));
        EXPECT_TRUE(png) << png.error();
        return png ? png->image : nullptr;
    };
    const gfx::ImagePtr typed = shot("type  Tonight\nwait 0.5\n", "typed.png");
    const gfx::ImagePtr plain = shot("", "plain.png");
    ASSERT_TRUE(typed && plain);
    ASSERT_EQ(typed->pixelSize(), plain->pixelSize());
    const double k = typed->pixelSize().width / 390;
    // The title row (canvas middle, about 475 points down) changed; the navigation bar is back.
    long differ = 0;
    for (int y = int(460 * k); y < int(490 * k); y += 2)
        for (int x = int(100 * k); x < int(290 * k); x += 2) {
            const gfx::RGBA8 a = typed->pixelAt(x, y), b = plain->pixelAt(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differ;
        }
    EXPECT_GT(differ, 20);
    EXPECT_GT(sampledColours(*typed), 20u);
}

TEST_F(TemplateScreens, TheTemplatesWithoutANumberOpenByTheirClassNames) {
    {
        std::ofstream steps(file("steps.txt"));
        steps << "wait 1\n";
    }
    for (const std::string name : {"GroupOvalCollageView", "PhoneCollageView", "CutoutTextLabView", "DeepTextLabView"}) {
        SCOPED_TRACE(name);
        std::string errors;
        const std::string shot = file(name + ".png");
        ASSERT_EQ(run({"--test-screen", "template:" + name, "--script", file("steps.txt"), "--snapshot", shot}, &errors), 0)
            << errors;
        EXPECT_NE(errors.find("template:" + name + ": opened " + name), std::string::npos) << errors;
        gfx::DecodeResult png = gfx::decodeFile(shot);
        ASSERT_TRUE(png) << png.error();
        EXPECT_GT(sampledColours(*png->image), 20u);
    }
    std::string errors;
    EXPECT_NE(run({"--test-screen", "template:NoSuchView", "--snapshot", file("y.png")}, &errors), 0);
}

}  // namespace
