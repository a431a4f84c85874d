#include "platform/gfx/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"

namespace {

using gfx::AttributedString;
using gfx::TextAttributes;

TextAttributes attrs(const char* fontName, double size, gfx::Color color = gfx::Color::black()) {
    TextAttributes a;
    a.font = gfx::Font::named(fontName, size);
    a.foregroundColor = color;
    return a;
}

TextAttributes withStyle(TextAttributes a, gfx::LineBreakMode mode, gfx::TextAlignment align = gfx::TextAlignment::Left,
                         double lineSpacing = 0) {
    gfx::ParagraphStyle p;
    p.lineBreakMode = mode;
    p.alignment = align;
    p.lineSpacing = lineSpacing;
    a.paragraphStyle = p;
    return a;
}

// Ink statistics of a bitmap region (pixels with alpha above a threshold), in stored rows (top
// row first).
struct Ink {
    int count = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    double sumX = 0, sumY = 0;
    double cx() const { return count ? sumX / count : 0; }
    double cy() const { return count ? sumY / count : 0; }
};

Ink measureInk(const gfx::Bitmap& b, const std::function<bool(gfx::RGBA8)>& isInk) {
    Ink ink;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            if (!isInk(b.pixelAt(x, y))) continue;
            ink.count++;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            ink.sumX += x;
            ink.sumY += y;
        }
    }
    return ink;
}

bool anyInk(gfx::RGBA8 p) { return p.a > 40; }

std::unique_ptr<gfx::BitmapContext> makeContext(int w, int h, gfx::BitmapContext::Origin origin, double scale = 1) {
    auto ctx = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(), origin,
                                          scale);
    EXPECT_TRUE(ctx);
    return ctx;
}

TEST(TextMeasure, WidthsArePinnedForTheMappedFonts) {
    // Computed once with the installed faces and pinned: "Hello" at 40 pt.
    struct Case {
        const char* font;
        double width;
        double height;   // ascent + descent (+ leading, 0 in these faces)
    };
    const Case cases[] = {
        {"HelveticaNeue", 91.09, 57.28},        // TeX Gyre Heros
        {"TeXGyreHeros-Regular", 91.09, 57.28},  // the same face by its own name
        {"Inter-Regular", 95.70, 48.41},
        {"HelveticaNeue-Bold", 97.77, 57.28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        AttributedString s("Hello", attrs(c.font, 40));
        gfx::Rect r = gfx::boundingRect(s, {1e9, 1e9});
        EXPECT_EQ(r.origin, (gfx::Point{0, 0}));
        EXPECT_NEAR(r.width(), c.width, 0.3);
        EXPECT_NEAR(r.height(), c.height, 0.3);
        EXPECT_EQ(gfx::textSize(s), r.size);
    }
    // The system font measures as Inter, and measurement is stable across calls.
    TextAttributes sys;
    sys.font = gfx::Font::systemFont(40);
    EXPECT_NEAR(gfx::textSize(AttributedString("Hello", sys)).width, 95.70, 0.3);
    EXPECT_EQ(gfx::textSize(AttributedString("Hello", sys)), gfx::textSize(AttributedString("Hello", sys)));
    // Font leading off and on agree for faces without leading; no line fragment origin puts the
    // origin on the baseline.
    AttributedString s("Hello", attrs("HelveticaNeue", 40));
    gfx::Rect baseline = gfx::boundingRect(s, {1e9, 1e9}, 0);
    EXPECT_NEAR(baseline.y(), -45.92, 0.05);
    EXPECT_NEAR(baseline.height(), 57.28, 0.3);
}

TEST(TextMeasure, WrappingGivesTheExpectedLines) {
    const char* pangram = "The quick brown fox jumps over the lazy dog";
    auto a = attrs("HelveticaNeue", 20);
    double lineHeight = gfx::Font::named("HelveticaNeue", 20)->lineHeight();
    struct Case {
        const char* text;
        gfx::LineBreakMode mode;
        double width;
        int lines;
    };
    const Case cases[] = {
        {pangram, gfx::LineBreakMode::WordWrap, 0, 1},           // no width: one line
        {pangram, gfx::LineBreakMode::WordWrap, 1e9, 1},
        {pangram, gfx::LineBreakMode::WordWrap, 150, 3},
        {pangram, gfx::LineBreakMode::WordWrap, 60, 9},
        {pangram, gfx::LineBreakMode::TruncateTail, 150, 1},     // truncating modes keep one line
        {pangram, gfx::LineBreakMode::Clip, 150, 1},
        {"one\ntwo\r\nthree\n", gfx::LineBreakMode::WordWrap, 0, 4},   // a trailing break starts an empty line
        {"Supercalifragilistic", gfx::LineBreakMode::WordWrap, 60, 3}, // a long word wraps by character
        {"Supercalifragilistic", gfx::LineBreakMode::CharWrap, 60, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.width));
        AttributedString s(c.text, withStyle(a, c.mode, gfx::TextAlignment::Left, 5));
        gfx::TextLayout layout(s, {c.width, 0});
        EXPECT_EQ(layout.lineCount(), c.lines);
        EXPECT_EQ(gfx::lineCount(s, c.width), c.lines);
        // Line fragments: n line heights plus the spacing between them.
        EXPECT_NEAR(layout.size().height, c.lines * lineHeight + (c.lines - 1) * 5, 0.05);
        if (c.width > 0 && c.width < 1e9) {
            EXPECT_LE(layout.size().width, c.width + 1e-6);
        }
        // Lines cover the text in order, on character boundaries.
        std::size_t next = 0;
        for (const auto& line : layout.lines()) {
            EXPECT_GE(line.characters.location, next);
            next = line.characters.end();
        }
    }
}

