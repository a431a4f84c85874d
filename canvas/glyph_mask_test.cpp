// The glyph mask: a red layer seen only through a caption's letters, turned and cut to its box,
// the same shape at an export's scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "canvas/glyph_mask.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/layer.h"
#include "toolkit/public_function.h"

namespace {

struct Ink {
    int count = 0, minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

Ink redInk(const gfx::Image& picture) {
    Ink ink;
    for (int y = 0; y < picture.bitmapHeight(); ++y)
        for (int x = 0; x < picture.bitmapWidth(); ++x) {
            const gfx::RGBA8 p = picture.pixelAt(x, y);
            if (p.a > 128 && p.r > 128 && p.g < 100) {
                ++ink.count;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
        }
    return ink;
}

// A 300 × 300 box holding a red layer of its size masked by the caption's glyphs at its centre.
gfx::ImagePtr maskedBox(const std::string& wording, double fit, double angle, double scale) {
    auto node = vl::TextNode::make();
    node->wording = wording;
    node->fontSize = 60;
    node->fontType = 2;
    node->setupBounds();
    auto box = ui::Layer::make();
    box->setBounds({0, 0, 300 * scale, 300 * scale});
    box->setPosition({150 * scale, 150 * scale});
    box->setMasksToBounds(true);
    box->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    auto red = ui::Layer::make();
    red->setBounds(box->bounds());
    red->setPosition({150 * scale, 150 * scale});
    red->setBackgroundColor(gfx::Color::displayP3(1, 0, 0, 1));
    vl::applyGlyphMask(*red, *node, fit, angle, {150, 150}, scale);
    box->addSublayer(red);
    return vl::PublicFunction::screenshotWithLayer(box, 1);
}

TEST(GlyphMask, ShowsTheLayerOnlyThroughTheTurnedLetters) {
    host::testing::Harness h("phone-390");
    auto flat = maskedBox("HALF", 1, 0, 1);
    auto turned = maskedBox("HALF", 1, 90, 1);
    auto half = maskedBox("HALF", 0.5, 0, 1);
    auto twice = maskedBox("HALF", 1, 0, 2);
    ASSERT_TRUE(flat && turned && half && twice);
    const Ink f = redInk(*flat), t = redInk(*turned), s = redInk(*half), x2 = redInk(*twice);
    ASSERT_GT(f.count, 500);
    // Letters, not the whole layer: far less than the box is red.
    EXPECT_LT(f.count, 300 * 300 / 4);
    EXPECT_GT(f.width(), f.height());
    // A quarter turn swaps the ink's extent.
    EXPECT_NEAR(t.width(), f.height(), 3);
    EXPECT_NEAR(t.height(), f.width(), 3);
    EXPECT_NEAR(double(t.count), double(f.count), 0.1 * f.count);
    // The fit factor scales the letters about the centre; the export scale the whole tree.
    EXPECT_NEAR(s.width(), f.width() / 2.0, 3);
    EXPECT_NEAR((s.minX + s.maxX) / 2.0, (f.minX + f.maxX) / 2.0, 2);
    EXPECT_NEAR(x2.width(), 2.0 * f.width(), 4);
    EXPECT_NEAR(double(x2.count), 4.0 * f.count, 0.1 * 4 * f.count);
    const auto path = std::filesystem::canonical("/proc/self/exe").parent_path() / "glyph_mask.png";
    EXPECT_TRUE(base::files::writeFileAtomically(path.string(), gfx::encodePNG(*flat)).ok());
}

TEST(GlyphMask, ATurnedLongCaptionIsCutToItsBox) {
    host::testing::Harness h("phone-390");
    auto picture = maskedBox("A CAPTION FAR WIDER THAN ITS BOX", 1, 45, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmapWidth(), 300);
    const Ink ink = redInk(*picture);
    ASSERT_GT(ink.count, 500);
    // The diagonal runs from corner to corner and is cut there.
    EXPECT_LE(ink.minX, 5);
    EXPECT_GE(ink.maxX, 294);
    EXPECT_LE(ink.minY, 5);
    EXPECT_GE(ink.maxY, 294);
    const auto path = std::filesystem::canonical("/proc/self/exe").parent_path() / "glyph_mask_turned.png";
    EXPECT_TRUE(base::files::writeFileAtomically(path.string(), gfx::encodePNG(*picture)).ok());
}

}  // namespace
