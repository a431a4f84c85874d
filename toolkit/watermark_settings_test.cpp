/*
 * Exercises the saving and loading of a watermark node's settings against a real temporary folder.
 * The fixture points the process-wide paths at an empty root and fixes the device name. Some tests
 * then put a hand-written dictionary in the defaults and read it into a node, while others write a
 * node and inspect the resulting text or picture files. Settings travel as a dictionary of strings
 * under one key, and a picture travels as a separate file of which the dictionary holds only the
 * name. Both halves are checked together, including when one of them fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"
#include "toolkit/watermark_settings.h"

namespace {

namespace fs = std::filesystem;
namespace ws = vl::WatermarkSettings;

// The path override, the defaults and the write failpoint belong to the whole process, not to the
// fixture object, so whatever a test changes there has to be undone in TearDown.
class WatermarkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests in one process
        // share the folder, so it is emptied first in case an earlier run left something behind.
        root_ = fs::temp_directory_path() / ("vl-wmsettings-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        // Tests that give a node no subtitle expect this name in its place.
        base::UserDefaults::standard().set("StoreKey_DeviceName", base::Value(std::string("Cam")));
    }
    void TearDown() override {
        // Cleared here as well as in the test that sets it, because a failed ASSERT leaves a test
        // early and the failpoint would then break the writes of the next one.
        base::testing::setAtomicWriteFailpoint({});
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // A failed ASSERT returns only from this helper. The calling test is marked as failed but runs
    // on.
    static void store(const ws::Dictionary& dictionary) {
        ASSERT_TRUE(base::UserDefaults::standard().set(ws::kStoreKey, base::Value(base::archiveDictionaryOfStrings(dictionary))).ok());
    }
    // Lists names such as "w1.jpg", the shortest that passes the length check. The folder may not
    // exist before the first picture is saved, and the iterator would throw on it, so that case
    // returns an empty list.
    static std::vector<std::string> pictureFiles() {
        std::vector<std::string> names;
        if (!fs::exists(ws::pictureFolder())) return names;
        for (const auto& entry : fs::directory_iterator(ws::pictureFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 5 && name[0] == 'w' && name.ends_with(".jpg")) names.push_back(name);
        }
        return names;
    }
    // Two coloured halves, so a picture read back shows it is the same one.
    static gfx::ImagePtr picture(gfx::RGBA8 left) {
        auto bitmap = gfx::Bitmap::create(8, 4);
        // All blue first, then columns 0 to 3 take the given colour. A pixel at x = 1 therefore
        // shows the caller's colour and one at x = 6 stays blue.
        bitmap->fill({0, 0, 255, 255});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) bitmap->setPixel(x, y, left);
        return gfx::Image::make(bitmap);
    }
    fs::path root_;
};

TEST_F(WatermarkSettingsTest, WritesTheStoredTextForms) {
    auto node = vl::WatermarkNode::make();
    node->type = 8;
    node->position = {0.5, 0.25};
    node->alpha = 0.35;
    node->ratio = 1;
    node->title = "Hello";
    node->tintColor = gfx::Color::displayP3(1, 1, 1, 1);
    // Kept as a non-const copy because operator[] needs one. It also inserts missing keys, which
    // is why absence is tested with count.
    ws::Dictionary d = ws::dictionaryFor(*node);
    EXPECT_EQ(d["type"], "8");
    // The two coordinates are formatted differently: x gets two decimals, y six. The first tint
    // component is shortened in the same way.
    EXPECT_EQ(d["position"], "0.50,0.250000");
    EXPECT_EQ(d["alpha"], "0.35");
    EXPECT_EQ(d["ratio"], "1");
    EXPECT_EQ(d["title"], "Hello");
    EXPECT_EQ(d["subtitle"], "Cam");
    EXPECT_EQ(d["tintColor"], "1.00,1.000000,1.000000,1.000000");
    EXPECT_EQ(d.count("image"), 0u);

    struct Tint { gfx::Color color; const char* text; };
    // Byte channels are divided by 255: 4 / 255 = 0.0157 is written as "0.02", and 178 / 255 as
    // "0.698039".
    const Tint tints[] = {
        {gfx::Color::p3(4, 178, 106), "0.02,0.698039,0.415686,1.000000"},
        {gfx::Color::white(0.5, 0.25), "0.50,0.500000,0.500000,0.250000"},   // grey: one component thrice
    };
    for (const auto& t : tints) EXPECT_EQ(ws::tintText(t.color), std::string(t.text));
    // A pattern has no colour components to write, so there is no text at all.
    EXPECT_FALSE(ws::tintText(gfx::Color::pattern(picture({255, 0, 0, 255}))));
    // A node without a tint leaves the key out instead of storing an empty text.
    node->tintColor.reset();
    EXPECT_EQ(ws::dictionaryFor(*node).count("tintColor"), 0u);
}

TEST_F(WatermarkSettingsTest, ReadsEachKeyAndKeepsDefaultsForMalformedOnes) {
    // One stored dictionary and the node expected after reading it. Fields that the stored text
    // does not validly set are expected at the node's defaults.
    struct Case {
        const char* name;
        ws::Dictionary stored;
        gfx::Point position;
        double alpha, ratio;
        std::optional<std::array<double, 4>> tint;
    };
    const gfx::Point home{0.5, 0.5};
    // Numbers are read in float precision, hence the f suffixes: 0.8f widened to double is not
    // equal to 0.8, and the comparisons below are exact. "1e99" is beyond the float range and
    // becomes infinite, which drops the whole position even though its y is fine. A ratio of 2.5
    // is kept, not clamped to 1.
    const Case cases[] = {
        {"written forms", {{"position", "0.80,0.900000"}, {"alpha", "0.7"}, {"ratio", "0.3"}, {"tintColor", "1.00,0.500000,0.000000,1.000000"}},
         {0.8f, 0.9f}, 0.7f, 0.3f, std::array<double, 4>{1, 0.5f, 0, 1}},
        {"one part", {{"position", "0.8"}}, home, 1, 0.5, std::nullopt},
        {"three parts", {{"position", "0.1,0.2,0.3"}, {"tintColor", "1,1,1"}}, home, 1, 0.5, std::nullopt},
        {"not numbers read 0", {{"position", "x,0.25"}, {"alpha", "abc"}, {"ratio", "2.5"}}, {0, 0.25}, 0, 2.5, std::nullopt},
        {"infinite ignored", {{"alpha", "1e99"}, {"position", "1e99,0"}}, home, 1, 0.5, std::nullopt},
        {"five tint parts", {{"tintColor", "1,1,1,1,1"}}, home, 1, 0.5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        vl::WatermarkNode node;
        // True means that something is stored, not that it was well formed, so the malformed cases
        // expect it too.
        EXPECT_TRUE(ws::read(node));
        EXPECT_EQ(node.position, c.position);
        EXPECT_EQ(node.alpha, c.alpha);
        EXPECT_EQ(node.ratio, c.ratio);
        EXPECT_EQ(node.subtitle, "Cam");
        // Fatal on a mismatch, since the block below dereferences the colour.
        ASSERT_EQ(node.tintColor.has_value(), c.tint.has_value());
        if (c.tint) {
            EXPECT_EQ(node.tintColor->space(), gfx::ColorSpace::extendedSRGB());
            const auto& k = node.tintColor->components();
            // The components hold the three colour channels only; alpha is kept apart and is
            // joined on here for the comparison.
            EXPECT_EQ((std::array<double, 4>{k[0], k[1], k[2], node.tintColor->alpha()}), *c.tint);
        }
    }

    // Type and texts, and the reader's choice of keys.
    store({{"type", "12"}, {"title", "T"}, {"subtitle", ""}});
    vl::WatermarkNode all, canvas;
    canvas.type = 1;
    ws::read(all);
    // With both options off, the stored type 12 must not replace the 1 set above.
    ws::read(canvas, {.type = false, .image = false});
    EXPECT_EQ(all.type, 12);
    EXPECT_EQ(canvas.type, 1);
    EXPECT_EQ(all.title, "T");
    EXPECT_EQ(all.subtitle, "");   // an empty stored line stays empty

    // Nothing stored: the reader is told so and keeps its node; undecodable data reads as empty.
    base::UserDefaults::standard().remove(ws::kStoreKey);
    vl::WatermarkNode untouched;
    EXPECT_FALSE(ws::read(untouched));
    // Three bytes that form no archive. The key exists, so read reports true, yet the node keeps
    // its default position.
    base::UserDefaults::standard().set(ws::kStoreKey, base::Value(base::Value::Data{1, 2, 3}));
    EXPECT_TRUE(ws::read(untouched));
    EXPECT_EQ(untouched.position, home);
}

TEST_F(WatermarkSettingsTest, RoundTripsThroughTheStore) {
    auto node = vl::WatermarkNode::make();
    node->type = 11;
    // Apart from x, the numbers in this test are sums of powers of two that fit the written
    // decimals, so they survive text and float exactly and need no tolerance.
    node->position = {0.125, 0.75};
    node->alpha = 0.5;
    node->ratio = 0.25;
    node->title = "Über 🌍";
    node->subtitle = "";
    node->tintColor = gfx::Color::displayP3(0.25, 0.5, 0.75, 1);
    ASSERT_TRUE(ws::write(*node).ok());
    vl::WatermarkNode back;
    ASSERT_TRUE(ws::read(back));
    EXPECT_EQ(back.type, 11);
    EXPECT_EQ(back.position, gfx::Point(0.12f, 0.75));   // x keeps two decimals (printf rounds 0.125 to even)
    EXPECT_EQ(back.alpha, 0.5);
    EXPECT_EQ(back.ratio, 0.25);
    EXPECT_EQ(back.title, "Über 🌍");
    // An empty subtitle is a value of its own and is not replaced by the device name.
    EXPECT_EQ(back.subtitle, "");
    ASSERT_TRUE(back.tintColor);
    // The text carries no colour space. The P3 numbers come back unconverted and are simply
    // labelled extended sRGB.
    EXPECT_EQ(back.tintColor->components(), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(back.tintColor->space(), gfx::ColorSpace::extendedSRGB());
    EXPECT_FALSE(back.image);
}

TEST_F(WatermarkSettingsTest, ThePictureLivesInTheDataFolderAndReplacesTheOldOne) {
    auto node = vl::WatermarkNode::make();
    node->type = 13;
    node->image = picture({255, 0, 0, 255});
    ASSERT_TRUE(ws::write(*node).ok());
    const auto first = pictureFiles();
    ASSERT_EQ(first.size(), 1u);
    // The first non-digit after the "w" must be the dot of the extension: in "w42.jpg" that is
    // index 3, which is 7 - 4.
    EXPECT_EQ(first[0].find_first_not_of("0123456789", 1), first[0].size() - 4);   // "w<digits>.jpg"

    // A second save in the same tick takes another name and removes the first picture.
    node->image = picture({0, 255, 0, 255});
    ASSERT_TRUE(ws::write(*node).ok());
    const auto second = pictureFiles();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    // The dictionary stores the bare file name without a folder, and it must name the new picture,
    // not the removed one.
    EXPECT_EQ(*ws::storedDictionary()->find("image"), (std::pair<const std::string, std::string>("image", second[0])));

    // Emptying the temporary folder and starting again keeps it.
    base::paths::clearTemporaryDirectory();
    base::paths::setOverrideRoot(root_);
    vl::WatermarkNode back;
    ws::read(back);
    ASSERT_TRUE(back.image);
    // Colours are compared exactly, so saving and loading may not shift them, whatever the file
    // extension suggests.
    EXPECT_EQ(back.image->pixelAt(1, 1), (gfx::RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(back.image->pixelAt(6, 1), (gfx::RGBA8{0, 0, 255, 255}));
    vl::WatermarkNode canvas;
    ws::read(canvas, {.type = true, .image = false});
    EXPECT_FALSE(canvas.image);
}

TEST_F(WatermarkSettingsTest, AFailedPictureWriteIsReportedAndNotStored) {
    auto node = vl::WatermarkNode::make();
    node->image = picture({255, 0, 0, 255});
    node->title = "kept";
    // Returning false makes a write fail. Only targets starting with "w", the pictures, are hit;
    // other atomic writes go through.
    base::testing::setAtomicWriteFailpoint([](const fs::path& to) { return to.filename().string()[0] != 'w'; });
    EXPECT_FALSE(ws::write(*node).ok());
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_TRUE(pictureFiles().empty());   // neither the reserved name nor a part is left
    auto stored = ws::storedDictionary();
    ASSERT_TRUE(stored);
    // The remaining settings are saved despite the error, but without an image key, so no stored
    // name points at a file that was never written.
    EXPECT_EQ(stored->count("image"), 0u);
    EXPECT_EQ(stored->at("title"), "kept");
}

TEST_F(WatermarkSettingsTest, AStoredNameThatIsNotAPlainNameIsRefused) {
    // A picture just outside the data folder, named through the stored text.
    ASSERT_TRUE(base::files::createDirectories(ws::pictureFolder()).ok());
    auto outside = ws::pictureFolder().parent_path() / "w1.jpg";
    // A real, decodable picture is put where "../w1.jpg" leads. Without it the read would fail for
    // lack of a file and prove nothing about the name.
    ASSERT_TRUE(base::files::writeFileAtomically(outside, gfx::encodePNG(*picture({255, 0, 0, 255}))).ok());
    // Joining an absolute path to a folder with std::filesystem discards the folder, so
    // "/etc/passwd" would leave the data folder without any "..".
    for (const char* name : {"../w1.jpg", "sub/w1.jpg", "", "..", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        store({{"image", name}});
        vl::WatermarkNode node;
        ws::read(node);
        EXPECT_FALSE(node.image);
    }
    // A missing file gives no picture either.
    store({{"image", "w42.jpg"}});
    // This name has the accepted form, so here only the absent file keeps the image empty.
    vl::WatermarkNode node;
    ws::read(node);
    EXPECT_FALSE(node.image);
}

}  // namespace
