#include "toolkit/color_function.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

std::uint32_t bytesOf(const gfx::Color& c) {
    EXPECT_EQ(c.space()->kind(), gfx::ColorSpace::Kind::DisplayP3);
    EXPECT_EQ(c.alpha(), 1.0);
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        double byte = c.components()[i] * 255;
        EXPECT_NEAR(byte, std::round(byte), 1e-9);
        out = (out << 8) | std::uint32_t(std::lround(byte));
    }
    return out;
}

TEST(ColorFunction, TablesHoldTheirEntriesInOrder) {
    auto all = vl::ColorFunction::allColorList();
    ASSERT_EQ(all.size(), 232u);
    struct Case { std::size_t index; std::uint32_t rgb; };
    for (auto c : {Case{0, 0xFFFFFF}, Case{1, 0x000000}, Case{2, 0x2D4552}, Case{219, 0xFFFFFF}, Case{231, 0x010101}}) {
        EXPECT_EQ(bytesOf(all[c.index]), c.rgb) << c.index;
    }
    for (const auto& c : all) bytesOf(c);

    auto thumbs = vl::ColorFunction::thumbColorList();
    ASSERT_EQ(thumbs.size(), 28u);
    std::vector<std::size_t> expected = {0, 1, 2, 3, 4, 5, 7};
    for (std::size_t i = 9; i < 30; ++i) expected.push_back(i);
    for (std::size_t i = 0; i < thumbs.size(); ++i) EXPECT_EQ(thumbs[i], all[expected[i]]) << i;

    auto gradients = vl::ColorFunction::allGradientList();
    ASSERT_EQ(gradients.size(), 93u);
    for (const auto& g : gradients) ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(bytesOf(gradients[0][0]), 0xED1C24u);
    EXPECT_EQ(bytesOf(gradients[0][1]), 0xFCEC21u);
    EXPECT_EQ(bytesOf(gradients[92][1]), 0xFA9372u);
    EXPECT_EQ(gradients[3], gradients[63]);
    EXPECT_EQ(gradients[74], gradients[84]);
    auto thumbGradients = vl::ColorFunction::thumbGradientList();
    ASSERT_EQ(thumbGradients.size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(thumbGradients[i], gradients[i]);
}

TEST(ColorFunction, EveryCallGivesAFreshList) {
    auto first = vl::ColorFunction::allColorList();
    first[0] = gfx::Color::clear();
    EXPECT_EQ(bytesOf(vl::ColorFunction::allColorList()[0]), 0xFFFFFFu);
}

}  // namespace
