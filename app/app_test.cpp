// The program from outside: its scripted and snapshot runs on the offscreen platform.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/testing/program_run.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"

namespace {

using vl::testing::ProgramRun;

// Runs the built program with `args`, in the test's environment (offscreen platform).
ProgramRun runVistaloom(const std::vector<std::string>& args, const base::files::Path& dir) {
    return vl::testing::runProgram(args, dir / "stderr.txt");
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = base::paths::temporaryDirectory() / ("app-test-" + std::to_string(getpid()));
        ASSERT_TRUE(base::files::createDirectories(dir_, 0700));
        // The program's settings and records go to a folder of the test's own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const char* old = getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, (dir_ / name).c_str(), 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        base::files::remove(dir_);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The answers the prompts store: the tracking question answered, and photo access allowed when
    // `library` is set.
    void answerPrompts(bool library) const {
        const auto config = dir_ / "XDG_CONFIG_HOME" / "vistaloom";
        ASSERT_TRUE(base::files::createDirectories(config, 0700));
        ASSERT_TRUE(base::files::writeFileAtomically(config / "permissions.json", std::string(R"({"tracking": 2})")));
        if (!library) return;
        ASSERT_TRUE(base::files::writeFileAtomically(config / "settings.json",
                                                     std::string(R"({"VistaloomPhotoLibraryAuthorization": 3})")));
    }
    // The pictures a run added to the library: those below its top folder.
    static std::vector<std::filesystem::path> addedPictures(const std::filesystem::path& library) {
        // The pictures the program saved into the library's folders (not its hidden renditions).
        std::vector<std::filesystem::path> added;
        for (auto it = std::filesystem::recursive_directory_iterator(library); it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->path().filename().string().front() == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && it->path().parent_path() != library) added.push_back(it->path());
        }
        return added;
    }
    base::files::Path dir_;
};

TEST_F(Program, SnapshotShowsTheRootScreenOfTheDevice) {
    struct Case {
        const char* device;
        int width, height;
    };
    const Case cases[] = {{"phone-390", 1170, 2532}, {"phone-375", 750, 1334}, {"tablet-1024", 2048, 2732}};
    const gfx::RGBA8 black{0, 0, 0, 255};
    for (bool decided : {false, true}) {
        if (decided) {
            // The tracking question answered (as the prompt stores it): the plain root shows.
            ASSERT_NO_FATAL_FAILURE(answerPrompts(false));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.device << (decided ? " decided" : " first start"));
            const std::string out = file(std::string(c.device) + ".png");
            ProgramRun run = runVistaloom({"--device", c.device, "--snapshot", out}, dir_);
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
            gfx::DecodeResult png = gfx::decodeFile(out);
            ASSERT_TRUE(png) << png.error();
            EXPECT_EQ(png->format, gfx::ImageFormat::PNG);
            EXPECT_EQ(png->image->pixelSize(), gfx::Size(c.width, c.height));
            // The launch overlay (26, 26, 26) has closed; the black home screen shows around its
            // catalogue (the margins of the phone's two columns, the tablet's empty detail side).
            EXPECT_EQ(png->image->pixelAt(c.width - 10, c.height - 10), black);
            EXPECT_EQ(png->image->pixelAt(c.width - 10, 10), black);
            // At the first start the tracking prompt's light card covers the middle of the screen,
            // which is black between the catalogue's columns (or on the tablet's detail side).
            int light = 0;
            for (int y = c.height / 2 - 5; y <= c.height / 2 + 5; ++y)
                for (int x = c.width / 2 - 5; x <= c.width / 2 + 5; ++x) light += png->image->pixelAt(x, y).r > 200;
            if (decided) EXPECT_EQ(light, 0);
            else EXPECT_GT(light, 100);
        }
    }
}