TEST(TextMeasure, CharactersAreGraphemeClusters) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
    const std::string accented = "e\xCC\x81";                                                              // e + acute
    AttributedString s("a" + family + "b" + accented + "\xE4\xBD\xA0\xE5\xA5\xBD", attrs("HelveticaNeue", 30));
    EXPECT_EQ(s.length(), 6u);
    EXPECT_EQ(s.substring({1, 1}).string(), family);
    EXPECT_EQ(s.substring({3, 1}).string(), accented);

    // Runs over character ranges never split a cluster.
    TextAttributes red = attrs("HelveticaNeue", 30, gfx::Color::p3(255, 0, 0));
    s.setAttributes(red, {1, 1});
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].byteEnd - s.runs()[1].byteStart, family.size());
    gfx::CharacterRange effective;
    EXPECT_EQ(s.attributesAt(1, &effective), red);
    EXPECT_EQ(effective, (gfx::CharacterRange{1, 1}));

    // Wrapping one character per line keeps every cluster whole.
    AttributedString narrow(family + family + accented + accented + "\xE4\xBD\xA0\xE5\xA5\xBD",
                            withStyle(attrs("HelveticaNeue", 30), gfx::LineBreakMode::CharWrap));
    gfx::TextLayout layout(narrow, {5, 0});
    EXPECT_EQ(layout.lineCount(), 6);
    for (const auto& line : layout.lines()) EXPECT_EQ(line.characters.length, 1u);

    // Appending a combining mark joins it to the last character.
    AttributedString e("e", attrs("HelveticaNeue", 30));
    e.append(AttributedString("\xCC\x81", red));
    EXPECT_EQ(e.length(), 1u);

    // Invalid UTF-8 is replaced, not trusted.
    AttributedString broken(std::string("ok\xFF\xC3", 4), attrs("HelveticaNeue", 30));
    EXPECT_EQ(broken.string(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_GT(gfx::textSize(broken).width, 0);
}

TEST(TextMeasure, TruncationEndsTheLastLineWithAnEllipsis) {
    const char* text = "The quick brown fox jumps over the lazy dog";
    auto a = attrs("HelveticaNeue", 20);
    for (auto mode : {gfx::LineBreakMode::TruncateTail, gfx::LineBreakMode::TruncateHead,
                      gfx::LineBreakMode::TruncateMiddle}) {
        gfx::TextLayout layout(AttributedString(text, withStyle(a, mode)), {150, 0});
        EXPECT_EQ(layout.lineCount(), 1);
        EXPECT_TRUE(layout.truncated());
        EXPECT_FALSE(layout.fits());
        EXPECT_LE(layout.size().width, 150);
        EXPECT_GT(layout.size().width, 120);
    }
    // Wrapped text in a box two lines high: the rest is left out, and with the option the second
    // line ends in an ellipsis.
    double lh = gfx::Font::named("HelveticaNeue", 20)->lineHeight();
    AttributedString wrapped(text, withStyle(a, gfx::LineBreakMode::WordWrap));
    gfx::TextLayout plain(wrapped, {150, 2 * lh + 1});
    EXPECT_EQ(plain.lineCount(), 2);
    EXPECT_TRUE(plain.truncated());
    gfx::TextLayout ellipsis(wrapped, {150, 2 * lh + 1}, gfx::kTextLineFragmentsAndLeading | gfx::TextTruncatesLastVisibleLine);
    EXPECT_EQ(ellipsis.lineCount(), 2);
    EXPECT_LE(ellipsis.size().width, 150);
    EXPECT_EQ(ellipsis.lines()[1].characters.end(), wrapped.length());
    // A box lower than one line still shows the first line.
    EXPECT_EQ(gfx::TextLayout(wrapped, {150, 3}).lineCount(), 1);
}

TEST(TextMeasure, ShrinkToFitFindsTheLargestFactor) {
    AttributedString s("A long caption that needs several lines at its natural size to fit anywhere",
                       attrs("HelveticaNeue", 30));
    gfx::Size box{200, 80};
    EXPECT_FALSE(gfx::TextLayout(s, box).fits());

    gfx::TextDrawingContext dc;
    dc.minimumScaleFactor = 0.1;
    gfx::Rect r = gfx::boundingRect(s, box, gfx::kTextLineFragmentsAndLeading, &dc);
    EXPECT_LT(dc.actualScaleFactor, 1.0);
    EXPECT_GE(dc.actualScaleFactor, 0.1);
    EXPECT_EQ(dc.totalBounds, r);
    EXPECT_LE(r.height(), box.height);
    EXPECT_TRUE(gfx::TextLayout(s, box, gfx::kTextLineFragmentsAndLeading, 0, dc.actualScaleFactor).fits());
    EXPECT_FALSE(gfx::TextLayout(s, box, gfx::kTextLineFragmentsAndLeading, 0, dc.actualScaleFactor + 0.02).fits());

    // A minimum of 0 never shrinks; text that fits keeps factor 1.
    gfx::TextDrawingContext none;
    gfx::boundingRect(s, box, gfx::kTextLineFragmentsAndLeading, &none);
    EXPECT_EQ(none.actualScaleFactor, 1.0);
    EXPECT_EQ(gfx::fittingScaleFactor(AttributedString("Hi", attrs("HelveticaNeue", 30)), box, 0.5), 1.0);
    // A factor that cannot be reached stops at the minimum.
    EXPECT_EQ(gfx::fittingScaleFactor(s, {20, 5}, 0.5), 0.5);
}

TEST(TextMeasure, PerCharacterPlacement) {
    auto a = attrs("HelveticaNeue", 40);
    EXPECT_GT(gfx::characterSize("W", a).width, 2 * gfx::characterSize("i", a).width);
    EXPECT_GT(gfx::kerning("A", "V", a), 1.0);           // a kerned pair pulls together
    EXPECT_NEAR(gfx::kerning("H", "H", a), 0.0, 1e-6);
    EXPECT_EQ(gfx::characterSize("", a), (gfx::Size{0, 0}));
    // A space has its width (text on a circle advances over it); so does white space ending a
    // text, while white space at a wrap point does not widen its line.
    EXPECT_NEAR(gfx::characterSize(" ", a).width, 11.12, 0.1);
    EXPECT_NEAR(gfx::characterSize("a ", a).width - gfx::characterSize("a", a).width, 11.12, 0.1);
    gfx::TextLayout wrapped(AttributedString("aaaa bbbb", a), {gfx::characterSize("aaaa b", a).width, 0});
    ASSERT_EQ(wrapped.lineCount(), 2);
    EXPECT_NEAR(wrapped.lines()[0].rect.width(), gfx::characterSize("aaaa", a).width, 1e-6);
}

TEST(TextMeasure, RunAttributesChangeTheLayout) {
    auto a = attrs("HelveticaNeue", 40);
    gfx::Size plain = gfx::textSize(AttributedString("Hello", a));
    // Kerning adds space after each character; a raised baseline makes room above.
    TextAttributes kerned = a;
    kerned.kerning = 5;
    EXPECT_NEAR(gfx::textSize(AttributedString("Hello", kerned)).width - plain.width, 25, 0.1);
    TextAttributes raised = a;
    raised.baselineOffset = 10;
    EXPECT_NEAR(gfx::textSize(AttributedString("Hello", raised)).height - plain.height, 10, 0.1);
    // A line takes the height of its largest font.
    AttributedString mixed("small", attrs("HelveticaNeue", 20));
    mixed.append(AttributedString("BIG", attrs("HelveticaNeue", 60)));
    EXPECT_NEAR(gfx::textSize(mixed).height, gfx::Font::named("HelveticaNeue", 60)->lineHeight(), 0.05);
    EXPECT_NEAR(gfx::textSize(mixed).width,
                gfx::textSize(AttributedString("small", attrs("HelveticaNeue", 20))).width +
                    gfx::textSize(AttributedString("BIG", attrs("HelveticaNeue", 60))).width,
                0.1);
    // Justified lines but the last fill the width; right-aligned lines end at it.
    const char* text = "The quick brown fox jumps over the lazy dog";
    gfx::TextLayout justified(AttributedString(text, withStyle(a, gfx::LineBreakMode::WordWrap, gfx::TextAlignment::Justified)),
                              {300, 0});
    ASSERT_GT(justified.lineCount(), 1);
    EXPECT_NEAR(justified.lines()[0].rect.width(), 300, 0.5);
    EXPECT_LT(justified.lines().back().rect.width(), 300);
    gfx::TextLayout right(AttributedString(text, withStyle(a, gfx::LineBreakMode::WordWrap, gfx::TextAlignment::Right)),
                          {300, 0});
    for (const auto& line : right.lines()) EXPECT_NEAR(line.rect.maxX(), 300, 1e-6);
}

TEST(TextMeasure, BadInputMeasuresAsNothingWithoutCrashing) {
    EXPECT_EQ(gfx::textSize(AttributedString()), (gfx::Size{0, 0}));
    EXPECT_EQ(gfx::lineCount(AttributedString(), 100), 0);
    const double nan = std::nan("");
    for (double size : {0.0, -12.0, nan, 1e12}) {
        SCOPED_TRACE(size);
        TextAttributes a;
        a.font = gfx::Font::systemFont(size);
        gfx::Size s = gfx::textSize(AttributedString("Hello", a));
        EXPECT_TRUE(std::isfinite(s.width) && std::isfinite(s.height));
        EXPECT_GE(s.width, 0);
    }
    AttributedString hello("Hello", attrs("HelveticaNeue", 20));
    for (gfx::Size box : {gfx::Size{nan, nan}, gfx::Size{-5, -5}, gfx::Size{INFINITY, INFINITY}}) {
        EXPECT_EQ(gfx::boundingRect(hello, box), gfx::boundingRect(hello, {0, 0}));
    }
    gfx::TextDrawingContext dc;
    dc.minimumScaleFactor = nan;
    EXPECT_EQ(gfx::boundingRect(hello, {5, 5}, gfx::kTextLineFragmentsAndLeading, &dc).size.height > 0, true);
    EXPECT_EQ(dc.actualScaleFactor, 1.0);
}

// --- Drawing ---------------------------------------------------------------------------------

TEST(TextDraw, InkStaysInsideTheMeasuredRectangle) {
    AttributedString s("Hagen jumps quickly", withStyle(attrs("HelveticaNeue", 24), gfx::LineBreakMode::WordWrap,
                                                         gfx::TextAlignment::Center));
    gfx::Rect box(20, 10, 150, 200);
    gfx::Rect measured = gfx::boundingRect(s, box.size);
    ASSERT_EQ(gfx::lineCount(s, box.width()), 2);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto image = gfx::renderImage({200, 220}, false, scale, [&](gfx::BitmapContext& ctx) {
            gfx::drawText(s, box, ctx);
        });
        ASSERT_TRUE(image);
        const gfx::Bitmap& b = *image->bitmap();
        Ink ink = measureInk(b, anyInk);
        EXPECT_GT(ink.count, 300 * scale * scale);
        // Glyph ink may reach a pixel past the line box for antialiasing.
        EXPECT_GE(ink.minX, (box.x() - 1) * scale);
        EXPECT_LE(ink.maxX, (box.x() + box.width() + 1) * scale);
        EXPECT_GE(ink.minY, (box.y() - 1) * scale);
        EXPECT_LE(ink.maxY, (box.y() + measured.height() + 1) * scale);
        // Centred lines: the ink is centred in the box.
        EXPECT_NEAR((ink.minX + ink.maxX) / 2.0 / scale, box.midX(), 3);
    }
}

