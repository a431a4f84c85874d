#pragma once
// Application bundles: a folder of resources (data files, pictures, localisation tables) with an
// Info.json of identity values. The main bundle is the application's resources folder; a plug-in
// may open its own folder as a further bundle.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/value.h"

namespace base {

class Bundle {
public:
    // A picture file chosen among its resolution variants, with the scale that variant is drawn at.
    struct ImagePath {
        std::filesystem::path path;
        double scale = 1;
    };

    // The application's resources folder, found once per process:
    //   1. $VISTALOOM_RESOURCES, when set and not empty (used as given);
    //   2. <executable folder>/../resources, then <executable folder>/resources, then
    //      <executable folder>/../share/vistaloom/resources (where `cmake --install` puts it);
    //   3. a "resources" folder in each folder above the executable, nearest first;
    //   4. the source tree's resources folder the library was built from.
    // Candidates 2 and 3 count only when they hold an Info.json, so an unrelated folder of that name
    // is not taken for ours.
    static const Bundle& main();

    // Gives a program its own main bundle, named before the first use of main(): the folder
    // `environmentVariable` names, when set and not empty; else the folder `folderName` beside the
    // executable when it holds an Info.json; else (with a warning) the application's resources as
    // above. False, with a warning, once main() has been used.
    static bool setMainBundleName(std::string folderName, std::string environmentVariable);

    // A bundle at `dir` (a plug-in's own resources); nullptr when `dir` is not a folder.
    static std::shared_ptr<const Bundle> atPath(const std::filesystem::path& dir);

    // The search order of main(), given its inputs; `environment` is the value of
    // VISTALOOM_RESOURCES (nullptr when unset).
    static std::filesystem::path findResourcesDirectory(const char* environment,
                                                        const std::filesystem::path& executableDir,
                                                        const std::filesystem::path& fallback);

    explicit Bundle(std::filesystem::path dir);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::filesystem::path& bundlePath() const { return dir_; }

    // The file named `name` + "." + `type` (or `name` alone when `type` is empty, or when `name`
    // already ends with "." + `type`), looked for at the top of the bundle, then in its sub-folders
    // (data/, images/, ...), shallower folders first. nullopt when there is no such file. Names are
    // accepted only as one plain file name: a name with "/", a NUL, or that is "." or ".." is refused
    // with a logged warning.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type = {}) const;
    // The whole file; nullopt when it is missing or unreadable.
    std::optional<Value::Data> dataForResource(std::string_view name, std::string_view type = {}) const;
    // The file parsed as JSON; nullopt when missing, and nullopt with a logged warning when malformed.
    std::optional<Value> jsonForResource(std::string_view name, std::string_view type = "json") const;

    // Pictures with resolution variants, in the manner of an asset catalogue: for "name" the files
    // "name@3x", "name@2x" and "name" (png, then jpg; "name" may carry its extension). The variant
    // of the requested scale wins, then higher scales (drawn reduced), then lower ones.
    std::optional<ImagePath> bestImagePath(std::string_view name, double scale) const;
    // The best variant for the screen scale (see setScreenScale).
    std::optional<std::filesystem::path> imagePathForName(std::string_view name) const;

    // The scale picture variants are chosen for when no scale is given; the device profile sets it
    // at start-up. 3 until set.
    static void setScreenScale(double scale);
    static double screenScale();

    // Values of the bundle's Info.json (an empty dictionary when it is missing or malformed).
    const Value& infoDictionary() const { return info_; }
    const Value* infoValue(std::string_view key) const { return info_.find(key); }
    std::string shortVersionString() const;  // "CFBundleShortVersionString"
    std::string buildNumber() const;         // "CFBundleVersion"
    std::string identifier() const;          // "CFBundleIdentifier"
    // The product name shown to users: "CFBundleDisplayName", else "CFBundleName".
    std::string displayName() const;

private:
    const std::filesystem::path* findFile(const std::string& fileName) const;
    std::string infoString(std::string_view key) const;

    std::filesystem::path dir_;
    Value info_;
    // File name -> path of the first file of that name, built on the first look-up. The bundle is
    // read-only while the program runs, so the index is never refreshed.
    mutable std::once_flag indexOnce_;
    mutable std::unordered_map<std::string, std::filesystem::path> index_;
};

}  // namespace base
