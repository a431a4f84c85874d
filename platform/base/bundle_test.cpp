#include "platform/base/bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(VL_TEST_SOURCE_DIR) / "testdata" / "bundle";

std::shared_ptr<const base::Bundle> fixture() {
    auto bundle = base::Bundle::atPath(kFixture);
    EXPECT_NE(bundle, nullptr);
    return bundle;
}

std::string relative(const std::optional<fs::path>& path) {
    return path ? path->lexically_relative(kFixture).generic_string() : std::string("<none>");
}

}  // namespace

TEST(Bundle, FindsResourcesByNameAndTypeAndRefusesHostileNames) {
    auto bundle = fixture();
    struct Case { std::string name; std::string type; const char* expected; bool refused; };
    const Case cases[] = {
        {"Info", "json", "Info.json", false},               // top of the bundle
        {"Sample", "json", "data/Sample.json", false},      // a sub-folder
        {"Sample.json", "json", "data/Sample.json", false}, // the name already carries its type
        {"Sample.json", "", "data/Sample.json", false},
        {"Sample", ".json", "data/Sample.json", false},
        {"photo", "jpg", "images/photo.jpg", false},
        {"Shadow", "json", "Shadow.json", false},           // the top wins over data/Shadow.json
        {"Missing", "json", "<none>", false},
        {"Sample", "png", "<none>", false},
        {"../bundle/Info", "json", "<none>", true},         // exists, but leaves the folder
        {"data/Sample", "json", "<none>", true},            // exists, but is no plain name
        {"..", "", "<none>", true},
        {".", "", "<none>", true},
        {"", "json", "<none>", true},
        {std::string("Info\0.json", 10), "", "<none>", true},
        {"Sample", "json/../../x", "<none>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.type);
        testing::internal::CaptureStderr();
        EXPECT_EQ(relative(bundle->pathForResource(c.name, c.type)), c.expected);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("refused") != std::string::npos, c.refused) << log;
    }
    // A hostile name reaches the log escaped: one line, and no terminal control.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bundle->pathForResource("x\nvistaloom: error: forged/\x1b[2J", "json"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("\"x\\nvistaloom: error: forged/\\e[2J.json\""), std::string::npos) << log;
}

