// The user-dirs.dirs reader against files as desktops write them, and ones they do not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/base/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDirs, ReadsEachKeyAsDesktopsWriteItAndRefusesWhatIsNoAbsolutePath) {
    std::string pattern = (fs::temp_directory_path() / "vl-userdirs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    ScopedEnv homeEnv("HOME", home.string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", (home / "conf").string());
    fs::create_directories(home / "conf");
    std::ofstream(home / "conf" / "user-dirs.dirs") << "# This file is written by xdg-user-dirs-update\n"
                                                    << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                    << "  XDG_PICTURES_DIR=\"$HOME/My \\\"Pictures\\\"\"\r\n"
                                                    << "XDG_DOCUMENTS_DIR=\"/srv/docs/./papers/\"\n"
                                                    << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                                                    << "XDG_MUSIC_DIR=\"music\"\n"
                                                    << "XDG_VIDEOS_DIR=\"$HOMEVideos\"\n"
                                                    << "#XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n";
    struct Case {
        const char* key;
        fs::path expected;
    };
    const Case cases[] = {
        {"DESKTOP", home / "Desktop"},
        {"PICTURES", home / "My \"Pictures\""},
        {"DOCUMENTS", "/srv/docs/papers"},
        {"DOWNLOAD", home},  // the home folder itself: turned off
        {"MUSIC", {}},       // not an absolute path
        {"VIDEOS", {}},      // $HOME glued to a name
        {"TEMPLATES", {}},   // commented out
        {"PUBLICSHARE", {}}, // not named
    };
    for (const Case& c : cases) EXPECT_EQ(base::paths::userDirectory(c.key), c.expected) << c.key;

    // Without XDG_CONFIG_HOME the file is read from ~/.config; without the file nothing is named.
    ScopedEnv noConfig("XDG_CONFIG_HOME", "");
    EXPECT_TRUE(base::paths::userDirectory("DESKTOP").empty());
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(base::paths::userDirectory("DESKTOP"), home / "Schreibtisch");
    fs::remove_all(home);
}

}  // namespace
