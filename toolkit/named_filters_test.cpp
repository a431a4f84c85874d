// The multi-input filters' bookkeeping and the named looks' arithmetic, on small pictures of our
// own in the look pictures' folder, so every expected level can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "platform/filters/look_pictures.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/test_support.h"
#include "toolkit/filter_helper.h"
#include "toolkit/named_filters.h"

namespace vl {
namespace {

using filters::FrameTime;
using filters::Picture;

gfx::BitmapPtr make(int w, int h, const std::function<gfx::RGBA8(int, int)>& f) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, f(x, y));
    return b;
}
gfx::ImagePtr img(const gfx::BitmapPtr& b) { return gfx::Image::make(b); }
gfx::RGBA8 grey(int v) { return {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255}; }

// A folder of look pictures for one test; the looks read it before the build's own pictures.
struct LookFolder {
    gfx::test::TempDir dir;
    LookFolder() { filters::setLookPicturesFolder(dir.path); }
    ~LookFolder() { filters::setLookPicturesFolder({}); }
    void put(const std::string& name, const gfx::BitmapPtr& b) {
        const auto png = gfx::encodePNG(*img(b));
        std::ofstream f(dir.file(name + ".png"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        filters::purgeLookPictures();
    }
};

// A curve strip whose red row is 255 - i, green row i / 2 and blue row 200 everywhere.
gfx::BitmapPtr testCurves() {
    return make(256, 3, [](int x, int y) { return grey(y == 0 ? 255 - x : y == 1 ? x / 2 : 200); });
}

// The value a curve strip gives at v for a row that is linear in i with slope k and offset c:
// the sampler reads texel position v * 256 - 0.5, clamped to 0 .. 255.
double linearLookup(double v, double c, double k) {
    const double pos = std::clamp(v * 256 - 0.5, 0.0, 255.0);
    return c + k * pos;
}

TEST(MultiInputFilters, LocationsIndicesAndChecks) {
    auto kernel = filters::kernel([](filters::KernelRow& r) {
        for (int x = 0; x < r.width; ++x)
            for (int c = 0; c < 4; ++c) r.out[std::size_t(x * 4 + c)] = r.at(r.inputs.size() - 1)[x * 4 + c];
    });
    // Four sources attached without locations go to 0, 1, 2, 3; a fifth to 3 again, replacing it.
    auto four = FourInputFilter::create(kernel);
    std::vector<std::shared_ptr<Picture>> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(Picture::create(img(make(2, 2, [i](int, int) { return grey(10 * (i + 1)); }))));
        sources.back()->addTarget(four);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sources[std::size_t(i)]->targets()[0].location, i);
    EXPECT_EQ(sources[4]->targets()[0].location, 3);
    EXPECT_EQ(four->input(3).framebuffer->row(0)[0] & 255, 50u);

    // With the checks of inputs 1 to 3 disabled, the photo's frame alone draws.
    auto lone = FourInputFilter::create(kernel);
    lone->disableSecondFrameCheck();
    lone->disableThirdFrameCheck();
    lone->disableFourthFrameCheck();
    auto photo = Picture::create(img(make(2, 2, [](int, int) { return grey(90); })));
    photo->addTarget(lone, 0);
    photo->processImage();
    EXPECT_EQ(lone->drawCount(), 1);

    // A six-input filter: index 7 counts as input 5; the photo arriving last draws exactly once.
    auto six = SixInputFilter::create(kernel);
    for (int i = 0; i < 6; ++i) six->setInputFramebuffer(make(2, 2, [i](int, int) { return grey(20 * i); }), i == 5 ? 7 : i);
    EXPECT_EQ(six->input(5).framebuffer->row(0)[0] & 255, 100u);
    for (int i = 1; i <= 4; ++i) six->newFrameReadyAtTime(FrameTime::indefinite(), i);
    six->newFrameReadyAtTime(FrameTime::indefinite(), 7);
    EXPECT_TRUE(six->input(5).received);
    EXPECT_EQ(six->drawCount(), 0);
    six->newFrameReadyAtTime(FrameTime::indefinite(), 0);
    six->newFrameReadyAtTime(FrameTime::indefinite(), 0);
    EXPECT_EQ(six->drawCount(), 1);
    EXPECT_EQ(six->imageFromCurrentFramebuffer()->pixelAt(0, 0).r, 100);   // input 5 reached the kernel
}

TEST(NamedLooks, BaseImageFilterPicksItsInputFilterByPictureCount) {
    auto p = [] { return Picture::create(img(make(2, 2, [](int, int) { return grey(1); }))); };
    struct Case {
        std::size_t pictures;
        int inputs;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}};
    for (const Case& c : cases) {
        BaseImageFilter::Sources s;
        for (std::size_t i = 0; i < c.pictures; ++i) s.push_back(p());
        auto f = BaseImageFilter::create(look_kernels::curves(), s);
        EXPECT_EQ(f->inputFilter()->inputCount(), c.inputs) << c.pictures << " pictures";
    }
    LookFolder folder;
    folder.put("lomoMap", testCurves());
    folder.put("vignetteMap", make(256, 256, [](int x, int) { return grey(x); }));
    EXPECT_EQ(LomoFilter::create()->filterName(), "LomoFilter");
    EXPECT_EQ(BaseImageFilter::allFilterClasses().size(), 6u);
    EXPECT_EQ(BaseImageFilter::allFilterClasses().front(), "WineFilter");
}