// The scripts kept beside the tests (app/testing/scripts), run from outside on each device: the home
// screen, and the settings screen reached by tapping the settings button where the home screen lays
// it out.
TEST_F(Program, ScriptedSnapshotsOfTheHomeAndSettingsScreens) {
    ASSERT_NO_FATAL_FAILURE(answerPrompts(false));
    const std::filesystem::path scripts = std::filesystem::path(VL_TEST_SOURCE_DIR) / "testing" / "scripts";

    // Pixels (at the device's scale) of a box of points around a centre that pass a test.
    auto count = [](const gfx::Image& image, double scale, gfx::Point center, double half, auto test) {
        int n = 0;
        for (int y = int((center.y - half) * scale); y < int((center.y + half) * scale); ++y)
            for (int x = int((center.x - half) * scale); x < int((center.x + half) * scale); ++x)
                n += test(image.pixelAt(x, y));
        return n;
    };
    auto bright = [](gfx::RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    auto red = [](gfx::RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    const gfx::RGBA8 black{0, 0, 0, 255};

    struct Case {
        const char* device;
        const char* script;
        const char* out;
        int width, height;
        double scale;
    };
    const Case cases[] = {{"phone-390", "home.txt", "home-phone.png", 1170, 2532, 3},
                          {"tablet-1024", "home.txt", "home-tablet.png", 2048, 2732, 2},
                          {"phone-390", "settings.txt", "settings.png", 1170, 2532, 3},
                          {"tablet-1024", "settings-tablet.txt", "settings-tablet.png", 2048, 2732, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = file(c.out);
        ProgramRun run = runVistaloom({"--device", c.device, "--script", (scripts / c.script).string(), "--snapshot", out}, dir_);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        gfx::DecodeResult png = gfx::decodeFile(out);
        ASSERT_TRUE(png) << png.error();
        const gfx::Image& shot = *png->image;
        ASSERT_EQ(shot.pixelSize(), gfx::Size(c.width, c.height));
        const bool phone = c.scale == 3, settings = std::string(c.script) != "home.txt";
        // The home screen's settings button: 15 points in from the right edge (of the sidebar on the
        // tablet), 22 points below the top inset.
        const gfx::Point settingsButton = phone ? gfx::Point{359, 69} : gfx::Point{149, 46};
        if (!settings) {
            EXPECT_GT(count(shot, c.scale, settingsButton, 8, bright), 20);
            EXPECT_EQ(shot.pixelAt(10, 10), black);
            if (!phone) {
                EXPECT_EQ(shot.pixelAt(1500, 1500), black);   // the empty detail side
            }
            EXPECT_EQ(count(shot, c.scale, {c.width / c.scale / 2, c.height / c.scale / 2}, 100, red), 0);
            continue;
        }
        // The settings screen: its red badge beside the switch's label, and on the phone the back
        // arrow at the left where the home screen has nothing, and no settings button.
        int redPixels = 0;
        for (int y = 0; y < c.height; y += 2)
            for (int x = 0; x < c.width; x += 2) redPixels += red(shot.pixelAt(x, y));
        EXPECT_GT(redPixels, 10);
        if (phone) {
            EXPECT_GT(count(shot, c.scale, {24, 69}, 9, bright), 10);
            EXPECT_EQ(count(shot, c.scale, settingsButton, 8, bright), 0);
        }
    }
}

TEST_F(Program, ScriptRunsItsStepsAndABadLineFailsWithItsNumber) {
    {
        std::ofstream(file("good.txt")) << "tap 100 100\nwait 0.5\ndrag 10 10 200 300\npinch 195 400 2\nsnapshot "
                                        << file("step.png") << "\n";
        ProgramRun run = runVistaloom({"--script", file("good.txt")}, dir_);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        gfx::DecodeResult png = gfx::decodeFile(file("step.png"));
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(png->image->pixelSize(), gfx::Size(1170, 2532));
    }
    {
        std::ofstream(file("bad.txt")) << "tap 100 100\n\nwait 0.5\nswipe 1 2\nsnapshot " << file("never.png") << "\n";
        ProgramRun run = runVistaloom({"--script", file("bad.txt")}, dir_);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find("bad.txt:4: unknown step \"swipe\""), std::string::npos) << run.errors;
        EXPECT_FALSE(base::files::exists(file("never.png")));  // nothing ran
    }
    {
        ProgramRun run = runVistaloom({"--device", "no-such-phone", "--snapshot", file("x.png")}, dir_);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("no-such-phone"), std::string::npos) << run.errors;
    }
}

TEST_F(Program, AStartRemovesTheTemporaryFoldersThatKilledRunsLeft) {
    const base::files::Path runtime = dir_ / "run";
    ASSERT_TRUE(base::files::createDirectories(runtime / "vistaloom", 0700));
    const char* old = getenv("XDG_RUNTIME_DIR");
    saved_.emplace_back("XDG_RUNTIME_DIR", old ? std::optional<std::string>(old) : std::nullopt);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const auto killed = runtime / "vistaloom" / (std::to_string(ended) + "-0badcafe");
    const auto running = runtime / "vistaloom" / (std::to_string(getpid()) + "-0badcafe");
    for (const auto& dir : {killed, running}) {
        ASSERT_TRUE(base::files::createDirectories(dir / "share-0001", 0700));
        ASSERT_TRUE(base::files::writeFileAtomically(dir / "share-0001" / "picture.jpg", std::string("x")));
    }
    // Even a run that stops at a bad argument cleans up first.
    ProgramRun run = runVistaloom({"--device", "no-such-phone", "--snapshot", file("x.png")}, dir_);
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_FALSE(base::files::exists(killed));
    EXPECT_TRUE(base::files::exists(running / "share-0001" / "picture.jpg"));
    // The run's own folder went with it.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(runtime / "vistaloom")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{running.filename().string()});
}

// The template editor from outside (app/testing/scripts/editor.txt): nine photos picked into the
// nine grid, a caption typed, the panel closed and Next saved to the album, which adds the picture to
// the library folder at the export size, each cell showing one of the photos.
TEST_F(Program, TheEditorScriptPicksCaptionsAndSavesToTheAlbum) {
    ASSERT_NO_FATAL_FAILURE(answerPrompts(true));
    const auto library = dir_ / "library";
    ASSERT_TRUE(base::files::createDirectories(library, 0700));
    std::vector<gfx::RGBA8> colours;
    for (int i = 0; i < 9; ++i) {
        const gfx::RGBA8 c{std::uint8_t(30 + 25 * i), std::uint8_t(220 - 20 * i), std::uint8_t(i % 2 ? 40 : 200), 255};
        colours.push_back(c);
        auto bitmap = gfx::Bitmap::create(600, 400, gfx::AlphaInfo::NoneSkipLast);
        bitmap->fill(c);
        const auto bytes = gfx::encodeJPEG(*gfx::Image::make(bitmap), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(library / ("photo" + std::to_string(i) + ".jpg"),
                                                     std::string(bytes.begin(), bytes.end())));
    }
    const std::filesystem::path script = std::filesystem::path(VL_TEST_SOURCE_DIR) / "testing" / "scripts" / "editor.txt";
    const std::string out = file("editor.png");
    ProgramRun run = runVistaloom({"--device", "phone-390", "--test-screen", "editor:28", "--library", library.string(),
                                   "--script", script.string(), "--snapshot", out},
                                  dir_);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("test screen editor:28: saved to 0 with status 2"), std::string::npos) << run.errors;
    ASSERT_TRUE(base::files::exists(out));

    const std::vector<std::filesystem::path> added = addedPictures(library);
    ASSERT_EQ(added.size(), 1u);
    gfx::DecodeResult picture = gfx::decodeFile(added[0].string());
    ASSERT_TRUE(picture) << picture.error();
    const gfx::Image& grid = *picture->image;
    ASSERT_EQ(grid.pixelSize(), gfx::Size(4032, 4032));
    auto near = [](gfx::RGBA8 a, gfx::RGBA8 b) {
        return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
    };
    std::vector<int> shown;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const gfx::RGBA8 p = grid.pixelAt(col * 1344 + 672, row * 1344 + 200);   // above any caption
            int which = -1;
            for (int i = 0; i < 9; ++i)
                if (near(p, colours[std::size_t(i)])) which = i;
            EXPECT_GE(which, 0) << "cell " << row << "," << col;
            shown.push_back(which);
        }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end());   // nine different photos
}

