// Photo cutting from outside: `vistaloom --test-screen cut:TYPE --library DIR --script steps.txt`
// opens the cutting editor on the library's photo, taps Next and allows photo access; the pieces
// arrive in DIR/Vistaloom (nine for a DIY 3 × 3 grid, six for the small widgets, which also join
// the app group's "Small" list). From the hub (`--test-screen cut`) a tile opens the editor, whose
// photo sheet asks for access and takes the library's photo before Next.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

namespace fs = std::filesystem;

std::size_t filesIn(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(CutProgram, NextSavesThePiecesOfEachKindOfCut) {
    // Next (top right), then "Allow" in the photo-access prompt.
    const std::string next = "wait 1\ntap 358 69\nwait 1\ntap 262 496\nwait 4\n";
    // From the hub: a tile, "Allow" for the photo sheet, its first photo, its done button, Next.
    auto fromHub = [](const char* tile) {
        return std::string("wait 1\ntap ") + tile + "\nwait 2\ntap 262 496\nwait 3\ntap 47 394\nwait 1\ntap 348 330\nwait 2\n" +
               "tap 358 69\nwait 4\n";
    };
    struct Case { const char* screen; std::string steps; std::size_t pieces; bool smallList; };
    const Case cases[] = {{"cut:0", next, 9, false},
                          {"cut:2", next, 6, true},
                          {"cut", fromHub("287 188"), 9, false},    // DIY
                          {"cut", fromHub("102 431"), 6, true}};    // Widget S
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.steps);
        const fs::path dir = base::paths::temporaryDirectory() / ("cut-program-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        const fs::path home = dir / "home", pictures = dir / "pictures";
        fs::create_directories(pictures);
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        auto b = gfx::Bitmap::create(900, 900, gfx::AlphaInfo::NoneSkipLast);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) b->setPixel(x, y, {std::uint8_t(x / 4), std::uint8_t(y / 4), 120, 255});
        const std::vector<std::uint8_t> png = gfx::encodePNG(*gfx::Image::make(b));
        ASSERT_TRUE(base::files::writeFileAtomically(pictures / "photo.png",
                                                     std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
        std::ofstream(dir / "steps.txt") << c.steps;
        auto run = vl::testing::runProgram({"--device", "phone-390", "--test-screen", c.screen, "--library",
                                            pictures.string(), "--script", (dir / "steps.txt").string(), "--snapshot",
                                            (dir / "saved.png").string()},
                                           dir / "stderr.txt", vl::testing::homeEnvironment(home));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        if (std::string(c.screen) != "cut") {
            EXPECT_NE(run.errors.find(std::string(c.screen) + ": picture 900"), std::string::npos) << run.errors;
        }
        EXPECT_EQ(filesIn(pictures / "Vistaloom"), c.pieces) << run.errors;
        const auto suite = base::files::readTextFile(home / ".local/share/vistaloom/group/group.app.vistaloom.json");
        if (c.smallList) {
            ASSERT_TRUE(suite) << run.errors;
            EXPECT_NE(suite->find("\"Small\""), std::string::npos) << *suite;
            EXPECT_EQ(occurrences(*suite, "\"filename\""), c.pieces) << *suite;
        } else if (suite) {
            EXPECT_EQ(occurrences(*suite, "\"filename\""), 0u) << *suite;
        }
        fs::remove_all(dir);
    }
}

}  // namespace
