// The system screens from outside: `vistaloom --test-screen NAME --script steps.txt` opens each one,
// taps it and takes snapshots, in a home folder of the test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/application_setup.h"
#include "app/testing/program_run.h"
#include "canvas/lab_catalogue.h"
#include "canvas/lab_registry.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"

namespace {

namespace fs = std::filesystem;

using ProgramResult = vl::testing::ProgramRun;

class SystemScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("screens-test-" + std::to_string(getpid()));
        ASSERT_TRUE(base::files::createDirectories(dir_ / "home" / "Pictures" / "Trips", 0700));
        // A small library: three pictures in the Pictures folder.
        const gfx::Color colours[] = {gfx::Color::p3(4, 178, 106), gfx::Color::p3(240, 120, 40), gfx::Color::p3(60, 90, 220)};
        int i = 0;
        for (const gfx::Color& c : colours) {
            gfx::ImagePtr image = gfx::renderImage({400, 300}, true, 1, [&](gfx::BitmapContext& ctx) {
                ctx.setFillColor(c);
                ctx.fillRect({0, 0, 400, 300});
            });
            ASSERT_TRUE(gfx::writeImageFile((pictures() / ("photo" + std::to_string(++i) + ".jpg")).string(), *image,
                                            gfx::ImageFileType::JPEG));
        }
    }
    void TearDown() override { base::files::remove(dir_); }

    fs::path pictures() const { return dir_ / "home" / "Pictures"; }

    // Runs the program in the test's home folder (HOME and the XDG folders point into it).
    vl::testing::ProgramRun run(const std::vector<std::string>& args) {
        const fs::path home = dir_ / "home";
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        return vl::testing::runProgram(args, dir_ / "stderr.txt", vl::testing::homeEnvironment(home));
    }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Distinct colours along the picture's diagonal: a real screen has many, a blank one has one.
std::size_t coloursOnDiagonal(const gfx::Image& image) {
    std::set<std::uint32_t> seen;
    const gfx::Size s = image.pixelSize();
    for (int k = 0; k < 400; ++k) {
        const gfx::RGBA8 p = image.pixelAt(int(s.width * k / 400), int(s.height * k / 400));
        seen.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
    }
    return seen.size();
}

