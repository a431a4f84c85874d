#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "marks/circle_type_view.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"

namespace {

gfx::TextAttributes attributes(double size = 20) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(size);
    a.foregroundColor = gfx::Color::displayP3(1, 1, 1);
    return a;
}

std::shared_ptr<vl::CircleTypeView> ring(const std::string& text, float baseAngle) {
    auto view = ui::make<vl::CircleTypeView>(gfx::Rect{0, 0, 200, 200});
    view->setTextAttributes(attributes());
    view->setTextAlignment(1);
    view->setBaseAngle(baseAngle);
    view->setText(text);
    view->layoutIfNeeded();
    return view;
}

long differingPixels(const gfx::Image& a, const gfx::Image& b) {
    long n = 0;
    for (int y = 0; y < int(a.pixelSize().height); ++y)
        for (int x = 0; x < int(a.pixelSize().width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (std::abs(p.a - q.a) > 8) ++n;
        }
    return n;
}

long inkPixels(const gfx::Image& image) {
    long n = 0;
    for (int y = 0; y < int(image.pixelSize().height); ++y)
        for (int x = 0; x < int(image.pixelSize().width); ++x)
            if (image.pixelAt(x, y).a > 16) ++n;
    return n;
}

// An emoji made of several code points (a ZWJ family, a flag, a toned thumb) is one character on
// the circle: drawn whole, it looks exactly like the same character drawn upright at the top.
TEST(CircleTypeView, DrawsEachEmojiWhole) {
    for (const char* emoji : {"👨‍👩‍👧", "🇫🇷", "👍🏽", "😀"}) {
        SCOPED_TRACE(emoji);
        auto view = ring(emoji, 4.712389f);
        gfx::ImagePtr drawn = view->snapshotImage(2);
        ASSERT_TRUE(drawn);
        const gfx::AttributedString text(emoji, attributes());
        const double th = gfx::textSize(text).height;
        // Automatic radius: the character's bottom edge on the circle of radius 100 - th.
        gfx::ImagePtr expected = gfx::renderImage({200, 200}, false, 2, [&](gfx::BitmapContext& ctx) {
            gfx::drawTextRotated(text, {100, 100 - (100 - th)}, 2 * std::numbers::pi, ctx);
        });
        EXPECT_GT(inkPixels(*drawn), 50);
        EXPECT_LE(differingPixels(*drawn, *expected), 4);
    }
}

// Text read along the top: the characters in order left to right and centred on the top; a text
// longer than the circle stops after one full turn.
TEST(CircleTypeView, PlacesCharactersClockwiseAndStopsAfterOneTurn) {
    auto top = ring("AB", 4.712389f);
    gfx::ImagePtr image = top->snapshotImage(1);
    long left = 0, right = 0, lower = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (image->pixelAt(x, y).a > 16) (x < 100 ? left : right) += 1, lower += y > 100;
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    EXPECT_EQ(lower, 0);   // all in the upper half

    // Started at the anchor (a centred text would move with its whole width).
    const std::string longText(400, 'W');
    auto full = ring(longText, 4.712389f);
    full->setTextAlignment(0);
    EXPECT_EQ(full->characterSpacing(), 0);
    gfx::ImagePtr once = full->snapshotImage(1);
    EXPECT_EQ(full->characterSpacing(), 1);   // 0 draws as 1 and is kept
    auto twice = ring(longText + longText, 4.712389f);
    twice->setTextAlignment(0);
    EXPECT_EQ(differingPixels(*once, *twice->snapshotImage(1)), 0);
}

TEST(CircleTypeView, KerningCacheFollowsAttributesAndMemoryWarnings) {
    auto view = ring("VAVA", 0);
    view->snapshotImage(1);
    ASSERT_TRUE(view->kerningCacheDictionary());
    EXPECT_EQ(view->kerningCacheDictionary()->count("VA"), 1u);
    EXPECT_EQ(view->kerningCacheDictionary()->count("AV"), 1u);
    EXPECT_FLOAT_EQ(view->kerningForCharacter("A", "V"), (*view->kerningCacheDictionary())["VA"]);

    view->setColor(gfx::Color::displayP3(1, 0, 0));
    EXPECT_TRUE(view->kerningCacheDictionary()->empty());
    EXPECT_EQ(*view->textAttributes().foregroundColor, gfx::Color::displayP3(1, 0, 0));

    view->snapshotImage(1);
    EXPECT_FALSE(view->kerningCacheDictionary()->empty());
    base::NotificationCenter::defaultCenter().post(ui::kApplicationDidReceiveMemoryWarning);
    EXPECT_TRUE(view->kerningCacheDictionary()->empty());

    view->setDisableKerningCache(true);
    EXPECT_EQ(view->kerningCacheDictionary(), nullptr);
    view->snapshotImage(1);
    view->setDisableKerningCache(false);
    EXPECT_TRUE(view->kerningCacheDictionary()->empty());
}

TEST(CircleTypeView, EmptyTextAndTinyViewsDrawNothing) {
    auto empty = ring("", 0);
    EXPECT_EQ(inkPixels(*empty->snapshotImage(1)), 0);
    auto tiny = ui::make<vl::CircleTypeView>(gfx::Rect{0, 0, 10, 10});
    tiny->setTextAttributes(attributes(30));
    tiny->setText("Too big");
    tiny->layoutIfNeeded();
    EXPECT_EQ(inkPixels(*tiny->snapshotImage(1)), 0);
    EXPECT_FLOAT_EQ(empty->maximumRadiusWithStringSize({50, 20}, 0), 80);
    EXPECT_FLOAT_EQ(empty->maximumRadiusWithStringSize({50, 20}, 1), 90);
    EXPECT_FLOAT_EQ(empty->maximumRadiusWithStringSize({50, 20}, 2), 100);
}

}  // namespace
