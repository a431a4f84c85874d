#pragma once
// DesktopWallpaper: puts a picture on the desktop as its wallpaper, the counterpart of the system
// wallpaper settings page ("App-Prefs:root=Wallpaper", which the application opens with the option
// "picture", the absolute path of the picture to set).
//
// How, decided from the environment at each call:
//   GSettings  on GNOME (an entry of XDG_CURRENT_DESKTOP is "GNOME") where
//              `gsettings writable org.gnome.desktop.background picture-uri` answers true:
//              `gsettings set org.gnome.desktop.background picture-uri VALUE`, and the same for
//              picture-uri-dark when that key is writable. VALUE is one argument, the GVariant
//              string 'file://PATH' with every path byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded,
//              so no quote or backslash can reach the parser.
//   Opener     otherwise, on a desktop (WAYLAND_DISPLAY or DISPLAY set) where the opener program is
//              found: the picture goes to the desktop's default application, from which the user sets it.
//   None       no desktop: canSet() answers false and nothing is started.
//
// Programs start with posix_spawn and an argument list, never through a shell, stdin from
// /dev/null, and are waited for with a time limit. Every attempt is logged with the address and the
// path. In a dry run (scripted runs of the application) nothing is started: the commands are only
// logged and recorded.
//
// The pictures themselves are kept by the caller in wallpaperDirectory().

#include <filesystem>
#include <string>
#include <vector>

namespace services {

// Runs `argv` (argv[0] looked up in PATH) without a shell, stdin from /dev/null, and waits at most
// `timeoutSeconds` (then the program is killed). Its standard output is collected into *output when
// given. The exit status, or -1 when the program cannot be started, is killed or dies of a signal.
int runProgram(const std::vector<std::string>& argv, double timeoutSeconds, std::string* output = nullptr);

// Whether `program` names an executable file, directly (with a '/') or found in PATH.
bool programExists(const std::string& program);

class DesktopWallpaper {
public:
    // The settings address this service stands for.
    static constexpr const char* kSettingsURL = "App-Prefs:root=Wallpaper";
    // The option of that address that carries the picture's absolute path.
    static constexpr const char* kPictureOption = "picture";
    static constexpr double kTimeLimit = 10;

    enum class Method { None, GSettings, Opener };

    // The way a picture would be set now (see the top of this file).
    static Method method();
    static bool canSet() { return method() != Method::None; }
    // Sets the picture at `picture` (an absolute path of a regular file without control characters);
    // true when the desktop took it (or, in a dry run, when there was a way to set it).
    static bool set(const std::filesystem::path& picture);

    // The GVariant text handed to gsettings: 'file://' and the percent-encoded path, quoted.
    static std::string gsettingsValue(const std::filesystem::path& picture);

    // Scripted runs: log and record the commands instead of running them.
    static void setDryRun(bool dryRun);
    static bool dryRun();
    // The programs used (tests replace them); "gsettings" and "xdg-open" by default.
    static void setPrograms(std::string gsettings, std::string opener);
    // The commands started (or, in a dry run, that would have been), oldest first.
    static std::vector<std::vector<std::string>> commands();
    static void clearCommands();
};

// $XDG_DATA_HOME/vistaloom/wallpapers: where the pictures handed to the desktop are kept.
std::filesystem::path wallpaperDirectory();

// Makes the application answer and open "App-Prefs:root=Wallpaper" with DesktopWallpaper.
void installDesktopWallpaperHandler();

}  // namespace services
