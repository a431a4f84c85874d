/*
 * Finds the program's resources folder and looks up files, JSON and pictures in it by bare name.
 * Bundle::main settles its folder once: the name given by setMainBundleName goes first, then the
 * environment, folders near the executable and the built-in default. Lookups refuse names that are
 * not plain and then ask findFile, which walks the folder on first use and answers from that index
 * afterwards, so files added later are not found. A failed lookup gives nullopt, with a warning
 * where a name is refused or a file cannot be read.
 */
#include "platform/base/bundle.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>

#include "platform/base/log.h"

#ifndef VL_DEFAULT_RESOURCES_DIR
#define VL_DEFAULT_RESOURCES_DIR ""
#endif

namespace fs = std::filesystem;

namespace base {

namespace {

// Folders deeper than this below the bundle's top are not searched.
constexpr int kMaxSearchDepth = 6;

// Shared by all bundles and atomic, so it can be set and read on different threads without a lock.
std::atomic<double> gScreenScale{3.0};

void warn(const std::string& message) { log::warning(message); }

// One file or folder name: not empty, not "." or "..", and without a separator or NUL, so that it
// cannot leave the folder it is looked up in.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// An empty file gives an empty string, not nullopt. Binary mode leaves the bytes as they are,
// which dataForResource needs.
std::optional<std::string> readWholeFile(const fs::path& path, bool warnOnFailure) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (warnOnFailure) warn("cannot open " + path.string());
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (warnOnFailure) warn("cannot read " + path.string());
        return std::nullopt;
    }
    return text;
}

std::optional<Value> parseJSONFile(const fs::path& path) {
    auto text = readWholeFile(path, true);
    if (!text) return std::nullopt;
    std::string error;
    auto value = Value::fromJSON(*text, &error);
    // Only bad JSON is reported here; readWholeFile has already warned about a file it could not
    // read.
    if (!value) warn("malformed JSON in " + path.string() + ": " + error);
    return value;
}

// Info.json is what marks a folder as a bundle in the searches below. The error_code form makes a
// failed check read as false instead of throwing.
bool hasInfo(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "Info.json", ec);
}

fs::path executableDirectory() {
    std::error_code ec;
    // On Linux this link leads to the running program. Where it cannot be read, the current folder
    // stands in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path(ec);
    return exe.parent_path();
}

}  // namespace

fs::path Bundle::findResourcesDirectory(const char* environment, const fs::path& executableDir,
                                        const fs::path& fallback) {
    // Taken without looking for Info.json, so a set variable always beats the search. An empty one
    // counts as not set.
    if (environment && *environment) return fs::path(environment);
    if (!executableDir.empty()) {
        // For a program in /opt/app/bin these are /opt/app/resources, /opt/app/bin/resources and
        // /opt/app/share/vistaloom/resources; the first with an Info.json wins.
        for (const fs::path& candidate : {executableDir.parent_path() / "resources", executableDir / "resources",
                                          executableDir.parent_path() / "share" / "vistaloom" / "resources"}) {
            if (hasInfo(candidate)) return candidate.lexically_normal();
        }
        fs::path dir = executableDir;
        // Climbs towards the root: from /a/b it tries /a/b/resources, /a/resources and /resources.
        // The root is its own parent and a relative path ends in an empty one, and either ends the
        // loop.
        while (true) {
            if (hasInfo(dir / "resources")) return (dir / "resources").lexically_normal();
            fs::path parent = dir.parent_path();
            if (parent == dir || parent.empty()) break;
            dir = parent;
        }
    }
    return fallback;
}

namespace {

// The mutex guards the other fields. Once `used` is true the names are final, because Bundle::main
// keeps its folder for the life of the program.
struct MainBundleName {
    std::mutex mutex;
    bool used = false;
    std::string folderName, environmentVariable;
};

MainBundleName& mainBundleName() {
    // Made on first use, so setMainBundleName also works when called while other globals are still
    // being built.
    static MainBundleName name;
    return name;
}

// The program's own bundle as named by setMainBundleName, or empty.
fs::path namedMainBundleDirectory() {
    MainBundleName& name = mainBundleName();
    std::lock_guard lock(name.mutex);
    // Set before the early return: asking for the main bundle without a name also rules out naming
    // it later.
    name.used = true;
    if (name.folderName.empty() && name.environmentVariable.empty()) return {};
    if (!name.environmentVariable.empty()) {
        const char* value = std::getenv(name.environmentVariable.c_str());
        if (value && *value) return fs::path(value);
    }
    const fs::path beside = executableDirectory() / name.folderName;
    if (!name.folderName.empty() && hasInfo(beside)) return beside.lexically_normal();
    warn("no " + name.folderName + " beside the program and " + name.environmentVariable +
         " is not set: using the application's resources");
    return {};
}

}  // namespace