TEST(Bundle, ReadsDataAndJSONAndWarnsOnMalformedJSON) {
    auto bundle = fixture();

    auto data = bundle->dataForResource("photo", "jpg");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), fs::file_size(kFixture / "images" / "photo.jpg"));
    EXPECT_EQ((*data)[0], 0xFF);
    EXPECT_EQ((*data)[1], 0xD8);
    EXPECT_FALSE(bundle->dataForResource("nothing", "jpg"));

    auto json = bundle->jsonForResource("Sample");
    ASSERT_TRUE(json);
    const base::Value* icons = json->find("icons");
    ASSERT_TRUE(icons && icons->isArray());
    EXPECT_EQ((*icons->array())[0].find("deviceWidth")->integerValue(), 390);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(bundle->jsonForResource("Broken"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Broken.json"), std::string::npos) << log;

    EXPECT_FALSE(bundle->jsonForResource("Missing"));
}

TEST(Bundle, ChoosesImageVariantsByScale) {
    auto bundle = fixture();
    struct Case { const char* name; double scale; const char* expected; double expectedScale; };
    const Case cases[] = {
        {"name", 3, "images/name@3x.png", 3},
        {"name", 2, "images/name@2x.png", 2},
        {"name", 1, "images/name.png", 1},
        {"name", 2.5, "images/name@3x.png", 3},   // a fractional scale takes the next sharper variant
        {"name", 8, "images/name@3x.png", 3},
        {"name.png", 2, "images/name@2x.png", 2},
        {"name@2x", 3, "images/name@2x.png", 2},  // a variant named outright
        {"retina", 1, "images/retina@2x.png", 2}, // no 1x: the sharper variant
        {"retina", 3, "images/retina@2x.png", 2}, // no 3x: the next lower one
        {"photo", 3, "images/photo.jpg", 1},      // JPEG when there is no PNG
        {"photo.png", 1, "<none>", 0},
        {"missing", 2, "<none>", 0},
        {"../images/name", 2, "<none>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(c.scale));
        auto best = bundle->bestImagePath(c.name, c.scale);
        EXPECT_EQ(relative(best ? std::optional(best->path) : std::nullopt), c.expected);
        if (best) {
            EXPECT_EQ(best->scale, c.expectedScale);
        }
    }

    // Without a scale, the screen scale decides.
    base::Bundle::setScreenScale(2);
    EXPECT_EQ(relative(bundle->imagePathForName("name")), "images/name@2x.png");
    EXPECT_EQ(bundle->bestImagePath("name", std::nan(""))->scale, 2);
    base::Bundle::setScreenScale(3);
    EXPECT_EQ(relative(bundle->imagePathForName("name")), "images/name@3x.png");
}

TEST(Bundle, InfoValues) {
    auto bundle = fixture();
    EXPECT_EQ(bundle->identifier(), "app.vistaloom.photo-edit");
    EXPECT_EQ(bundle->buildNumber(), "7");
    EXPECT_EQ(bundle->displayName(), "Fixture Bundle");
    EXPECT_EQ(bundle->infoValue("NoSuchKey"), nullptr);

    const base::Bundle& main = base::Bundle::main();
    EXPECT_EQ(main.shortVersionString(), "3.1.0");
    EXPECT_EQ(main.buildNumber(), "1");
    EXPECT_EQ(main.identifier(), "app.vistaloom");
    EXPECT_EQ(main.displayName(), "Vistaloom");
    EXPECT_TRUE(main.pathForResource("zh-Hans", "json"));

    EXPECT_EQ(base::Bundle::atPath(kFixture / "no-such-folder"), nullptr);
    EXPECT_EQ(base::Bundle::atPath(kFixture / "Info.json"), nullptr);
    // A folder without Info.json is a bundle with empty info values.
    auto images = base::Bundle::atPath(kFixture / "images");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->shortVersionString(), "");
    EXPECT_TRUE(images->pathForResource("name", "png"));
}

TEST(Bundle, FindsTheResourcesFolderFromTheExecutable) {
    const fs::path root = fs::temp_directory_path() / ("vl-bundle-test-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path exeDir = root / "src" / "build" / "app";
    fs::create_directories(exeDir);
    auto makeBundle = [](const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "Info.json") << "{}";
    };
    const fs::path fallback = root / "fallback";

    // Nothing anywhere: the compiled-in fallback.
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, exeDir, fallback), fallback);
    // A "resources" folder without Info.json is not ours.
    fs::create_directories(exeDir / "resources");
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, exeDir, fallback), fallback);
    // Walking up finds the source tree's folder.
    makeBundle(root / "src" / "resources");
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, exeDir, fallback), root / "src" / "resources");
    // Beside the executable beats walking up; ../resources beats resources.
    makeBundle(exeDir / "resources");
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, exeDir, fallback), exeDir / "resources");
    makeBundle(root / "src" / "build" / "resources");
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, exeDir, fallback), root / "src" / "build" / "resources");
    // The environment overrides all of them; an empty value does not count.
    EXPECT_EQ(base::Bundle::findResourcesDirectory("/opt/elsewhere", exeDir, fallback), fs::path("/opt/elsewhere"));
    EXPECT_EQ(base::Bundle::findResourcesDirectory("", exeDir, fallback), root / "src" / "build" / "resources");
    // An installed program: PREFIX/bin/vistaloom and PREFIX/share/vistaloom/resources.
    const fs::path prefix = root / "prefix";
    fs::create_directories(prefix / "bin");
    makeBundle(prefix / "share" / "vistaloom" / "resources");
    EXPECT_EQ(base::Bundle::findResourcesDirectory(nullptr, prefix / "bin", fallback),
              prefix / "share" / "vistaloom" / "resources");

    fs::remove_all(root);
}
