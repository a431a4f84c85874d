// A photo widget made from outside: the home screen's Widget tile, the hub's first Small tile, three
// library photos picked and saved (app/testing/scripts/widget.txt); then the app group's widget
// list holds the new entry, its container the three pictures, and the desktop widget program
// shows one of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

namespace fs = std::filesystem;

gfx::RGBA8 centrePixel(const fs::path& file) {
    gfx::DecodeResult d = gfx::decodeFile(file.string());
    if (!d) return {};
    const gfx::Size s = d->image->pixelSize();
    return d->image->pixelAt(int(s.width / 2), int(s.height / 2));
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b) {
    return std::abs(int(a.r) - int(b.r)) <= 6 && std::abs(int(a.g) - int(b.g)) <= 6 && std::abs(int(a.b) - int(b.b)) <= 6;
}

TEST(WidgetProgram, TheHomeScreenMakesASmallPhotoWidgetThatTheDesktopWidgetShows) {
    const fs::path dir = base::paths::temporaryDirectory() / ("widget-program-test-" + std::to_string(getpid()));
    const fs::path home = dir / "home", pictures = dir / "pictures";
    fs::create_directories(pictures);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    fs::create_directories(home / ".config" / "vistaloom");
    std::ofstream(home / ".config" / "vistaloom" / "permissions.json") << R"({"tracking": 2})";
    // Three plain photos, each of its own colour.
    const gfx::RGBA8 colours[] = {{220, 30, 30, 255}, {30, 160, 60, 255}, {30, 60, 220, 255}};
    for (int i = 0; i < 3; ++i) {
        auto b = gfx::Bitmap::create(400, 300, gfx::AlphaInfo::NoneSkipLast);
        b->fill(colours[i]);
        const std::vector<std::uint8_t> png = gfx::encodePNG(*gfx::Image::make(b));
        ASSERT_TRUE(base::files::writeFileAtomically(pictures / ("photo" + std::to_string(i) + ".png"),
                                                     std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    }
    const auto env = vl::testing::homeEnvironment(home);
    const fs::path script = fs::path(VL_SOURCE_ROOT) / "app/testing/scripts/widget.txt";
    const fs::path shot = dir / "saved.png";
    auto made = vl::testing::runProgram({"--device", "phone-390", "--library", pictures.string(), "--script",
                                         script.string(), "--snapshot", shot.string()},
                                        dir / "stderr.txt", env);
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    // The list of small widgets holds one entry, a group of three pictures in the container.
    const fs::path group = home / ".local/share/vistaloom/group";
    auto suite = base::files::readTextFile(group / "group.app.vistaloom.json");
    ASSERT_TRUE(suite) << made.errors;
    const std::regex entry(R"re("group":\s*"(\d+\.jpg),(\d+\.jpg),(\d+\.jpg)")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*suite, m, entry)) << *suite;
    EXPECT_NE(suite->find("\"Small\""), std::string::npos) << *suite;
    EXPECT_NE(suite->find("#Group S 1"), std::string::npos) << *suite;
    std::set<int> seen;
    for (int i = 1; i <= 3; ++i) {
        const fs::path file = group / m[i].str();
        ASSERT_TRUE(fs::exists(file)) << file;
        const gfx::RGBA8 p = centrePixel(file);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p.r) - int(colours[c].r)) < 40 && std::abs(int(p.g) - int(colours[c].g)) < 40 &&
                std::abs(int(p.b) - int(colours[c].b)) < 40)
                seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 3u) << "the three photos, each once";

#ifdef VL_WIDGET_EXE
    // The desktop widget shows one of the group's pictures, as stored.
    const fs::path widget = dir / "widget.png";
    auto shown = vl::testing::runProgramAt(VL_WIDGET_EXE, {"--family", "small", "--snapshot", widget.string()},
                                           dir / "widget-stderr.txt", env);
    ASSERT_EQ(shown.exitCode, 0) << shown.errors;
    const gfx::RGBA8 w = centrePixel(widget);
    bool matches = false;
    for (int i = 1; i <= 3; ++i) matches = matches || near(w, centrePixel(group / m[i].str()));
    EXPECT_TRUE(matches) << int(w.r) << "," << int(w.g) << "," << int(w.b);
#endif
    base::files::remove(dir);
}

}  // namespace