TEST(TextDraw, BottomLeftContextsDrawUprightLikeTopLeftOnes) {
    // "T" has its bar at the top: upright text has more ink in the top of the line box.
    AttributedString s("TT", attrs("HelveticaNeue", 60));
    gfx::Size size = gfx::textSize(s);
    const int W = 160, H = 100;
    gfx::Rect topLeftBox(10, 15, size.width, size.height);
    auto top = makeContext(W, H, gfx::BitmapContext::Origin::TopLeft);
    gfx::drawText(s, topLeftBox, *top);
    auto bottom = makeContext(W, H, gfx::BitmapContext::Origin::BottomLeft);
    // The same place given the bottom-left way: y = H - (top + height).
    gfx::drawText(s, gfx::Rect(10, H - (15 + size.height), size.width, size.height), *bottom);

    Ink a = measureInk(top->bitmap(), anyInk);
    Ink b = measureInk(bottom->bitmap(), anyInk);
    ASSERT_GT(a.count, 500);
    EXPECT_NEAR(a.count, b.count, a.count * 0.02);
    EXPECT_NEAR(a.cx(), b.cx(), 0.5);
    EXPECT_NEAR(a.cy(), b.cy(), 0.5);
    // Upright: the bar (top third of the ink) holds more ink than the bottom third.
    auto inkRows = [](const gfx::Bitmap& bm, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < bm.width(); ++x) n += anyInk(bm.pixelAt(x, y));
        return n;
    };
    for (const auto* ctx : {top.get(), bottom.get()}) {
        Ink ink = measureInk(ctx->bitmap(), anyInk);
        int third = (ink.maxY - ink.minY + 1) / 3;
        EXPECT_GT(inkRows(ctx->bitmap(), ink.minY, ink.minY + third),
                  2 * inkRows(ctx->bitmap(), ink.maxY + 1 - third, ink.maxY + 1));
    }
    // A bottom-left context flipped by its caller reads y down, like a view's context.
    auto flipped = makeContext(W, H, gfx::BitmapContext::Origin::BottomLeft);
    flipped->translate(0, H);
    flipped->scale(1, -1);
    gfx::drawText(s, topLeftBox, *flipped);
    Ink f = measureInk(flipped->bitmap(), anyInk);
    EXPECT_NEAR(f.cx(), a.cx(), 0.5);
    EXPECT_NEAR(f.cy(), a.cy(), 0.5);
    // An explicit orientation overrides the transform: y-up reading in a top-left context turns the
    // text upside down about the box's middle.
    auto forced = makeContext(W, H, gfx::BitmapContext::Origin::TopLeft);
    gfx::drawText(s, topLeftBox, *forced, gfx::kTextLineFragmentsAndLeading, nullptr, gfx::TextOrientation::YUp);
    Ink u = measureInk(forced->bitmap(), anyInk);
    EXPECT_NEAR(u.cy() + 0.5, 2 * topLeftBox.midY() - (a.cy() + 0.5), 0.5);   // pixel centres
    // A point in y-up space is the top-left of the text as well.
    auto atPoint = makeContext(W, H, gfx::BitmapContext::Origin::BottomLeft);
    gfx::drawText(s, gfx::Point{10, H - 15.0}, *atPoint);
    Ink c = measureInk(atPoint->bitmap(), anyInk);
    EXPECT_NEAR(c.cy(), a.cy(), 0.5);
}

