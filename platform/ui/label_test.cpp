// Labels: fitting sizes in bounded and unbounded boxes, the font override of attributed text,
// shrink-to-fit, and where the text is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"

namespace {

const char* kLong = "The quick brown fox jumps over the lazy dog and runs far away";

gfx::AttributedString plain(const std::string& text, const gfx::Font& font) {
    gfx::TextAttributes a;
    a.font = font;
    return gfx::AttributedString(text, a);
}

// Ink extent (alpha above half) of a picture: min x, min y, max x, max y; all -1 when empty.
struct Ink {
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
};
Ink inkOf(const gfx::ImagePtr& img) {
    Ink ink;
    const gfx::Size px = img->pixelSize();
    for (int y = 0; y < int(px.height); ++y) {
        for (int x = 0; x < int(px.width); ++x) {
            if (img->pixelAt(x, y).a <= 128) continue;
            if (ink.minX < 0 || x < ink.minX) ink.minX = x;
            if (ink.minY < 0 || y < ink.minY) ink.minY = y;
            ink.maxX = std::max(ink.maxX, x);
            ink.maxY = std::max(ink.maxY, y);
        }
    }
    return ink;
}

TEST(Label, SizeThatFitsInBoundedAndUnboundedBoxes) {
    const gfx::Font font = gfx::Font::systemFont(17);
    const gfx::Size oneLine = gfx::textSize(plain("Hello world", font));
    const double lineHeight = gfx::textSize(plain("Hg", font)).height;
    const int linesIn100 = gfx::lineCount(plain(kLong, font), 100);
    ASSERT_GE(linesIn100, 3);

    struct Case {
        const char* name;
        const char* text;
        int lines;
        gfx::Size box;
        double width;    // expected; < 0: at most -width
        int lineCount;   // expected height in lines
    };
    const double natural = std::ceil(oneLine.width - 1e-6);
    const Case cases[] = {
        {"zero box is unlimited", "Hello world", 1, {0, 0}, natural, 1},
        {"2147483647 is unlimited", "Hello world", 1, {2147483647, 2147483647}, natural, 1},
        {"999 x 999", "Hello world", 0, {999, 999}, natural, 1},
        {"huge width, zero height", "Hello world", 0, {9999999, 0}, natural, 1},
        {"wraps in 100 pt", kLong, 0, {100, 999}, -100, linesIn100},
        {"wraps in 100 pt, unbounded height", kLong, 0, {100, 2147483647}, -100, linesIn100},
        {"two lines at most", kLong, 2, {100, 999}, -100, 2},
        {"a short box keeps one line", kLong, 0, {100, 25}, -100, 1},
        {"one line cut to the width", kLong, 1, {100, 999}, -100, 1},
        {"empty", "", 0, {100, 100}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 10, 10});
        label->setFont(font);
        label->setNumberOfLines(c.lines);
        label->setText(c.text);
        const gfx::Size s = label->sizeThatFits(c.box);
        if (c.width >= 0)
            EXPECT_DOUBLE_EQ(s.width, c.width);
        else
            EXPECT_LE(s.width, -c.width);
        EXPECT_NEAR(s.height, std::ceil(c.lineCount * lineHeight), 1.01);
        if (c.lineCount == 0) {
            EXPECT_EQ(s, (gfx::Size{0, 0}));
        }
    }

    // Rounded up to the screen's pixel grid.
    const double before = gfx::ImageRenderer::defaultScale();
    gfx::ImageRenderer::setDefaultScale(3);
    auto label = ui::make<ui::Label>(gfx::Rect{});
    label->setFont(font);
    label->setText("Hello world");
    const gfx::Size s = label->intrinsicContentSize();
    EXPECT_NEAR(s.width * 3, std::round(s.width * 3), 1e-9);
    EXPECT_GE(s.width, oneLine.width);
    EXPECT_LT(s.width - oneLine.width, 1.0 / 3);
    gfx::ImageRenderer::setDefaultScale(before);
}