// Must be called before the first Bundle::main(). After that it returns false and changes nothing.
bool Bundle::setMainBundleName(std::string folderName, std::string environmentVariable) {
    MainBundleName& name = mainBundleName();
    std::lock_guard lock(name.mutex);
    if (name.used) {
        warn("the main bundle is in use already; " + folderName + " is not taken");
        return false;
    }
    name.folderName = std::move(folderName);
    name.environmentVariable = std::move(environmentVariable);
    return true;
}

const Bundle& Bundle::main() {
    // The initialiser runs once, even with several threads asking. A missing folder only warns:
    // the bundle is still made, and its lookups find nothing.
    static const Bundle bundle([] {
        fs::path dir = namedMainBundleDirectory();
        if (dir.empty())
            dir = findResourcesDirectory(std::getenv("VISTALOOM_RESOURCES"), executableDirectory(),
                                         fs::path(VL_DEFAULT_RESOURCES_DIR));
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) warn("no resources folder found (tried \"" + dir.string() + "\")");
        else if (!hasInfo(dir)) warn("the resources folder " + dir.string() + " has no Info.json");
        return dir;
    }());
    return bundle;
}

std::shared_ptr<const Bundle> Bundle::atPath(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return nullptr;
    return std::make_shared<const Bundle>(dir);
}

// info_ starts as an empty dictionary and is replaced only by another dictionary, so infoString
// can search it whatever Info.json holds.
Bundle::Bundle(fs::path dir) : dir_(std::move(dir)), info_(Value::Dictionary{}) {
    if (hasInfo(dir_)) {
        auto info = parseJSONFile(dir_ / "Info.json");
        if (info && info->isDictionary()) info_ = std::move(*info);
        else if (info) warn(dir_.string() + "/Info.json is not a dictionary");
    }
}

void Bundle::setScreenScale(double scale) {
    // Zero, negative, infinite and NaN scales are ignored and the earlier one stays.
    if (std::isfinite(scale) && scale > 0) gScreenScale.store(scale);
}

double Bundle::screenScale() { return gScreenScale.load(); }

// The pointer leads into index_, which is filled once, so it holds as long as the bundle does.
// call_once lets several threads make the first lookup together.
const fs::path* Bundle::findFile(const std::string& fileName) const {
    std::call_once(indexOnce_, [this] {
        // Every regular file below the bundle, shallower first and in name order within a depth,
        // so the first file of a name is the one nearest the top.
        std::vector<std::tuple<int, std::string, fs::path>> files;
        std::error_code ec;
        fs::recursive_directory_iterator it(dir_, fs::directory_options::skip_permission_denied, ec), end;
        while (!ec && it != end) {
            const auto& entry = *it;
            std::error_code typeError;
            if (entry.is_directory(typeError)) {
                // Entries directly in the bundle have depth 0, so a folder at depth 5 is not
                // entered and the deepest files found lie five folders down.
                if (it.depth() + 1 >= kMaxSearchDepth) it.disable_recursion_pending();
            } else if (entry.is_regular_file(typeError)) {
                files.emplace_back(it.depth(), entry.path().lexically_relative(dir_).generic_string(), entry.path());
            }
            // An error here ends the walk at the loop condition; the files found so far are still
            // indexed.
            it.increment(ec);
        }
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return std::tie(std::get<0>(a), std::get<1>(a)) <
                                                            std::tie(std::get<0>(b), std::get<1>(b)); });
        // emplace leaves an entry that is already there, so of a.png and sub/a.png the first is
        // kept.
        for (auto& [depth, relative, path] : files) index_.emplace(path.filename().string(), std::move(path));
    });
    auto it = index_.find(fileName);
    return it == index_.end() ? nullptr : &it->second;
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    std::string fileName(name);
    if (!type.empty()) fileName += "." + std::string(type);
    // The name is checked by itself as well, since a type can hide a bad one: an empty name with
    // "json" would become the plain name ".json".
    if (!isPlainName(name) || !isPlainName(fileName)) {
        warn("refused resource name \"" + fileName.substr(0, fileName.find('\0')) + "\" (not a plain file name)");
        return std::nullopt;
    }
    if (auto path = findFile(fileName)) return *path;
    // The name may already carry its extension ("DeviceData.json" of type "json").
    if (!type.empty() && endsWith(name, "." + std::string(type))) {
        if (auto path = findFile(std::string(name))) return *path;
    }
    return std::nullopt;
}

