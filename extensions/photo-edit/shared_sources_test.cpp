// The plug-in carries none of the application's screens: everything its sources and the shared
// list in its CMakeLists.txt include, however deep, stays out of app/ (but for the controls' colour
// table), editor/, canvas/ and templates/ and names no window manager or base screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(SharedSources, IncludeNothingOfTheApplicationsScreens) {
    const fs::path root = VL_SOURCE_ROOT;
    std::vector<std::string> pending;
    {
        // The shared list: every "${CMAKE_SOURCE_DIR}/..." entry of VL_PHOTO_EDIT_SHARED_SOURCES.
        std::ifstream cmake(root / "extensions/photo-edit/CMakeLists.txt");
        std::string line;
        bool inList = false;
        while (std::getline(cmake, line)) {
            if (line.find("set(VL_PHOTO_EDIT_SHARED_SOURCES") != std::string::npos) inList = true;
            if (!inList) continue;
            const std::string prefix = "${CMAKE_SOURCE_DIR}/";
            if (const auto at = line.find(prefix); at != std::string::npos) {
                std::string name = line.substr(at + prefix.size());
                name = name.substr(0, name.find_first_of(") \t"));
                pending.push_back(name);
            }
            if (line.find(')') != std::string::npos) inList = false;
        }
    }
    EXPECT_GE(pending.size(), 10u);
    EXPECT_NE(std::find(pending.begin(), pending.end(), "toolkit/device_picker.cpp"), pending.end());
    for (const auto& entry : fs::directory_iterator(root / "extensions/photo-edit")) {
        const std::string name = entry.path().filename().string();
        if ((name.ends_with(".cpp") || name.ends_with(".h")) && !name.ends_with("_test.cpp"))
            pending.push_back("extensions/photo-edit/" + name);
    }
    // The quoted name of an #include line, or "".
    auto included = [](const std::string& line) -> std::string {
        const auto hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') return {};
        const auto word = line.find("include", hash);
        const auto open = line.find('"', word == std::string::npos ? line.size() : word);
        if (open == std::string::npos) return {};
        const auto close = line.find('"', open + 1);
        return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
    };
    std::set<std::string> seen;
    std::vector<std::string> offending;
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        if (!seen.insert(file).second) continue;
        const bool colourTable = file == "app/shell/control_colors.h" || file == "app/shell/control_colors.cpp";
        for (const char* folder : {"app/", "editor/", "canvas/", "templates/"})
            if (file.rfind(folder, 0) == 0 && !colourTable) offending.push_back(file);
        std::ifstream in(root / file);
        std::string line;
        while (std::getline(in, line)) {
            const std::string code = line.substr(0, line.find("//"));  // comments may name anything
            if (code.find("WindowManager") != std::string::npos || code.find("BaseViewController") != std::string::npos)
                offending.push_back(file + ": " + line);
            const std::string name = included(line);
            if (!name.empty() && fs::exists(root / name)) pending.push_back(name);
        }
    }
    EXPECT_TRUE(offending.empty()) << [&] {
        std::string all;
        for (const auto& o : offending) all += o + "\n";
        return all;
    }();
    EXPECT_GT(seen.size(), 10u);  // the walk reached the platform headers
}

}  // namespace