TEST(Label, SettingTheFontOverridesTheWholeAttributedText) {
    gfx::TextAttributes big;
    big.font = gfx::Font::boldSystemFont(30);
    big.foregroundColor = gfx::Color::p3(255, 0, 0);
    gfx::TextAttributes small;
    small.font = gfx::Font::systemFont(10);
    small.foregroundColor = gfx::Color::p3(0, 0, 255);
    gfx::AttributedString text("Big ", big);
    text.append(gfx::AttributedString("small", small));

    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 200, 50});
    label->setAttributedText(text);
    EXPECT_EQ(label->font(), gfx::Font::boldSystemFont(30));   // read back from the first character

    const gfx::Font f = gfx::Font::systemFont(15);
    label->setFont(f);
    for (const auto& run : label->attributedText().runs()) EXPECT_EQ(run.attributes.font, f);
    EXPECT_EQ(label->attributedText().attributesAt(5).foregroundColor, gfx::Color::p3(0, 0, 255));   // kept

    auto reference = ui::make<ui::Label>(gfx::Rect{});
    reference->setFont(f);
    reference->setText("Big small");
    EXPECT_EQ(label->sizeThatFits({0, 0}), reference->sizeThatFits({0, 0}));

    // The default text colour follows the appearance.
    auto host = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    host->addSubview(reference);
    EXPECT_EQ(reference->textColor(), gfx::Color::black());
    host->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_EQ(reference->textColor(), gfx::Color::whiteColor());
}

TEST(Label, ShrinksToFitTheWidth) {
    struct Case {
        const char* name;
        double width;   // as a share of the text's natural width
        bool adjusts;
        double minimum;
        double lowest, highest;   // expected factor range
    };
    const Case cases[] = {
        {"fits: no shrink", 1.2, true, 0.5, 1, 1},
        {"shrinks within the minimum", 0.7, true, 0.5, 0.6, 0.75},
        {"stops at the minimum", 0.3, true, 0.5, 0.5, 0.5},
        {"minimum 0 shrinks as far as needed", 0.3, true, 0, 0.25, 0.35},
        {"off", 0.3, false, 0.5, 1, 1},
    };
    const std::string text = "A fairly long title";
    const double natural = gfx::textSize(plain(text, gfx::Font::systemFont(17))).width;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double width = std::round(c.width * natural);
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, width, 30});
        label->setFont(gfx::Font::systemFont(17));
        label->setText(text);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumScaleFactor(c.minimum);
        const double f = label->actualScaleFactor();
        EXPECT_GE(f, c.lowest - 1e-9);
        EXPECT_LE(f, c.highest + 1e-9);
        if (c.adjusts && c.highest < 1) {
            // Drawn: all the ink inside the bounds, and reaching across most of the width.
            auto img = label->snapshotImage(2);
            ASSERT_TRUE(img);
            const Ink ink = inkOf(img);
            ASSERT_GE(ink.minX, 0);
            if (c.lowest != c.highest) {
                EXPECT_LT(ink.maxX, int(width * 2) - 1);
                EXPECT_GT(ink.maxX, int(width * 2 * 0.85));
            }
        }
    }
}

TEST(Label, DrawsVerticallyCentredAndAligned) {
    const gfx::Font font = gfx::Font::systemFont(40);
    const double lh = gfx::textSize(plain("H", font)).height;
    struct Case {
        gfx::TextAlignment alignment;
        double inkCentreX;   // < 0: right-aligned, ink ends near the right edge
    };
    const Case cases[] = {{gfx::TextAlignment::Left, -1}, {gfx::TextAlignment::Center, 150}, {gfx::TextAlignment::Right, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 300, 120});
        label->setFont(font);
        label->setText("HHH");
        label->setTextAlignment(c.alignment);
        auto img = label->snapshotImage(1);
        ASSERT_TRUE(img);
        const Ink ink = inkOf(img);
        ASSERT_GE(ink.minY, 0);
        // The line box is centred: the capitals sit on the baseline, cap height above it.
        const double top = (120 - lh) / 2;
        const double tolerance = font.leading() / 2 + 1.5;
        EXPECT_NEAR(ink.maxY + 1, top + font.ascender(), tolerance);
        EXPECT_NEAR(ink.minY, top + font.ascender() - font.capHeight(), tolerance);
        if (c.inkCentreX > 0) {
            EXPECT_NEAR((ink.minX + ink.maxX + 1) / 2.0, c.inkCentreX, 2.5);
        } else if (c.inkCentreX == -1) {
            EXPECT_LT(ink.minX, 8);
        } else {
            EXPECT_GT(ink.maxX, 300 - 8);
        }
    }

    // A shadow draws the text again underneath, moved by the offset (points, y down).
    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 100, 60});
    label->setFont(font);
    label->setText("I");
    label->setTextColor(gfx::Color::p3(0, 0, 0));
    auto plainInk = inkOf(label->snapshotImage(1));
    label->setShadowColor(gfx::Color::p3(255, 0, 0));
    label->setShadowOffset({0, 6});
    auto shadowed = label->snapshotImage(1);
    const Ink ink = inkOf(shadowed);
    EXPECT_EQ(ink.minY, plainInk.minY);
    EXPECT_NEAR(ink.maxY, plainInk.maxY + 6, 1);
    const gfx::RGBA8 below = shadowed->pixelAt((plainInk.minX + plainInk.maxX) / 2, plainInk.maxY + 4);
    EXPECT_GT(below.r, 200);
    EXPECT_LT(below.g, 60);
}


