// include_direction ROOT: reads the `#include "..."` lines of every source below ROOT and fails
// when a folder includes one above it in the layer order, or a sibling of the same rank.
//
// The order, bottom up:
//   platform/base < platform/gfx < platform/ui < platform/{photos,filters,vision,geo}
//   < platform/media (its video frames use the photo library's FFmpeg reader)
//   < platform/services < platform/host
//   < app/shell (the shell's base screens and window manager) < controls < toolkit < picker
//   < panels < canvas < editor < templates/* (each group on its own) < grid < marks < capture
//   < wallpapers < widgets < app, extensions/* (start-up, the home screen, the router, the plug-ins)
//
// A file may include its own folder (sub-folders such as testing/ belong to it) and any lower one;
// a file directly in templates/ may include the groups below it;
// tests follow the same rule, so they include fixtures of their own folder and lower. Files
// outside these folders (bench/, tools/, the build folders) are not read. Prints one line per
// offending include ("path:line: folder includes header (folder)") and exits 1 when there is any.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char* folder;  // relative to the root; a trailing "/*" makes each sub-folder a layer of its own
    int rank;
};

// Peers share a rank: they may include lower ranks but not each other.
constexpr Layer kLayers[] = {
    {"platform/base", 0},    {"platform/gfx", 1},     {"platform/ui", 2},       {"platform/photos", 3},
    {"platform/media", 4},   {"platform/filters", 3}, {"platform/vision", 3},   {"platform/geo", 3},
    {"platform/services", 5}, {"platform/host", 6},   {"app/shell", 7},         {"controls", 8},
    {"toolkit", 9},          {"picker", 10},           {"panels", 11},           {"canvas", 12},
    {"editor", 13},          {"templates/*", 14},     {"grid", 15},             {"marks", 16},
    {"capture", 17},         {"wallpapers", 18},      {"widgets", 19},          {"app", 20},
    {"extensions/*", 20},
};

struct Unit {
    std::string folder;  // the layer's folder ("templates/collage-a" for a template group)
    int rank;
};

bool under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The layer a root-relative path belongs to: the longest folder that contains it.
std::optional<Unit> unitOf(const std::string& path) {
    std::optional<Unit> best;
    std::size_t bestLength = 0;
    for (const Layer& layer : kLayers) {
        std::string folder = layer.folder;
        const bool perChild = folder.ends_with("/*");
        if (perChild) folder.resize(folder.size() - 2);
        if (!under(path, folder)) continue;
        std::string unit = folder;
        if (perChild) {
            const std::string rest = path.substr(folder.size() + 1);
            const auto slash = rest.find('/');
            // A file directly in templates/ (its CMake glue) belongs to no group: treat as the folder.
            if (slash != std::string::npos) unit += "/" + rest.substr(0, slash);
        }
        if (folder.size() > bestLength) {
            bestLength = folder.size();
            best = Unit{unit, layer.rank};
        }
    }
    return best;
}

// The quoted name of an `#include "..."` line, or nothing for any other line.
std::optional<std::string> quotedInclude(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return std::nullopt;
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string::npos || close == i + 1) return std::nullopt;
    return line.substr(i + 1, close - i - 1);
}

struct Offence {
    std::string file;
    int line;
    std::string text;
};

bool isSource(const fs::path& p) {
    static const char* kExts[] = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
    const std::string ext = p.extension().string();
    return std::any_of(std::begin(kExts), std::end(kExts), [&](const char* e) { return ext == e; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: include_direction ROOT\n";
        return 2;
    }
    const fs::path root = fs::weakly_canonical(argv[1]);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cerr << "include_direction: " << root.string() << " is not a folder\n";
        return 2;
    }
    std::vector<Offence> offences;
    std::size_t files = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory() && (name.starts_with(".") || name.starts_with("build"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(path)) continue;
        const std::string rel = path.lexically_relative(root).generic_string();
        const auto me = unitOf(rel);
        if (!me) continue;
        ++files;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const auto quoted = quotedInclude(line);
            if (!quoted) continue;
            std::string header = *quoted;
            // A path relative to the including file's folder, where the root-relative one names nothing.
            if (!fs::exists(root / header) && fs::exists(path.parent_path() / header))
                header = (path.parent_path() / header).lexically_normal().lexically_relative(root).generic_string();
            const auto target = unitOf(header);
            if (!target || target->folder == me->folder || target->rank < me->rank) continue;
            // A file directly in templates/ (its glue) may reach the groups below it.
            if (under(target->folder, me->folder)) continue;
            const char* how = target->rank > me->rank ? "includes" : "includes its sibling";
            offences.push_back({rel, number, me->folder + " " + how + " " + header + " (" + target->folder + ")"});
        }
    }
    if (ec) {
        std::cerr << "include_direction: cannot read " << root.string() << ": " << ec.message() << "\n";
        return 2;
    }
    std::sort(offences.begin(), offences.end(), [](const Offence& a, const Offence& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const Offence& o : offences) std::cout << o.file << ":" << o.line << ": " << o.text << "\n";
    if (files == 0) {
        std::cout << "include_direction: no sources below " << root.string() << "\n";
        return 1;
    }
    std::cout << files << " files read, " << offences.size() << " include(s) pointing upward or sideways\n";
    return offences.empty() ? 0 : 1;
}
