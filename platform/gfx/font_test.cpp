#include "platform/gfx/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(Font, NamedFontsMapToTheirFacesAndKeepTheirNames) {
    struct Case {
        const char* name;
        const char* family;
        int faceWeight;
        bool italic;
    };
    // TeX Gyre faces are regular, bold, italic and bold italic: medium falls back to regular,
    // semibold to bold.
    const Case cases[] = {
        {"HelveticaNeue", "TeX Gyre Heros", 400, false},
        {"HelveticaNeue-Regular", "TeX Gyre Heros", 400, false},
        {"HelveticaNeue-Medium", "TeX Gyre Heros", 400, false},
        {"HelveticaNeue-Semibold", "TeX Gyre Heros", 700, false},
        {"HelveticaNeue-Bold", "TeX Gyre Heros", 700, false},
        {"HelveticaNeue-Italic", "TeX Gyre Heros", 400, true},
        {"HelveticaNeue-Light", "TeX Gyre Heros", 400, false},
        {"Helvetica Neue", "TeX Gyre Heros", 400, false},
        {"Helvetica", "TeX Gyre Heros", 400, false},
        {"AvenirNext-Regular", "Inter", 400, false},
        {"AvenirNext-Medium", "Inter", 500, false},
        {"AvenirNext-DemiBold", "Inter", 600, false},
        {"AvenirNext-Bold", "Inter", 700, false},
        {"PingFang SC", "Noto Sans CJK SC", 400, false},
        {"PingFangSC-Semibold", "Noto Sans CJK SC", 700, false},
        {"Courier", "TeX Gyre Cursor", 400, false},
        {"Times-Roman", "TeX Gyre Termes", 400, false},
        {"Georgia", "TeX Gyre Pagella", 400, false},
        {"TeXGyreHeros-Bold", "TeX Gyre Heros", 700, false},
        {"Inter-SemiBold", "Inter", 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = gfx::Font::named(c.name, 18);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->fontName(), c.name);
        EXPECT_DOUBLE_EQ(f->pointSize(), 18);
        EXPECT_FALSE(f->isSystemFont());
        gfx::FontFace face = f->face();
        EXPECT_EQ(face.family, c.family);
        EXPECT_EQ(face.weight, c.faceWeight);
        EXPECT_EQ(face.italic, c.italic);
        EXPECT_FALSE(face.file.empty());
        EXPECT_TRUE(std::filesystem::exists(face.file)) << face.file;
    }
    EXPECT_EQ(gfx::Font::named("HelveticaNeue-Bold", 18)->familyName(), "Helvetica Neue");
}

TEST(Font, AbsentNamesGiveNothing) {
    EXPECT_FALSE(gfx::Font::named("NoSuchFont", 18).has_value());
    EXPECT_FALSE(gfx::Font::exists("NoSuchFont"));
    EXPECT_FALSE(gfx::Font::exists(""));
    EXPECT_FALSE(gfx::Font::exists("helveticaneue-bold"));   // names match exactly
    EXPECT_FALSE(gfx::Font::exists("?|\xC2\xAE\xCF\x80???\xC2\xB6"));
    EXPECT_TRUE(gfx::Font::exists("HelveticaNeue-Bold"));
}

TEST(Font, InstalledFontsExistByFamilyAndStyleName) {
    EXPECT_TRUE(gfx::Font::exists("DejaVu Sans"));
    auto bold = gfx::Font::named("DejaVuSans-Bold", 12);
    ASSERT_TRUE(bold.has_value());
    EXPECT_EQ(bold->face().family, "DejaVu Sans");
    EXPECT_EQ(bold->weight(), gfx::FontWeight::Bold);
    EXPECT_TRUE(contains(gfx::Font::fontNamesForFamily("DejaVu Sans"), "DejaVuSans-Bold"));
}

// A fresh machine has only what scripts/setup installs: every font package the map relies on is on
// its list, and so is the family the tests above name from the system's own fonts.
TEST(Font, EveryFontPackageTheMapAndTestsNameIsInstalledBySetup) {
    std::ifstream setupFile(std::filesystem::path(VL_SOURCE_ROOT) / "scripts" / "setup");
    ASSERT_TRUE(setupFile) << "scripts/setup not found";
    std::stringstream setupText;
    setupText << setupFile.rdbuf();
    std::set<std::string> listed;
    {
        std::string text = setupText.str();
        auto begin = text.find("PACKAGES=(");
        auto end = text.find("\n)", begin);
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        std::istringstream lines(text.substr(begin, end - begin));
        std::string line;
        while (std::getline(lines, line)) {
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string w;
            while (words >> w) listed.insert(w);
        }
    }
    std::ifstream mapFile(std::filesystem::path(VL_SOURCE_ROOT) / "resources" / "fonts" / "font-map.json");
    ASSERT_TRUE(mapFile);
    std::stringstream mapText;
    mapText << mapFile.rdbuf();
    std::string map = mapText.str();
    std::regex packageField("\"package\"\\s*:\\s*\"([^\"]+)\"");
    std::set<std::string> named = {"fonts-dejavu-core"};
    for (auto it = std::sregex_iterator(map.begin(), map.end(), packageField); it != std::sregex_iterator(); ++it) {
        named.insert((*it)[1].str());
    }
    EXPECT_GE(named.size(), 5u);
    for (const auto& p : named) EXPECT_TRUE(listed.count(p)) << p << " is not installed by scripts/setup";
}