TEST(TextDraw, StrokeWidthSignChoosesFillAndOutline) {
    // A big "O": red fill, blue outline. The middle of its left stroke tells fill from outline.
    const gfx::Color red = gfx::Color::p3(255, 0, 0), blue = gfx::Color::p3(0, 0, 255);
    auto draw = [&](double strokeWidth) {
        TextAttributes a = attrs("HelveticaNeue-Bold", 200, red);
        a.strokeColor = blue;
        a.strokeWidth = strokeWidth;
        auto ctx = makeContext(220, 240, gfx::BitmapContext::Origin::TopLeft);
        gfx::drawText(AttributedString("O", a), gfx::Point{10, 0}, *ctx);
        return ctx;
    };
    auto filled = draw(0);
    // The left stroke of the O along the middle row: first run of ink.
    const gfx::Bitmap& f = filled->bitmap();
    Ink ink = measureInk(f, anyInk);
    int row = (ink.minY + ink.maxY) / 2;
    int x0 = ink.minX, x1 = x0;
    while (x1 < f.width() && anyInk(f.pixelAt(x1, row))) ++x1;
    ASSERT_GT(x1 - x0, 20);   // the stroke is thick enough to have a middle
    int mid = (x0 + x1) / 2;

    auto isRed = [](gfx::RGBA8 p) { return p.a > 200 && p.r > 200 && p.b < 60; };
    auto isBlue = [](gfx::RGBA8 p) { return p.a > 200 && p.b > 200 && p.r < 60; };
    struct Case {
        double width;
        bool middleRed, middleEmpty, outlineBlue;
    };
    const Case cases[] = {{0, true, false, false}, {-3, true, false, true}, {3, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto ctx = draw(c.width);
        const gfx::Bitmap& b = ctx->bitmap();
        EXPECT_EQ(isRed(b.pixelAt(mid, row)), c.middleRed);
        EXPECT_EQ(b.pixelAt(mid, row).a < 10, c.middleEmpty);
        EXPECT_EQ(measureInk(b, isBlue).count > 100, c.outlineBlue);
        // Outline only: the centre of the O stays hollow and nothing is red.
        if (c.width > 0) {
            EXPECT_EQ(measureInk(b, isRed).count, 0);
        }
    }
}

TEST(TextDraw, ShadowFollowsTheContextsOrigin) {
    const gfx::Color red = gfx::Color::p3(255, 0, 0);
    TextAttributes a = attrs("HelveticaNeue-Bold", 50, red);
    gfx::TextShadow shadow;
    shadow.color = gfx::Color::p3(0, 0, 255);
    shadow.offset = {12, 12};
    a.shadow = shadow;
    EXPECT_EQ(gfx::TextShadow{}.offset, (gfx::Size{0, -3}));   // the platform's default offset

    auto isRed = [](gfx::RGBA8 p) { return p.a > 200 && p.r > 200 && p.b < 60; };
    auto isBlue = [](gfx::RGBA8 p) { return p.a > 200 && p.b > 200 && p.r < 60; };
    struct Case {
        gfx::BitmapContext::Origin origin;
        double dyStored;   // shadow offset in stored rows
    };
    const Case cases[] = {{gfx::BitmapContext::Origin::TopLeft, 12}, {gfx::BitmapContext::Origin::BottomLeft, -12}};
    for (const auto& c : cases) {
        auto ctx = makeContext(200, 120, c.origin);
        gfx::drawText(AttributedString("HI", a), gfx::Rect(40, 30, 120, 60), *ctx);
        Ink text = measureInk(ctx->bitmap(), isRed);
        Ink shade = measureInk(ctx->bitmap(), isBlue);
        ASSERT_GT(text.count, 200);
        ASSERT_GT(shade.count, 100);
        // The visible shadow is the part the glyphs do not cover: it lies beyond the text towards
        // the offset, on both axes.
        EXPECT_GT(shade.maxX, text.maxX + 8);
        if (c.dyStored > 0) {
            EXPECT_GT(shade.maxY, text.maxY + 8);
        } else {
            EXPECT_LT(shade.minY, text.minY - 8);
        }
    }
}

TEST(TextDraw, CjkAndEmojiHaveGlyphsAndInk) {
    struct Case {
        const char* text;
        const char* font;
        const char* family;   // where the glyphs come from
    };
    const Case cases[] = {
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", "PingFang SC", "Noto Sans CJK SC"},  // 你好世界
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "HelveticaNeue", "Noto Sans CJK SC"},                       // fallback
        {"\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", "HelveticaNeue", "Noto Color Emoji"},               // 😀🎉
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AttributedString s(c.text, attrs(c.font, 40));
        gfx::TextLayout layout(s, {0, 0});
        EXPECT_EQ(layout.missingGlyphCount(), 0);
        auto used = layout.usedFamilies();
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(used.front(), c.family);
        auto ctx = makeContext(260, 80, gfx::BitmapContext::Origin::TopLeft);
        layout.draw(*ctx, gfx::Rect(5, 5, 250, 70));
        EXPECT_GT(measureInk(ctx->bitmap(), anyInk).count, 400);
    }
}

