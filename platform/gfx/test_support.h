#pragma once
// Helpers the graphics tests share: running other people's tools (exiftool, ImageMagick) on the
// files the tests write, and a temporary folder that is removed afterwards.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace gfx::test {

// The standard output of a shell command (its errors dropped), without trailing newlines.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A new folder under /tmp, removed with everything in it when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char t[] = "/tmp/vl-gfx-test-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace gfx::test