TEST(NamedLooks, InkwellCurvesAndLomoArithmetic) {
    LookFolder folder;
    folder.put("inkwellMap", testCurves());
    folder.put("nashvilleMap", testCurves());
    // vignetteMap: value x (the distance d) in every pixel, so the output tells where it was read.
    folder.put("lomoMap", make(256, 3, [](int x, int) { return grey(x); }));
    folder.put("vignetteMap", make(256, 256, [](int x, int) { return grey(x); }));

    // Inkwell of pure red reads the red row at 0.3, of white at 1.0.
    struct Ink {
        gfx::RGBA8 in;
        double v;
    } inks[] = {{{255, 0, 0, 255}, 0.3}, {{255, 255, 255, 255}, 1.0}, {{0, 0, 255, 255}, 0.1}};
    for (const Ink& c : inks) {
        auto out = FilterHelper::inkwellFilterWithImage(img(make(1, 1, [&](int, int) { return c.in; })));
        ASSERT_TRUE(out);
        const auto p = out->pixelAt(0, 0);
        EXPECT_NEAR(p.r, linearLookup(c.v, 255, -1), 1) << c.v;
        EXPECT_EQ(p.g, p.r);
        EXPECT_EQ(p.a, 255);
    }

    // Nashville: each channel through its own row.
    auto n = FilterHelper::nashvilleFilterWithImage(img(make(1, 1, [](int, int) { return gfx::RGBA8{100, 200, 30, 255}; })));
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->pixelAt(0, 0).r, linearLookup(100 / 255.0, 255, -1), 1);
    EXPECT_NEAR(n->pixelAt(0, 0).g, linearLookup(200 / 255.0, 0, 0.5), 1);
    EXPECT_EQ(n->pixelAt(0, 0).b, 200);

    // Lomo: the centre reads the vignette at 0, a corner at about 2 (beyond the picture: the edge).
    auto l = FilterHelper::lomoFilterWithImage(img(make(101, 101, [](int, int) { return grey(128); })));
    ASSERT_TRUE(l);
    EXPECT_LE(l->pixelAt(50, 50).r, 1);
    EXPECT_EQ(l->pixelAt(0, 0).r, 255);
    EXPECT_NEAR(l->pixelAt(100, 50).r, linearLookup(std::pow(1 - 1.0 / 101, 2), 0, 1), 1);
}