// Emoji come from the colour emoji font in their own colours, upright in both kinds of context, at
// the context's pixel density; drawing them leaves later layouts of the same text as wide.
TEST(TextDraw, EmojiDrawInColourUprightAndKeepTheirWidth) {
    AttributedString tree("\xF0\x9F\x8C\xB3", attrs("HelveticaNeue", 40, gfx::Color::black()));  // 🌳
    AttributedString treeAndText("\xF0\x9F\x8C\xB3x", attrs("HelveticaNeue", 40));
    const double width = gfx::TextLayout(treeAndText, {0, 0}).boundingRect().width();
    EXPECT_GT(width, 40 + gfx::TextLayout(AttributedString("x", attrs("HelveticaNeue", 40)), {0, 0}).boundingRect().width());
    gfx::TextLayout layout(tree, {0, 0});
    ASSERT_EQ(layout.usedFamilies(), (std::vector<std::string>{"Noto Color Emoji"}));
    auto green = [](gfx::RGBA8 p) { return p.a > 200 && p.g > p.r + 40 && p.g > p.b + 40; };
    auto brown = [](gfx::RGBA8 p) { return p.a > 200 && p.r > p.g + 20 && p.r > p.b + 30 && p.r < 220; };
    for (auto origin : {gfx::BitmapContext::Origin::TopLeft, gfx::BitmapContext::Origin::BottomLeft}) {
        for (double scale : {1.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << (origin == gfx::BitmapContext::Origin::TopLeft ? "top-left" : "bottom-left")
                                            << " scale " << scale);
            auto ctx = makeContext(int(80 * scale), int(80 * scale), origin, scale);
            layout.draw(*ctx, gfx::Rect(10, 10, 60, 60));
            Ink leaves = measureInk(ctx->bitmap(), green), trunk = measureInk(ctx->bitmap(), brown);
            EXPECT_GT(leaves.count, 400 * scale * scale);
            EXPECT_GT(trunk.count, 10 * scale * scale);
            EXPECT_LT(leaves.cy(), trunk.cy());  // the crown above the trunk (rows top first)
            // Where the layout put it: within its advance from the left edge.
            EXPECT_GE(leaves.minX, int(10 * scale) - 1);
            EXPECT_LE(leaves.maxX, int((10 + layout.boundingRect().width()) * scale) + 1);
        }
    }
    // Drawing an emoji must not change how wide the next layout of it is.
    EXPECT_DOUBLE_EQ(gfx::TextLayout(treeAndText, {0, 0}).boundingRect().width(), width);
}