TEST_F(Program, TheWaveTemplatesTitleIsTypedAndSavedAtTheReportedSizeOnBothPhones) {
    // One photo of a known colour; on each phone the script picks it, types into the title under the
    // wave and saves. The editor reports a 4032-pixel square canvas ("4032(Auto)") on both.
    ASSERT_NO_FATAL_FAILURE(answerPrompts(true));
    const gfx::RGBA8 colour{40, 150, 210, 255};
    for (const char* device : {"phone-390", "phone-375"}) {
        SCOPED_TRACE(device);
        const auto library = dir_ / (std::string("library-") + device);
        ASSERT_TRUE(base::files::createDirectories(library, 0700));
        auto bitmap = gfx::Bitmap::create(600, 400, gfx::AlphaInfo::NoneSkipLast);
        bitmap->fill(colour);
        const auto bytes = gfx::encodeJPEG(*gfx::Image::make(bitmap), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(library / "photo.jpg", std::string(bytes.begin(), bytes.end())));
        const std::string name = std::string("editor-wave-") + (std::string(device) == "phone-390" ? "390" : "375");
        const std::filesystem::path script = std::filesystem::path(VL_TEST_SOURCE_DIR) / "testing" / "scripts" / (name + ".txt");
        ProgramRun run = runVistaloom({"--device", device, "--test-screen", "editor:102", "--library", library.string(),
                                       "--script", script.string(), "--snapshot", file(name + ".png")},
                                      dir_);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.errors.find("test screen editor:102: saved to 0 with status 2"), std::string::npos) << run.errors;

        const std::vector<std::filesystem::path> added = addedPictures(library);
        ASSERT_EQ(added.size(), 1u);
        gfx::DecodeResult picture = gfx::decodeFile(added[0].string());
        ASSERT_TRUE(picture) << picture.error();
        const gfx::Image& saved = *picture->image;
        ASSERT_EQ(saved.pixelSize(), gfx::Size(4032, 4032));
        // The photo above the wave, white paper below it, and the title's ink across the middle of the
        // lower part.
        const gfx::RGBA8 top = saved.pixelAt(2016, 800);
        EXPECT_LE(std::abs(top.r - colour.r) + std::abs(top.g - colour.g) + std::abs(top.b - colour.b), 30);
        const gfx::RGBA8 corner = saved.pixelAt(100, 3950);
        EXPECT_GT(std::min({corner.r, corner.g, corner.b}), 235);
        int ink = 0;
        for (int y = 2700; y < 3400; y += 4)
            for (int x = 400; x < 3632; x += 4) {
                const gfx::RGBA8 p = saved.pixelAt(x, y);
                if (std::max({p.r, p.g, p.b}) < 80) ++ink;
            }
        EXPECT_GT(ink, 2000) << "the title's letters";
    }
}