TEST(NamedLooks, UnreadPicturesChangeNothing) {
    LookFolder folder;
    auto photo = img(make(16, 16, [](int x, int y) { return gfx::RGBA8{std::uint8_t(x * 16), std::uint8_t(y * 16), 90, 255}; }));
    folder.put("1977map", testCurves());
    folder.put("1977blowout", make(8, 8, [](int, int) { return grey(0); }));
    folder.put("edgeBurn", make(8, 8, [](int x, int) { return grey(200 + x); }));
    folder.put("hefeMap", testCurves());
    folder.put("hefeGradientMap", make(256, 3, [](int, int) { return grey(0); }));
    folder.put("hefeSoftLight", make(256, 256, [](int x, int y) { return grey((x + y) / 2); }));
    folder.put("hefeMetal", make(8, 8, [](int, int) { return grey(140); }));
    auto oldStyle = FilterHelper::oldStyleFilterWithImage(photo);
    auto wine = FilterHelper::wineFilterWithImage(photo);
    ASSERT_TRUE(oldStyle && wine);
    folder.put("1977blowout", make(8, 8, [](int, int) { return grey(255); }));
    folder.put("hefeGradientMap", make(256, 3, [](int x, int) { return grey(255 - x); }));
    auto oldStyle2 = FilterHelper::oldStyleFilterWithImage(photo);
    auto wine2 = FilterHelper::wineFilterWithImage(photo);
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 5) {
            EXPECT_EQ(oldStyle->pixelAt(x, y), oldStyle2->pixelAt(x, y));
            EXPECT_EQ(wine->pixelAt(x, y), wine2->pixelAt(x, y));
        }
    // Wine by hand at one pixel: photo times edgeBurn, through hefeMap, then hefeSoftLight at
    // (metal, value), which holds the mean of its two coordinates' texel positions.
    const gfx::RGBA8 p = photo->pixelAt(8, 8);   // green 128
    const double burn = (200 + std::clamp(8.5 / 16 * 8 - 0.5, 0.0, 7.0)) / 255;
    const double value = linearLookup(p.g / 255.0 * burn, 0, 0.5) / 255;
    const double expected = (std::clamp(140 / 255.0 * 256 - 0.5, 0.0, 255.0) + std::clamp(value * 256 - 0.5, 0.0, 255.0)) / 2;
    EXPECT_NEAR(wine->pixelAt(8, 8).g, expected, 1.5);
    EXPECT_EQ(wine->pixelAt(8, 8).a, 255);
}

TEST(NamedLooks, RiseAmaroAndHudsonAgreeOnTheSamePictures) {
    LookFolder folder;
    auto frame = make(32, 32, [](int x, int y) { return grey(100 + x + y); });
    auto table = make(256, 256, [](int x, int y) { return gfx::RGBA8{std::uint8_t(x), std::uint8_t(y), std::uint8_t((x + y) / 2), 255}; });
    for (const char* n : {"blackboard1024", "hudsonBackground"}) folder.put(n, frame);
    folder.put("overlayMap", table);
    for (const char* n : {"riseMap", "amaroMap", "hudsonMap"}) folder.put(n, testCurves());
    auto photo = img(make(20, 12, [](int x, int y) { return gfx::RGBA8{std::uint8_t(x * 12), std::uint8_t(y * 20), 77, 255}; }));
    auto rise = FilterHelper::filterImageWithType(7, photo);
    auto amaro = FilterHelper::amaroFilterWithImage(photo);
    auto hudson = FilterHelper::filterImageWithType(21, photo);
    ASSERT_TRUE(rise && amaro && hudson);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(rise->pixelAt(x, y), amaro->pixelAt(x, y));
            EXPECT_EQ(rise->pixelAt(x, y), hudson->pixelAt(x, y));
        }
    // The blue row of the curves is flat, so blue ends at 200 whatever the table gave.
    EXPECT_EQ(rise->pixelAt(0, 0).b, 200);   // the blue row of the curves is flat
}

TEST(NamedLooks, AMissingPictureGivesNoLook) {
    LookFolder folder;
    folder.put("lomoMap", testCurves());
    filters::setLookPicturesFolder(folder.dir.path);
    // vignetteMap is found among the build's pictures, so hide those by asking for a name that
    // nothing provides.
    EXPECT_FALSE(filters::lookPicture("no-such-look-picture"));
    EXPECT_FALSE(FilterHelper::osterMayFilterWithImage(img(make(2, 2, [](int, int) { return grey(3); }))));
    EXPECT_TRUE(OsterMayFilter::create());
}

}  // namespace
}  // namespace vl