TEST(TextDraw, TextTakesTheContextsAlphaPatternAndTransform) {
    AttributedString plain("HI", attrs("HelveticaNeue-Bold", 60));
    // Alpha.
    {
        auto ctx = makeContext(120, 80, gfx::BitmapContext::Origin::TopLeft);
        ctx->setAlpha(0.5);
        gfx::drawText(plain, gfx::Point{5, 5}, *ctx);
        Ink solid = measureInk(ctx->bitmap(), [](gfx::RGBA8 p) { return p.a > 200; });
        Ink half = measureInk(ctx->bitmap(), [](gfx::RGBA8 p) { return p.a > 110 && p.a < 145; });
        EXPECT_EQ(solid.count, 0);
        EXPECT_GT(half.count, 300);
    }
    // A pattern colour fills the glyphs with the picture.
    {
        auto tileCtx = makeContext(8, 8, gfx::BitmapContext::Origin::TopLeft);
        tileCtx->setFillColor(gfx::Color::p3(0, 200, 0));
        tileCtx->fillRect(gfx::Rect(0, 0, 8, 8));
        TextAttributes a = attrs("HelveticaNeue-Bold", 60, gfx::Color::pattern(tileCtx->makeImage()));
        auto ctx = makeContext(120, 80, gfx::BitmapContext::Origin::TopLeft);
        gfx::drawText(AttributedString("HI", a), gfx::Point{5, 5}, *ctx);
        Ink green = measureInk(ctx->bitmap(), [](gfx::RGBA8 p) { return p.a > 200 && p.g > 180 && p.r < 30; });
        EXPECT_GT(green.count, 300);
    }
    // Rotation about a point (text on a circle): a quarter turn clockwise stands "I" to the right of it.
    {
        auto ctx = makeContext(200, 200, gfx::BitmapContext::Origin::TopLeft);
        gfx::drawTextRotated(AttributedString("II", attrs("HelveticaNeue-Bold", 40)), gfx::Point{100, 100}, M_PI / 2, *ctx);
        Ink ink = measureInk(ctx->bitmap(), anyInk);
        ASSERT_GT(ink.count, 100);
        EXPECT_GE(ink.minX, 99);
        EXPECT_GT(ink.maxX - ink.minX, ink.maxY - ink.minY);   // the glyphs lie on their side
        EXPECT_NEAR(ink.cy(), 100, 4);
    }
}

