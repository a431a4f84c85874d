#include "platform/base/user_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/paths.h"

namespace base::paths {

namespace fs = std::filesystem;

namespace {

// The value of a line, without the quotes around it and with its escapes undone.
std::string unquoted(std::string v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out.push_back(v[i]);
    }
    return out;
}

}  // namespace

fs::path userDirectory(std::string_view key) {
    const fs::path home = homeDirectory();
    fs::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) config = xdg;
    else config = home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    const std::string prefix = "XDG_" + std::string(key) + "_DIR=";
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, prefix.size(), prefix) != 0) continue;
        const std::string value = unquoted(line.substr(start + prefix.size()));
        fs::path p;
        if (value.rfind("$HOME", 0) == 0) {
            const std::string rest = value.substr(5);
            if (!rest.empty() && rest[0] != '/') return {};
            p = home.string() + rest;
        } else {
            p = value;
        }
        p = p.lexically_normal();
        if (!p.is_absolute()) return {};
        if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
        return p;
    }
    return {};
}

}  // namespace base::paths
