// Setting the desktop wallpaper: the GVariant value of hostile paths, gsettings under a keyfile
// backend (read back with `gsettings get`), the opener on other desktops through a recording
// program, nothing started without a desktop, dry runs, and the settings address.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/value.h"
#include "platform/services/desktop_wallpaper.h"
#include "platform/ui/application.h"

namespace fs = std::filesystem;

namespace {

using services::DesktopWallpaper;

// Sets environment variables for the test and restores them afterwards.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class DesktopWallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-desktop-wallpaper-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        env_.set("GSETTINGS_BACKEND", "keyfile");
        env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
        env_.set("XDG_CURRENT_DESKTOP", std::nullopt);
        env_.set("WAYLAND_DISPLAY", std::nullopt);
        env_.set("DISPLAY", std::nullopt);
        DesktopWallpaper::setDryRun(false);
        DesktopWallpaper::setPrograms("gsettings", "xdg-open");
        DesktopWallpaper::clearCommands();
        picture_ = root_ / "it's a \"wall\" paper\\ 100%.jpg";
        std::ofstream(picture_) << "not really a picture";
    }
    void TearDown() override {
        DesktopWallpaper::setPrograms("gsettings", "xdg-open");
        DesktopWallpaper::setDryRun(false);
        fs::remove_all(root_);
    }
    // A program that appends its arguments, one per line, to `log`.
    fs::path recorder(const std::string& name) {
        const fs::path program = root_ / name;
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (root_ / (name + ".log")).string()
                               << "'; done\n";
        ::chmod(program.c_str(), 0755);
        return program;
    }
    std::string gsettingsGet(const char* key) {
        std::string out;
        EXPECT_EQ(services::runProgram({"gsettings", "get", "org.gnome.desktop.background", key}, 10, &out), 0);
        return out;
    }

    Environment env_;
    fs::path root_, picture_;
};

TEST_F(DesktopWallpaperTest, ValueEncodesEveryUnsafeByte) {
    struct Case { const char* path; const char* value; };
    const Case cases[] = {
        {"/home/a/pic.jpg", "'file:///home/a/pic.jpg'"},
        {"/tmp/it's.jpg", "'file:///tmp/it%27s.jpg'"},
        {"/tmp/a b\\c\"d%.jpg", "'file:///tmp/a%20b%5Cc%22d%25.jpg'"},
        {"/tmp/\xE5\xA3\x81\xE7\xBA\xB8~_-.jpg", "'file:///tmp/%E5%A3%81%E7%BA%B8~_-.jpg'"},
        {"/tmp/$(rm -rf x);`y`.jpg", "'file:///tmp/%24%28rm%20-rf%20x%29%3B%60y%60.jpg'"},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopWallpaper::gsettingsValue(c.path), c.value) << c.path;
}

TEST_F(DesktopWallpaperTest, GnomeSetsBothKeysReadBackWithGsettings) {
    if (!services::programExists("gsettings")) GTEST_SKIP() << "gsettings is not installed";
    env_.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    ASSERT_EQ(DesktopWallpaper::method(), DesktopWallpaper::Method::GSettings);
    ASSERT_TRUE(DesktopWallpaper::set(picture_));
    const std::string expected = DesktopWallpaper::gsettingsValue(picture_) + "\n";
    EXPECT_EQ(gsettingsGet("picture-uri"), expected);
    EXPECT_EQ(gsettingsGet("picture-uri-dark"), expected);
    // Each value went as one literal argument.
    bool sawSet = false;
    for (const auto& command : DesktopWallpaper::commands()) {
        if (command.size() > 1 && command[1] == "set") {
            ASSERT_EQ(command.size(), 5u);
            EXPECT_EQ(command[4], DesktopWallpaper::gsettingsValue(picture_));
            sawSet = true;
        }
    }
    EXPECT_TRUE(sawSet);
}

