// The filter catalogue's dispatch and the pictures the build makes for the looks: a fresh run of
// the generator gives the same pictures, and the Hald looks agree with ImageMagick's -hald-clut.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/base/value.h"
#include "platform/filters/look_pictures.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/test_support.h"
#include "toolkit/filter_helper.h"
#include "toolkit/named_filters.h"

namespace vl {
namespace {

gfx::ImagePtr photo(int w = 48, int h = 32, double scale = 1, gfx::Orientation o = gfx::Orientation::Up) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)), std::uint8_t((x * y) % 256), 255});
    return gfx::Image::make(b, scale, o);
}

bool samePixels(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    if (!a || !b || a->bitmapWidth() != b->bitmapWidth() || a->bitmapHeight() != b->bitmapHeight()) return false;
    for (int y = 0; y < a->bitmapHeight(); ++y)
        for (int x = 0; x < a->bitmapWidth(); ++x)
            if (a->bitmap()->row(y)[x] != b->bitmap()->row(y)[x]) return false;
    return true;
}

TEST(FilterHelper, DispatchTable) {
    const auto src = photo();
    EXPECT_EQ(FilterHelper::filterImageWithType(0, src), src);
    for (FilterType none : {1, 14, 23, 25, -1, 1000})
        EXPECT_FALSE(FilterHelper::filterImageWithType(none, src)) << "type " << none;
    for (FilterType some : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 24})
        EXPECT_TRUE(FilterHelper::filterImageWithType(some, src)) << "type " << some;
    EXPECT_FALSE(FilterHelper::filterImageWithType(2, nullptr));

    // Type 7 is rise (three pictures), not the old-style look of type 8.
    EXPECT_TRUE(samePixels(FilterHelper::filterImageWithType(7, src), filters::imageByFilteringImage(RiseFilter::create(), src)));
    EXPECT_FALSE(samePixels(FilterHelper::filterImageWithType(7, src), FilterHelper::filterImageWithType(8, src)));
    // Type 15 is the blur of radius 20.
    EXPECT_TRUE(samePixels(FilterHelper::filterImageWithType(15, src), FilterHelper::gaussianBlurFilterWithImage(src, 20)));
    EXPECT_FALSE(samePixels(FilterHelper::filterImageWithType(15, src), FilterHelper::gaussianBlurFilterWithImage(src, 10)));

    // Type 24: the bulge radius is a quarter of the width in points.
    EXPECT_FLOAT_EQ(FilterHelper::fisheyeFilterForImage(photo(1600, 20, 2))->radius(), 200);
    EXPECT_FLOAT_EQ(FilterHelper::fisheyeFilterForImage(photo(800, 20, 1))->radius(), 200);

    EXPECT_EQ(FilterHelper::filterNameWithType(0).value_or(""), "Auto");
    EXPECT_FALSE(FilterHelper::filterNameWithType(1));
    EXPECT_FALSE(FilterHelper::filterNameWithType(2));
}

TEST(FilterHelper, ResultShapes) {
    // A scale-3 picture stored sideways: looks of the pipeline keep both, photo effects give an
    // upright picture of scale 1.
    const auto sideways = photo(30, 20, 3, gfx::Orientation::Right);
    for (FilterType t : {2, 3, 6, 15, 21, 22}) {
        auto out = FilterHelper::filterImageWithType(t, sideways);
        ASSERT_TRUE(out) << t;
        EXPECT_EQ(out->scale(), 3) << t;
        EXPECT_EQ(out->orientation(), gfx::Orientation::Right) << t;
    }
    for (FilterType t : {16, 17, 19, 20}) {
        auto out = FilterHelper::filterImageWithType(t, sideways);
        ASSERT_TRUE(out) << t;
        EXPECT_EQ(out->scale(), 1) << t;
        EXPECT_EQ(out->orientation(), gfx::Orientation::Up) << t;
        EXPECT_EQ(out->bitmapWidth(), 20) << t;
        EXPECT_EQ(out->bitmapHeight(), 30) << t;
    }
    EXPECT_FALSE(FilterHelper::outputImageWithImage(sideways, "CIPhotoEffectNoir"));
    // The named looks give alpha 1 even on a transparent picture.
    auto clear = gfx::Image::make(gfx::Bitmap::create(4, 4));
    EXPECT_EQ(FilterHelper::filterImageWithType(18, clear)->pixelAt(1, 1).a, 255);
}