TEST(TextDraw, UnderlineDrawsBelowTheBaseline) {
    TextAttributes a = attrs("HelveticaNeue", 40);
    gfx::TextLayout plain(AttributedString("ab", a), {0, 0});
    a.underline = true;
    a.underlineColor = gfx::Color::p3(0, 0, 255);
    gfx::TextLayout underlined(AttributedString("ab", a), {0, 0});
    auto ctx = makeContext(120, 80, gfx::BitmapContext::Origin::TopLeft);
    underlined.draw(*ctx, gfx::Rect(0, 0, 120, 80));
    Ink blue = measureInk(ctx->bitmap(), [](gfx::RGBA8 p) { return p.a > 200 && p.b > 200 && p.r < 60; });
    double baseline = underlined.lines()[0].baseline;
    ASSERT_GT(blue.count, 20);
    EXPECT_GT(blue.minY, baseline);
    EXPECT_LT(blue.maxY, baseline + underlined.lines()[0].descent);
    EXPECT_NEAR(blue.maxX - blue.minX + 1, plain.size().width, 2);
}

TEST(TextDraw, WorkerThreadsDrawTheSamePixels) {
    AttributedString s("Export caption \xE4\xBD\xA0\xE5\xA5\xBD", withStyle(attrs("HelveticaNeue", 22), gfx::LineBreakMode::WordWrap));
    auto render = [&] {
        auto image = gfx::renderImage({160, 80}, false, 2, [&](gfx::BitmapContext& ctx) {
            gfx::drawText(s, gfx::Rect(5, 5, 150, 70), ctx);
        });
        return image;
    };
    auto reference = render();
    ASSERT_TRUE(reference);
    std::vector<gfx::ImagePtr> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k) results[static_cast<std::size_t>(i)] = render();
        });
    }
    for (auto& t : threads) t.join();
    const gfx::Bitmap& ref = *reference->bitmap();
    for (const auto& img : results) {
        ASSERT_TRUE(img);
        const gfx::Bitmap& b = *img->bitmap();
        ASSERT_EQ(b.byteCount(), ref.byteCount());
        EXPECT_EQ(std::memcmp(b.data(), ref.data(), ref.byteCount()), 0);
    }
}

