// Person masks on real pictures: photos without people (a forest wallpaper, the benchmark's street
// scene) give empty masks; a given seed on a synthetic figure covers the figure and little else;
// a registered model file is used and named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/gfx/codec.h"
#include "platform/gfx/test_support.h"
#include "platform/vision/person_segmentation.h"

namespace vision {
namespace {

double coverage(const gfx::Bitmap& mask, int x0, int y0, int x1, int y1) {
    long on = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all)
            if ((mask.row(y)[x] & 255) > 127) ++on;
    return all ? double(on) / double(all) : 0;
}

TEST(PersonMasks, PhotosWithoutPeopleGiveEmptyMasks) {
    gfx::test::TempDir dir;
    std::vector<std::string> files = {"/usr/share/wallpapers/Path/contents/images/1280x800.jpg",
                                      "/usr/share/wallpapers/Autumn/contents/images/1280x1024.jpg"};
    // The benchmark's street scene (sky, walls with windows, foliage), made smaller.
    const std::string scene = dir.file("scene.jpg");
    gfx::test::run("convert \\( -size 1008x300 gradient:'#5b8fd6'-'#dfe9f5' \\) \\( -size 1008x225 xc:'#8a8f96' "
                   "-fill '#3d4650' -draw 'rectangle 50,25 225,225' -fill '#c9b79c' -draw 'rectangle 275,0 475,225' "
                   "-fill '#20262c' -draw 'rectangle 75,50 95,75 rectangle 125,50 145,75' \\) "
                   "\\( -size 1008x231 -seed 3 plasma:'#2f5d1e'-'#86a84a' \\) -append -seed 3 -attenuate 0.2 "
                   "+noise Gaussian -quality 92 " + scene);
    files.push_back(scene);
    int checked = 0;
    for (const std::string& f : files) {
        auto image = gfx::imageWithContentsOfFile(f);
        if (!image) continue;
        ++checked;
        const PersonMask m = PersonSegmentationRequest().perform(image);
        ASSERT_TRUE(m.mask) << f;
        EXPECT_EQ(m.backend, "classical");
        EXPECT_EQ(std::max(m.mask->width(), m.mask->height()), 512) << f;
        EXPECT_EQ(m.seedCount, 0) << f;
        EXPECT_EQ(coverage(*m.mask, 0, 0, m.mask->width(), m.mask->height()), 0) << f;
    }
    EXPECT_GE(checked, 1);
}

TEST(PersonMasks, AGivenSeedCoversASyntheticFigure) {
    // A dark figure (head and body) on a light, slightly textured background.
    auto b = gfx::Bitmap::create(400, 300, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool head = std::hypot(x - 200, y - 70) < 30;
            const bool body = x > 160 && x < 240 && y > 100 && y < 290;
            const std::uint8_t n = std::uint8_t((x * 7 + y * 13) % 17);
            b->setPixel(x, y, head || body ? gfx::RGBA8{std::uint8_t(120 + n), 40, 30, 255}
                                           : gfx::RGBA8{std::uint8_t(200 + n), 215, 225, 255});
        }
    PersonSegmentationRequest r;
    r.detect = false;
    r.seeds = {{0.3, 0.1, 0.4, 0.88}};
    const PersonMask m = r.perform(gfx::Image::make(b));
    ASSERT_TRUE(m.mask);
    EXPECT_EQ(m.seedCount, 1);
    ASSERT_EQ(m.mask->width(), 400);   // reduced to the working side, never enlarged
    auto px = [](int v) { return v; };
    EXPECT_GT(coverage(*m.mask, px(165), px(105), px(235), px(285)), 0.9);   // the body
    EXPECT_GT(coverage(*m.mask, px(185), px(55), px(215), px(85)), 0.9);     // the head
    EXPECT_LT(coverage(*m.mask, px(125), px(40), px(155), px(90)), 0.1);     // beside the head, inside the seed
    EXPECT_EQ(coverage(*m.mask, 0, 0, px(100), px(300)), 0);                 // outside the seed

    // Without any seed the mask is empty.
    PersonSegmentationRequest none;
    none.detect = false;
    EXPECT_EQ(coverage(*none.perform(gfx::Image::make(b)).mask, 0, 0, 400, 300), 0);
}

TEST(PersonMasks, AModelFileIsUsedAndNamedAndOtherwiseTheClassicalOne) {
    auto photo = gfx::Image::make(gfx::Bitmap::create(64, 48, gfx::AlphaInfo::NoneSkipFirst));
    registerSegmentationModelLoader("test-model", [](const std::filesystem::path& file) -> SegmentationModel {
        if (file.filename() != "good.model") return nullptr;
        return [](const gfx::Bitmap& p) {
            auto m = gfx::Bitmap::create(p.width(), p.height(), gfx::AlphaInfo::NoneSkipFirst);
            m->fill({255, 255, 255, 255});
            return m;
        };
    });
    setSegmentationModelFile("/nowhere/good.model");
    PersonMask m = PersonSegmentationRequest().perform(photo);
    EXPECT_EQ(m.backend, "test-model");
    EXPECT_EQ(m.mask->width(), 64);
    setSegmentationModelFile("/nowhere/other.model");
    m = PersonSegmentationRequest().perform(photo);
    EXPECT_EQ(m.backend, "classical");
    setSegmentationModelFile({});
    registerSegmentationModelLoader("test-model", nullptr);
    EXPECT_FALSE(PersonSegmentationRequest().perform(nullptr).mask);
}

}  // namespace
}  // namespace vision