#if defined(VL_FILTER_MAPS_TOOL) && defined(VL_FILTER_MAPS_DIR) && defined(VL_LOOKS_JSON)
std::vector<std::string> pictureNames() {
    std::ifstream in(VL_LOOKS_JSON);
    std::stringstream s;
    s << in.rdbuf();
    const auto looks = base::Value::fromJSON(s.str());
    std::vector<std::string> names;
    for (const char* group : {"curves", "tables", "frames", "halds"})
        if (const base::Value* g = looks ? looks->find(group) : nullptr)
            for (const auto& entry : *g->dictionary()) names.push_back(entry.first);
    return names;
}

TEST(LookPictures, TheBuildsPicturesAreAFreshGeneratorRun) {
    gfx::test::TempDir dir;
    ASSERT_EQ(std::system((std::string(VL_FILTER_MAPS_TOOL) + " " + VL_LOOKS_JSON + " " + dir.path.string() + " >/dev/null").c_str()), 0);
    const auto names = pictureNames();
    ASSERT_GE(names.size(), 25u);
    for (const std::string& n : names) {
        auto fresh = gfx::imageWithContentsOfFile(dir.file(n + ".png"));
        auto built = gfx::imageWithContentsOfFile(std::string(VL_FILTER_MAPS_DIR) + "/" + n + ".png");
        EXPECT_TRUE(samePixels(fresh, built)) << n;
    }
    // The shapes the looks read.
    EXPECT_EQ(gfx::imageWithContentsOfFile(dir.file("riseMap.png"))->pixelSize().height, 3);
    EXPECT_EQ(gfx::imageWithContentsOfFile(dir.file("overlayMap.png"))->pixelSize().width, 256);
    EXPECT_EQ(gfx::imageWithContentsOfFile(dir.file("edgeBurn.png"))->pixelSize().width, 1024);
    EXPECT_EQ(gfx::imageWithContentsOfFile(dir.file("effect-chrome.png"))->pixelSize().width, 512);
    // A broken description writes nothing and fails.
    {
        std::ofstream bad(dir.file("bad.json"));
        bad << "{\"curves\": [";
    }
    EXPECT_NE(std::system((std::string(VL_FILTER_MAPS_TOOL) + " " + dir.file("bad.json") + " " + dir.file("out") + " 2>/dev/null").c_str()), 0);
}

TEST(LookPictures, HaldLooksAgreeWithImageMagick) {
    if (gfx::test::run("command -v convert").empty()) GTEST_SKIP() << "ImageMagick is not installed";
    gfx::test::TempDir dir;
    const auto src = photo(96, 64);
    {
        const auto png = gfx::encodePNG(*src);
        std::ofstream f(dir.file("src.png"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    struct Case {
        FilterType type;
        const char* picture;
    } cases[] = {{3, "lookup-tressolin"}, {4, "lookup-pembrisk"}, {16, "effect-chrome"}, {17, "effect-fade"},
                 {19, "effect-process"}, {20, "effect-transfer"}};
    for (const Case& c : cases) {
        const std::string out = dir.file(std::string(c.picture) + "-im.png");
        gfx::test::run("convert " + dir.file("src.png") + " " + VL_FILTER_MAPS_DIR + "/" + c.picture + ".png -hald-clut " + out);
        auto theirs = gfx::imageWithContentsOfFile(out);
        auto ours = FilterHelper::filterImageWithType(c.type, src);
        ASSERT_TRUE(theirs && ours) << c.picture;
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const auto a = ours->pixelAt(x, y), b = theirs->pixelAt(x, y);
                for (int d : {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) {
                    sum += d;
                    worst = std::max(worst, d);
                }
            }
        EXPECT_LE(sum / (96 * 64 * 3), 1.0) << c.picture;
        EXPECT_LE(worst, 4) << c.picture;
    }
}
#endif

}  // namespace
}  // namespace vl