TEST_F(SystemScreens, EachScreenOpensInItsTestScreenAndTakesSnapshots) {
    struct Case {
        const char* name;
        std::string steps;        // before the final snapshot
        const char* reported;     // what the screen must have told the log, when anything
    };
    const Case cases[] = {
        {"photo-picker", "wait 0.5\ntap 48 163\ntap 146 163\n", nullptr},
        {"files-import", "wait 0.5\n", nullptr},
        {"files-export", "wait 0.5\n", nullptr},
        {"share-sheet", "wait 0.5\n", nullptr},
        {"permission-photos", "wait 0.5\n", nullptr},
        {"web-page", "wait 1\n", nullptr},
        {"mail", "wait 0.5\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = file(std::string(c.name) + ".png");
        std::ofstream(file("steps.txt")) << c.steps << "snapshot " << shot << "\n";
        ProgramResult r = run({"--test-screen", c.name, "--library", pictures().string(), "--script", file("steps.txt")});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        gfx::DecodeResult png = gfx::decodeFile(shot);
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(png->format, gfx::ImageFormat::PNG);
        EXPECT_EQ(png->image->pixelSize(), gfx::Size(1170, 2532));
        EXPECT_GT(coloursOnDiagonal(*png->image), 3u);
    }
}

TEST_F(SystemScreens, ScriptedTapsReachTheScreensAndTheirAnswers) {
    struct Case {
        const char* name;
        std::string steps;
        std::string reported;
    };
    const Case cases[] = {
        // The alert's right button; the export's Save in the title bar; the picker's first photo,
        // then Add.
        {"permission-photos", "tap 262 496\n", "test screen permission-photos: allowed"},
        {"files-export", "tap 358 85\n", "test screen files-export: saved " + (pictures() / "Vistaloom Export.png").string()},
        {"photo-picker", "tap 48 163\ntap 358 85\n", "test screen photo-picker: picked "},
        {"share-sheet", "tap 359 101\n", "test screen share-sheet: closed not completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file("steps.txt")) << "wait 0.5\n" << c.steps << "wait 1\nsnapshot " << file("after.png") << "\n";
        ProgramResult r = run({"--test-screen", c.name, "--library", pictures().string(), "--script", file("steps.txt")});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_NE(r.errors.find(c.reported), std::string::npos) << r.errors;
    }
    EXPECT_TRUE(base::files::exists(pictures() / "Vistaloom Export.png"));

    ProgramResult unknown = run({"--test-screen", "no-such-screen", "--snapshot", file("x.png")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.errors.find("no-such-screen"), std::string::npos) << unknown.errors;
}

// The catalogue's screens from outside: scroll, search and choose, each choice in the log.
TEST_F(SystemScreens, TheCatalogueScreensScrollSearchAndChoose) {
    struct Case {
        const char* name;
        std::string steps;
        std::string reported;
    };
    // The list the program shows: what this build registers, in the catalogue's order. The phone's
    // first choice is stored when it is a template, and moves up in the tablet's list after it.
    vl::installFeatureRegistries();
    const auto canMake = [](vl::LabType t) { return vl::LabRegistry::shared().hasThumb(t); };
    const std::vector<vl::LabType> first = vl::LabCatalogue::listOrder({}, canMake);
    ASSERT_GE(first.size(), 2u);
    const std::vector<vl::LabType> recents = first[0] > 10 ? std::vector<vl::LabType>{first[0]} : std::vector<vl::LabType>{};
    const std::vector<vl::LabType> second = vl::LabCatalogue::listOrder(recents, canMake);
    // A search keeps the entries whose search title holds the text or is held in it ("p14" also
    // finds "p1"), in ascending order: its first result is the lowest such type registered.
    const auto firstFound = [&](const std::string& text) {
        std::vector<vl::LabType> found;
        for (vl::LabType t : first) {
            const std::string title = vl::LabCatalogue::matchTitle(t);
            if (title.find(text) != std::string::npos || text.find(title) != std::string::npos) found.push_back(t);
        }
        return found.empty() ? vl::LabType(-1) : *std::min_element(found.begin(), found.end());
    };
    const Case cases[] = {
        // The first tile, then a scroll down and back.
        {"catalogue", "tap 97 150\ndrag 200 700 200 300\nwait 1\ndrag 200 300 200 700\n",
         "test screen catalogue: chose " + std::to_string(first[0]) + " at row 0"},
        {"catalogue-ipad", "tap 90 300\n", "test screen catalogue-ipad: chose " + std::to_string(second[1]) + " at row 1"},
        // The field under the status bar, "p14", then the first result.
        {"catalogue-search", "tap 195 73\ntype p14\nwait 0.3\ntap 65 160\n", "test screen catalogue-search: chose " + std::to_string(firstFound("p14")) + " at row 0"},
        // Templates chosen above are stored and move up in later lists; a search is not moved.
        // The search field above the list: "p17" puts its first result on the left of the first row.
        {"catalogue", "tap 195 22\ntype p17\nwait 0.3\ntap 97 150\n", "test screen catalogue: chose " + std::to_string(firstFound("p17")) + " at row 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file("steps.txt")) << "wait 0.5\n" << c.steps << "wait 1\nsnapshot " << file("after.png") << "\n";
        ProgramResult r = run({"--test-screen", c.name, "--script", file("steps.txt")});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_NE(r.errors.find(c.reported), std::string::npos) << r.errors;
        auto shot = gfx::imageWithContentsOfFile(file("after.png"));
        ASSERT_TRUE(shot);
        EXPECT_GT(coloursOnDiagonal(*shot), 3u);
    }
}

}  // namespace