TEST(Font, SystemFontByWeightAndItalic) {
    struct Case {
        gfx::FontWeight weight;
        bool italic;
        const char* name;
    };
    const Case cases[] = {
        {gfx::FontWeight::Regular, false, "Inter-Regular"},  {gfx::FontWeight::Medium, false, "Inter-Medium"},
        {gfx::FontWeight::Semibold, false, "Inter-SemiBold"}, {gfx::FontWeight::Bold, false, "Inter-Bold"},
        {gfx::FontWeight::Regular, true, "Inter-Italic"},    {gfx::FontWeight::Bold, true, "Inter-BoldItalic"},
    };
    for (const auto& c : cases) {
        gfx::Font f = gfx::Font::systemFont(20, c.weight, c.italic);
        EXPECT_TRUE(f.isSystemFont());
        EXPECT_EQ(f.fontName(), c.name);
        EXPECT_EQ(f.face().family, "Inter");
        EXPECT_EQ(f.face().italic, c.italic);
        EXPECT_EQ(f.familyName(), "Inter");
    }
    // "The system font's name contains the family" holds for the system family only.
    EXPECT_EQ(gfx::Font::systemFontName(), "Inter-Regular");
    EXPECT_NE(gfx::Font::systemFontName().find("Inter"), std::string::npos);
    EXPECT_EQ(gfx::Font::systemFontName().find("HelveticaNeue"), std::string::npos);
    EXPECT_EQ(gfx::Font().pointSize(), 17);
}

TEST(Font, FamilyListsAreSortedAndIncludeMappedFamilies) {
    auto families = gfx::Font::familyNames();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* f : {"Helvetica Neue", "Avenir Next", "PingFang SC", "TeX Gyre Heros", "Inter", "DejaVu Sans"}) {
        EXPECT_TRUE(contains(families, f)) << f;
    }
    auto neue = gfx::Font::fontNamesForFamily("Helvetica Neue");
    for (const char* n : {"HelveticaNeue", "HelveticaNeue-Bold", "HelveticaNeue-Medium", "HelveticaNeue-Italic"}) {
        EXPECT_TRUE(contains(neue, n)) << n;
        EXPECT_TRUE(gfx::Font::exists(n)) << n;
    }
    EXPECT_TRUE(gfx::Font::fontNamesForFamily("No Such Family").empty());
}

TEST(Font, MetricsArePinnedForTheMappedFaces) {
    // TeX Gyre Heros at 40 pt: ascender 1148/1000, descender 284/1000 of the size (to Qt's 1/64 px).
    auto heros = gfx::Font::named("HelveticaNeue", 40);
    ASSERT_TRUE(heros);
    EXPECT_NEAR(heros->ascender(), 45.92, 0.05);
    EXPECT_NEAR(heros->descender(), -11.36, 0.05);
    EXPECT_NEAR(heros->lineHeight(), heros->ascender() - heros->descender() + heros->leading(), 1e-9);
    EXPECT_GT(heros->capHeight(), 20);
    EXPECT_LT(heros->xHeight(), heros->capHeight());
    gfx::Font inter = gfx::Font::systemFont(40);
    EXPECT_NEAR(inter.ascender(), 38.75, 0.05);
    EXPECT_NEAR(inter.descender(), -9.66, 0.05);
    // Metrics scale with the size.
    EXPECT_NEAR(heros->withSize(80).ascender(), 2 * heros->ascender(), 0.1);
}

TEST(Font, ABrokenMapIsRefusedAndTheTableKept) {
    auto dir = std::filesystem::temp_directory_path() / "vl-font-map-test";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {{"truncated.json", "{\"system\": \"Inter\", \"families\": {"},
                          {"not-object.json", "[1, 2, 3]"},
                          {"no-system.json", "{\"families\": {}}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / c.name;
        std::ofstream(path) << c.content;
        std::string error;
        EXPECT_FALSE(gfx::Font::loadFontMap(path.string(), &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(gfx::Font::loadFontMap((dir / "missing.json").string(), &error));
    EXPECT_TRUE(gfx::Font::exists("HelveticaNeue-Bold"));
    EXPECT_EQ(gfx::Font::systemFontName(), "Inter-Regular");
    std::filesystem::remove_all(dir);
}

}  // namespace
