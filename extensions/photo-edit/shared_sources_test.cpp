// The plug-in carries none of the application's screens: everything its sources include, however
// deep, stays out of app/, editor/, canvas/ and templates/ and names no window manager or base
// screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(SharedSources, IncludeNothingOfTheApplicationsScreens) {
    const fs::path root = VL_SOURCE_ROOT;
    std::vector<std::string> pending{"toolkit/device_manager.cpp"};
    for (const auto& entry : fs::directory_iterator(root / "extensions/photo-edit")) {
        const std::string name = entry.path().filename().string();
        if ((name.ends_with(".cpp") || name.ends_with(".h")) && !name.ends_with("_test.cpp"))
            pending.push_back("extensions/photo-edit/" + name);
    }
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::set<std::string> seen;
    std::vector<std::string> offending;
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        if (!seen.insert(file).second) continue;
        for (const char* folder : {"app/", "editor/", "canvas/", "templates/"})
            if (file.rfind(folder, 0) == 0) offending.push_back(file);
        std::ifstream in(root / file);
        std::string line;
        while (std::getline(in, line)) {
            const std::string code = line.substr(0, line.find("//"));  // comments may name anything
            if (code.find("WindowManager") != std::string::npos || code.find("BaseViewController") != std::string::npos)
                offending.push_back(file + ": " + line);
            std::smatch m;
            if (std::regex_search(line, m, include) && fs::exists(root / m[1].str())) pending.push_back(m[1].str());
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