TEST_F(DesktopWallpaperTest, OtherDesktopsHandThePictureToTheOpener) {
    const fs::path opener = recorder("opener");
    DesktopWallpaper::setPrograms((root_ / "no-gsettings").string(), opener.string());
    struct Case { const char* desktop; const char* wayland; const char* display; DesktopWallpaper::Method method; };
    const Case cases[] = {
        {"KDE", nullptr, ":0", DesktopWallpaper::Method::Opener},
        {"GNOME", "wayland-0", nullptr, DesktopWallpaper::Method::Opener},  // GNOME without a writable key
        {"XFCE", nullptr, nullptr, DesktopWallpaper::Method::None},
        {nullptr, nullptr, nullptr, DesktopWallpaper::Method::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop ? c.desktop : "none");
        auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        env_.set("XDG_CURRENT_DESKTOP", opt(c.desktop));
        env_.set("WAYLAND_DISPLAY", opt(c.wayland));
        env_.set("DISPLAY", opt(c.display));
        EXPECT_EQ(DesktopWallpaper::method(), c.method);
        EXPECT_EQ(DesktopWallpaper::canSet(), c.method != DesktopWallpaper::Method::None);
    }
    env_.set("DISPLAY", ":0");
    ASSERT_TRUE(DesktopWallpaper::set(picture_));
    auto log = base::files::readTextFile(root_ / "opener.log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log.value(), picture_.string() + "\n");
}

TEST_F(DesktopWallpaperTest, WithoutADesktopNothingStarts) {
    const fs::path opener = recorder("opener");
    DesktopWallpaper::setPrograms((root_ / "no-gsettings").string(), opener.string());
    EXPECT_FALSE(DesktopWallpaper::canSet());
    EXPECT_FALSE(DesktopWallpaper::set(picture_));
    EXPECT_TRUE(DesktopWallpaper::commands().empty());
    EXPECT_FALSE(fs::exists(root_ / "opener.log"));
    // Refused paths never reach a program either.
    env_.set("DISPLAY", ":0");
    for (const std::string& bad : std::vector<std::string>{"relative.jpg", "/no/such/file.jpg", "/tmp/a\nb.jpg"})
        EXPECT_FALSE(DesktopWallpaper::set(bad)) << bad;
    EXPECT_FALSE(fs::exists(root_ / "opener.log"));
}

TEST_F(DesktopWallpaperTest, DryRunOnlyRecords) {
    const fs::path opener = recorder("opener");
    DesktopWallpaper::setPrograms((root_ / "no-gsettings").string(), opener.string());
    DesktopWallpaper::setDryRun(true);
    env_.set("DISPLAY", ":0");
    EXPECT_TRUE(DesktopWallpaper::set(picture_));
    ASSERT_EQ(DesktopWallpaper::commands().size(), 1u);
    EXPECT_EQ(DesktopWallpaper::commands()[0], (std::vector<std::string>{opener.string(), picture_.string()}));
    EXPECT_FALSE(fs::exists(root_ / "opener.log"));
}

TEST_F(DesktopWallpaperTest, RunProgramCollectsOutputAndStopsAtItsLimit) {
    std::string out;
    EXPECT_EQ(services::runProgram({"sh", "-c", "printf 'a b'; exit 3"}, 10, &out), 3);
    EXPECT_EQ(out, "a b");
    EXPECT_EQ(services::runProgram({"sleep", "5"}, 0.2, nullptr), -1);
    EXPECT_EQ(services::runProgram({(root_ / "missing").string()}, 1, nullptr), -1);
    EXPECT_EQ(services::runProgram({}, 1, nullptr), -1);
}

TEST_F(DesktopWallpaperTest, TheSettingsAddressOpensWithItsPicture) {
    auto& app = ui::Application::shared();
    services::installDesktopWallpaperHandler();
    EXPECT_FALSE(app.canOpenURL(DesktopWallpaper::kSettingsURL));  // no desktop

    const fs::path opener = recorder("opener");
    DesktopWallpaper::setPrograms((root_ / "no-gsettings").string(), opener.string());
    env_.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(app.canOpenURL(DesktopWallpaper::kSettingsURL));
    std::optional<bool> opened;
    base::Value::Dictionary options{{DesktopWallpaper::kPictureOption, base::Value(picture_.string())}};
    app.openURL(DesktopWallpaper::kSettingsURL, options, [&](bool ok) { opened = ok; });
    base::MainLoop::runUntilIdle(5);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(*opened);
    EXPECT_TRUE(fs::exists(root_ / "opener.log"));
    // Without the option there is nothing to set.
    opened.reset();
    app.openURL(DesktopWallpaper::kSettingsURL, [&](bool ok) { opened = ok; });
    base::MainLoop::runUntilIdle(5);
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(*opened);
    app.setSettingsURLHandler(DesktopWallpaper::kSettingsURL, {});
    EXPECT_FALSE(app.canOpenURL(DesktopWallpaper::kSettingsURL));
}

}  // namespace