TEST(TextDraw, GlyphOutlinesAreOnePathInTextSpace) {
    AttributedString s("Mask", attrs("HelveticaNeue-Bold", 80));
    gfx::TextLayout layout(s, {0, 0});
    gfx::Path p = layout.glyphOutlines();
    ASSERT_FALSE(p.isEmpty());
    gfx::Rect ink = p.boundingBox();
    gfx::Rect box = layout.boundingRect();
    EXPECT_GE(ink.minX(), box.minX() - 1);
    EXPECT_LE(ink.maxX(), box.maxX() + 1);
    EXPECT_GE(ink.minY(), box.minY());
    EXPECT_LE(ink.maxY(), box.maxY());
    // Device metrics measure the ink.
    gfx::Rect deviceMetrics = gfx::boundingRect(s, {0, 0}, gfx::TextUsesLineFragmentOrigin | gfx::TextUsesDeviceMetrics);
    EXPECT_EQ(deviceMetrics, ink);
    // In a y-up space the outlines are flipped into the box: the baseline sits above the bottom.
    gfx::Rect r(0, 0, box.width(), box.height());
    gfx::Rect up = layout.glyphOutlines(r, gfx::TextOrientation::YUp).boundingBox();
    EXPECT_NEAR(up.minY(), box.height() - ink.maxY(), 1e-6);
    EXPECT_NEAR(up.maxY(), box.height() - ink.minY(), 1e-6);
}

}  // namespace
