#include "toolkit/color_string.h"

#include <clocale>

#include <gtest/gtest.h>

#include "toolkit/color_function.h"

namespace {

TEST(ColorString, WritesOwnComponentsWithTwoDecimals) {
    struct Case { gfx::Color color; const char* text; };
    const Case cases[] = {
        {gfx::Color::displayP3(0.996, 0.647, 0.310, 1), "1.00,0.65,0.31,1.00"},
        {gfx::Color::sRGB(0.2, 0.4, 0.6, 0.5), "0.20,0.40,0.60,0.50"},
        {gfx::Color::p3(4, 178, 106), "0.02,0.70,0.42,1.00"},
        {gfx::Color::white(1), "1.00,1.00,1.00,1.00"},
        {gfx::Color::clear(), "0.00,0.00,0.00,0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(vl::toString(c.color), c.text);
}

TEST(ColorString, ReadsBackAsExtendedSRGBWithTheSameNumbers) {
    auto color = vl::toColor("0.20,0.40,0.60,1.00");
    ASSERT_TRUE(color);
    EXPECT_EQ(color->space()->kind(), gfx::ColorSpace::Kind::ExtendedSRGB);
    EXPECT_EQ(color->components(), (std::vector<double>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(color->alpha(), 1.0);

    // A P3 colour comes back with its P3 numbers, now read as sRGB: the text is stable.
    auto p3 = gfx::Color::displayP3(0.996, 0.647, 0.310, 1);
    auto back = vl::toColor(vl::toString(p3));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->space()->kind(), gfx::ColorSpace::Kind::ExtendedSRGB);
    EXPECT_EQ(vl::toString(*back), "1.00,0.65,0.31,1.00");
}

TEST(ColorString, MalformedTexts) {
    EXPECT_FALSE(vl::toColor("0.2,0.4,0.6"));
    EXPECT_FALSE(vl::toColor("0.2,0.4,0.6,1,0"));
    EXPECT_FALSE(vl::toColor(""));
    auto letters = vl::toColor("a,b,c,d");
    ASSERT_TRUE(letters);
    EXPECT_EQ(vl::toString(*letters), "0.00,0.00,0.00,0.00");
    auto loose = vl::toColor(" 0.5x, +0.25,-1,1e0");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->components(), (std::vector<double>{0.5, 0.25, -1}));
    EXPECT_EQ(loose->alpha(), 1.0);
}

TEST(ColorString, IgnoresTheProcessNumericLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(vl::toString(gfx::Color::sRGB(0.5, 0.25, 0, 1)), "0.50,0.25,0.00,1.00");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ColorString, EveryPaletteColourSurvivesTwoRoundTrips) {
    for (const auto& color : vl::ColorFunction::allColorList()) {
        std::string text = vl::toString(color);
        auto back = vl::toColor(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(vl::toString(*back), text);
    }
}

}  // namespace