// The nine grid's editor from outside on both phones (app/testing/scripts/editor-grid-extras-*.txt):
// a sticker with its own photo, the "Shot on" watermark set low on the canvas, and an export width
// typed over the field's 4032. The saved picture has the typed width, and the sticker and the
// watermark are measured in its pixels.
TEST_F(Program, TheGridsStickerWatermarkAndTypedExportWidthReachTheSavedPicture) {
    const gfx::RGBA8 yellow{250, 240, 20, 255};
    auto isYellow = [&](gfx::RGBA8 p) { return p.r > 225 && p.g > 215 && p.b < 80; };
    auto isWhite = [](gfx::RGBA8 p) { return std::min({p.r, p.g, p.b}) > 225; };
    for (const char* device : {"phone-390", "phone-375"}) {
        SCOPED_TRACE(device);
        // Each phone starts without a stored watermark.
        base::files::remove(dir_ / "XDG_CONFIG_HOME");
        ASSERT_NO_FATAL_FAILURE(answerPrompts(true));
        const auto library = dir_ / (std::string("grid-library-") + device);
        ASSERT_TRUE(base::files::createDirectories(library, 0700));
        auto writePhoto = [&](const std::string& name, int w, int h, gfx::RGBA8 c) {
            auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
            bitmap->fill(c);
            const auto bytes = gfx::encodeJPEG(*gfx::Image::make(bitmap), 0.95);
            ASSERT_TRUE(base::files::writeFileAtomically(library / name, std::string(bytes.begin(), bytes.end())));
        };
        // Nine mid-tone photos for the grid, and the sticker's yellow 3:2 photo, the newest.
        for (int i = 0; i < 9; ++i)
            writePhoto("photo" + std::to_string(i) + ".jpg", 600, 400,
                       {std::uint8_t(30 + 25 * i), std::uint8_t(200 - 20 * i), std::uint8_t(i % 2 ? 40 : 180), 255});
        writePhoto("sticker.jpg", 300, 200, yellow);
        std::filesystem::last_write_time(library / "sticker.jpg",
                                         std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1));

        const std::string name = std::string("editor-grid-extras-") + (std::string(device) == "phone-390" ? "390" : "375");
        const std::filesystem::path script = std::filesystem::path(VL_TEST_SOURCE_DIR) / "testing" / "scripts" / (name + ".txt");
        ProgramRun run = runVistaloom({"--device", device, "--test-screen", "editor:28", "--library", library.string(),
                                       "--script", script.string(), "--snapshot", file(name + ".png")},
                                      dir_);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.errors.find("test screen editor:28: saved to 0 with status 2"), std::string::npos) << run.errors;

        const std::vector<std::filesystem::path> added = addedPictures(library);
        ASSERT_EQ(added.size(), 1u);
        gfx::DecodeResult picture = gfx::decodeFile(added[0].string());
        ASSERT_TRUE(picture) << picture.error();
        const gfx::Image& saved = *picture->image;
        // The typed width, on the grid's square canvas.
        ASSERT_EQ(saved.pixelSize(), gfx::Size(2000, 2000));

        // The sticker: its photo in the middle, 0.3 of the canvas wide and at its photo's 3:2.
        int across = 0, down = 0;
        for (int x = 0; x < 2000; ++x) across += isYellow(saved.pixelAt(x, 1000));
        for (int y = 0; y < 2000; ++y) down += isYellow(saved.pixelAt(1000, y));
        EXPECT_NEAR(across, 600, 4);
        EXPECT_NEAR(down, 400, 4);
        EXPECT_TRUE(isYellow(saved.pixelAt(720, 820)) && isYellow(saved.pixelAt(1280, 1180)));

        // The watermark: white ink centred across the bottom middle cell, low on the canvas; the
        // upper part of that cell shows only its photo.
        int ink = 0, above = 0;
        double sumX = 0;
        for (int y = 1360; y < 2000; y += 2)
            for (int x = 700; x < 1300; x += 2) {
                if (!isWhite(saved.pixelAt(x, y))) continue;
                if (y < 1560) {
                    ++above;
                } else {
                    ++ink;
                    sumX += x;
                }
            }
        EXPECT_GT(ink, 3000) << "the watermark's icon and line";
        EXPECT_EQ(above, 0);
        if (ink > 0) {
            EXPECT_NEAR(sumX / ink, 1000, 40);
        }
    }
}

}  // namespace