std::optional<Value::Data> Bundle::dataForResource(std::string_view name, std::string_view type) const {
    auto path = pathForResource(name, type);
    if (!path) return std::nullopt;
    auto text = readWholeFile(*path, true);
    if (!text) return std::nullopt;
    return Value::Data(text->begin(), text->end());
}

std::optional<Value> Bundle::jsonForResource(std::string_view name, std::string_view type) const {
    auto path = pathForResource(name, type);
    if (!path) return std::nullopt;
    return parseJSONFile(*path);
}

std::optional<Bundle::ImagePath> Bundle::bestImagePath(std::string_view name, double scale) const {
    if (!isPlainName(name)) {
        warn("refused image name \"" + std::string(name.substr(0, name.find('\0'))) + "\" (not a plain file name)");
        return std::nullopt;
    }
    std::string base(name);
    // png is preferred to jpg when the name has no extension. With one, only that is tried, so
    // "a.jpeg" does not find a.jpg.
    std::vector<std::string> extensions{"png", "jpg"};
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        if (endsWith(base, ext)) {
            extensions = {std::string(ext + 1)};
            base.resize(base.size() - std::string_view(ext).size());
            break;
        }
    }
    // A name that names its variant ("icon@2x") is taken as it is.
    for (int s = 1; s <= 3; ++s) {
        std::string suffix = "@" + std::to_string(s) + "x";
        // The size check keeps a name that is nothing but "@2x" from counting as a variant of an
        // empty name.
        if (endsWith(base, suffix) && base.size() > suffix.size()) {
            for (const auto& ext : extensions) {
                if (auto path = findFile(base + "." + ext)) return ImagePath{*path, double(s)};
            }
            return std::nullopt;
        }
    }

    if (!std::isfinite(scale) || scale <= 0) scale = screenScale();
    // Rounds up and keeps to the variants that exist: 2.5 gives 3, 0.5 gives 1 and 4 gives 3.
    const int wanted = std::clamp(int(std::ceil(scale)), 1, 3);
    // The wanted scale, then larger ones, then smaller ones from the top down: 2 gives 2, 3, 1. A
    // larger picture loses less when scaled than a smaller one.
    std::vector<int> order{wanted};
    for (int s = wanted + 1; s <= 3; ++s) order.push_back(s);
    for (int s = wanted - 1; s >= 1; --s) order.push_back(s);

    for (int s : order) {
        std::vector<std::string> stems;
        if (s == 1) stems = {base, base + "@1x"};
        else stems = {base + "@" + std::to_string(s) + "x"};
        for (const auto& stem : stems) {
            for (const auto& ext : extensions) {
                if (auto path = findFile(stem + "." + ext)) return ImagePath{*path, double(s)};
            }
        }
    }
    return std::nullopt;
}

std::optional<fs::path> Bundle::imagePathForName(std::string_view name) const {
    auto best = bestImagePath(name, screenScale());
    if (!best) return std::nullopt;
    return best->path;
}

std::string Bundle::infoString(std::string_view key) const {
    const Value* v = info_.find(key);
    return v ? v->stringValue() : std::string();
}

std::string Bundle::shortVersionString() const { return infoString("CFBundleShortVersionString"); }
std::string Bundle::buildNumber() const { return infoString("CFBundleVersion"); }
std::string Bundle::identifier() const { return infoString("CFBundleIdentifier"); }

std::string Bundle::displayName() const {
    std::string name = infoString("CFBundleDisplayName");
    // An empty display name counts like a missing one; without either name the result is empty.
    return name.empty() ? infoString("CFBundleName") : name;
}

}  // namespace base