// A label that counts how often it draws its text.
class CountingLabel : public ui::Label {
public:
    int draws = 0;
    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override {
        ++draws;
        Label::drawRect(ctx, rect);
    }
};

// The label on grey at `scale`, its bounds' corner at (x, y) points: through its layer (the kept
// picture), or with drawRect straight into the context.
gfx::ImagePtr drawLabel(CountingLabel& label, double scale, double x, double y, bool inPlace) {
    return gfx::renderImage({80, 40}, true, scale, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::white(0.8));
        ctx.fillRect({0, 0, 80, 40});
        ctx.translate(x, y);
        if (!inPlace) {
            label.layer()->renderInContext(ctx);
            return;
        }
        ctx.clipToRect(label.bounds());
        label.drawRect(ctx, label.bounds());
    });
}

int largestDifference(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    int worst = 0;
    const gfx::Size px = a->pixelSize();
    for (int y = 0; y < int(px.height); ++y) {
        for (int x = 0; x < int(px.width); ++x) {
            const gfx::RGBA8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    }
    return worst;
}

TEST(Label, KeepsItsDrawnTextUntilItChangesAndShowsTheSamePixels) {
    auto label = ui::make<CountingLabel>(gfx::Rect{0, 0, 70, 30});
    label->setFont(gfx::Font::italicSystemFont(15));
    label->setText("Kept Wg");
    label->setTextColor(gfx::Color::p3(4, 178, 106));

    // Kept and drawn in place agree at any scale and sub-pixel phase, up to one composite's rounding.
    struct Case {
        double scale, x, y;
        int draws;   // drawRect calls so far through the layer
    };
    const Case cases[] = {
        {3, 2.11, 5.37, 1},
        {3, 2.11, 5.37, 1},                   // unchanged: the kept picture
        {3, 2.11 + 1.0 / 3, 5.37 + 2.0, 1},   // a move by whole pixels
        {3, 2.61, 5.37, 2},                   // another phase draws again
        {2, 2.61, 5.37, 3},                   // another scale too
        {3, 2.61, 5.37, 3},                   // and both are kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        const gfx::ImagePtr kept = drawLabel(*label, c.scale, c.x, c.y, false);
        EXPECT_EQ(label->draws, c.draws);
        const gfx::ImagePtr direct = drawLabel(*label, c.scale, c.x, c.y, true);
        label->draws = c.draws;
        EXPECT_LE(largestDifference(kept, direct), 1);
        EXPECT_LT(inkOf(kept).minX, inkOf(kept).maxX);   // text was drawn at all
    }

    // Any change of the text, its colour or the bounds draws it again.
    const gfx::ImagePtr before = drawLabel(*label, 3, 2.61, 5.37, false);
    label->setText("Changed");
    EXPECT_GT(largestDifference(drawLabel(*label, 3, 2.61, 5.37, false), before), 100);
    label->setTextColor(gfx::Color::p3(255, 0, 0));
    drawLabel(*label, 3, 2.61, 5.37, false);
    label->setBounds({0, 0, 70, 20});
    const gfx::ImagePtr smaller = drawLabel(*label, 3, 2.61, 5.37, false);
    EXPECT_EQ(label->draws, 6);
    EXPECT_LE(largestDifference(smaller, drawLabel(*label, 3, 2.61, 5.37, true)), 1);
}

}  // namespace
