// The cut grid, the export geometry and the cut job, on values: line positions, drags, count
// changes, the widget frames and their overlay, and pieces cut from block fixtures checked by
// their pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_renderer.h"
#include "widgets/nine_cut_grid.h"

namespace {

using vl::CutGrid;

// A fixture of blocks: block (bx, by) of `block` pixels has the colour (40 bx, 40 by, 200).
gfx::ImagePtr blocks(int width, int height, int block) {
    // The bitmap keeps no alpha, so a pixel read back from a piece is opaque and can equal
    // blockColour, whose alpha is 255.
    auto bitmap = gfx::Bitmap::create(width, height, gfx::AlphaInfo::NoneSkipFirst);
    // Channels wrap at 8 bits: block 7 gives 280, stored as 24. Block indexes below 32 still get
    // different values, so a piece cut one block off cannot pass by accident.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(40 * (x / block)), std::uint8_t(40 * (y / block)), 200, 255});
    return gfx::Image::make(bitmap);
}

// Must keep the same formula and the same 8-bit cast as blocks(); otherwise fixtures with a block
// index above 6 would be compared with colours that were not painted.
gfx::RGBA8 blockColour(int bx, int by) { return {std::uint8_t(40 * bx), std::uint8_t(40 * by), 200, 255}; }

// The one rectangle serves as the picture in the frame's coordinates and as the frame in the
// canvas, which agree because the callers pass an origin of 0, 0. Scales, fill mode and the absent
// mask stay at the struct's defaults.
vl::CutGeometryInput fillInput(double sw, double sh, gfx::Rect canvas) {
    vl::CutGeometryInput in;
    in.source = {sw, sh};
    in.picture = canvas;
    in.pictureFrame = canvas;
    return in;
}

// Compares exactly, without a tolerance, because the positions are defined down to their rounding:
// a float step multiplied in double.
TEST(CutGrid, EvenPositionsFollowTheInvariant) {
    // Covers the whole permitted range of counts. For n = 1 the inner loop does not run and the
    // only entry is the closing 1.
    for (int n = 1; n <= 9; ++n) {
        const std::vector<double> p = vl::evenCutPositions(n);
        ASSERT_EQ(int(p.size()), n);
        EXPECT_EQ(p.back(), 1.0);
        const float step = 1.0f / float(n);
        for (int i = 1; i < n; ++i) EXPECT_EQ(p[std::size_t(i - 1)], double(i) * double(step)) << n << " " << i;
    }
    // The step is a float: a third is not the double third.
    EXPECT_NE(vl::evenCutPositions(3)[0], 1.0 / 3.0);
    // The float third is slightly larger than the double one, about 0.33333334, and that surplus
    // must survive in the stored entry.
    EXPECT_EQ(vl::evenCutPositions(3)[0], double(1.0f / 3.0f));
    const CutGrid grid = CutGrid::standard();
    EXPECT_EQ(grid.row, 3);
    EXPECT_EQ(grid.column, 3);
    EXPECT_TRUE(vl::cutGridIsValid(grid));
}

TEST(CutGrid, DragsChangeOnlyTheirEntryAndStayBetweenTheirNeighbours) {
    struct Case {
        int line;
        double to, stored;
    };
    const double third = double(1.0f / 3.0f), twoThirds = 2 * third;
    for (const Case& c : {Case{1, 0.25, 0.25}, Case{1, -0.4, 0.0}, Case{1, 0.9, twoThirds}, Case{2, 0.1, third},
                          Case{2, 1.7, 1.0}, Case{2, 0.5, 0.5}}) {
        // Each case starts from a new grid, since the limits depend on where the neighbouring line
        // stands.
        CutGrid grid = CutGrid::standard();
        const std::vector<double> columns = grid.columnRatioArray;
        EXPECT_EQ(vl::dragCutRowLine(grid, c.line, c.to), c.stored) << c.line << " to " << c.to;
        for (int k = 1; k <= 2; ++k)
            if (k != c.line) {
                EXPECT_EQ(grid.rowRatioArray[std::size_t(k - 1)], k * third);
            }
        EXPECT_EQ(grid.columnRatioArray, columns);
        EXPECT_TRUE(vl::cutGridIsValid(grid));
    }
    CutGrid grid = CutGrid::standard();
    // Three entries mean two draggable lines, numbered 1 and 2; numbers on either side of that
    // range must be refused with -1.
    EXPECT_EQ(vl::dragCutRowLine(grid, 0, 0.5), -1);
    EXPECT_EQ(vl::dragCutRowLine(grid, 3, 0.5), -1);  // the right edge is no line
    // A position that is not a number leaves the line where it was and returns its present entry,
    // not -1, because the line itself exists.
    EXPECT_EQ(vl::dragCutColumnLine(grid, 1, std::nan("")), third);
}

TEST(CutGrid, ACountChangeResetsItsDirectionOnly) {
    CutGrid grid = CutGrid::standard();
    vl::dragCutRowLine(grid, 1, 0.2);
    vl::dragCutColumnLine(grid, 2, 0.9);
    vl::setCutRow(grid, 4);
    EXPECT_EQ(grid.rowRatioArray, vl::evenCutPositions(4));
    EXPECT_EQ(grid.columnRatioArray[1], 0.9);
    // Counts outside 1 to 9 are pulled to the nearest limit: 12 becomes 9, and 0 becomes 1, which
    // leaves the single entry 1 and no interior line.
    vl::setCutColumn(grid, 12);
    EXPECT_EQ(grid.column, 9);
    vl::setCutColumn(grid, 0);
    EXPECT_EQ(grid.column, 1);
    EXPECT_EQ(grid.columnRatioArray, std::vector<double>{1.0});
}

// The denominators are three items and two gaps: 3 × 123 + 2 × 3 = 375 and 3 × 79 + 2 × 5 = 247.
// The expected quotients are written in float because a double quotient would differ in its last
// digits.
TEST(CutGrid, TheMomentSpacingIsTheFeedGapInSinglePrecision) {
    vl::MomentInfo moment;
    moment.itemWidth = 123;
    moment.itemSpacing = 3;
    EXPECT_EQ(vl::momentSpacingRatio(moment), 3.0f / 375.0f);
    moment.itemWidth = 79;
    moment.itemSpacing = 5;
    EXPECT_EQ(vl::momentSpacingRatio(moment), 5.0f / 247.0f);
    EXPECT_EQ(vl::momentSpacingRatio(vl::MomentInfo{}), 0.0f);
}

TEST(CutGrid, PieceRectanglesKeepTheOuterEdgesAndTakeTheSpacingAtEachLine) {
    struct Case {
        int row, column;
        double spacing;
        double A, B;
        std::vector<gfx::Rect> rects;
    };
    // In the second case 0.1 × 1000 is a gap of 100 around the line at 500, so the pieces end at
    // 450 and start at 550. In the third the gap comes from the width even for a horizontal line:
    // 0.1 × 300 = 30, hence heights of 285.
    const std::vector<Case> cases = {
        {1, 1, 0.3, 1000, 800, {{0, 0, 1000, 800}}},
        {2, 1, 0.1, 1000, 500, {{0, 0, 450, 500}, {550, 0, 450, 500}}},
        {1, 2, 0.1, 300, 600, {{0, 0, 300, 285}, {0, 315, 300, 285}}},
        {2, 2, 0, 100, 100, {{0, 0, 50, 50}, {50, 0, 50, 50}, {0, 50, 50, 50}, {50, 50, 50, 50}}},
    };
    for (const Case& c : cases) {
        CutGrid grid = CutGrid::standard();
        vl::setCutRow(grid, c.row);
        vl::setCutColumn(grid, c.column);
        grid.spacingRatio = c.spacing;
        // The width A is also passed as w, the base of the spacing.
        const std::vector<gfx::Rect> rects = vl::cutGridPieceRects(grid, c.A, c.B, c.A);
        ASSERT_EQ(rects.size(), c.rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(rects[i], c.rects[i]) << c.row << "x" << c.column << " " << i;
    }
    // A spacing wider than a piece gives negative rectangles, which the crop rule turns into none.
    CutGrid grid = CutGrid::standard();
    // The gap is 0.9 × 900 = 810, so 405 comes off each side of a line. The middle piece would run
    // from about 705 back to 195, a width near -510.
    grid.spacingRatio = 0.9;
    const std::vector<gfx::Rect> rects = vl::cutGridPieceRects(grid, 900, 900, 900);
    EXPECT_LT(rects[1].size.width, 0);
    EXPECT_FALSE(vl::cutPixelRect(rects[1], 900, 900));
}

TEST(CutGrid, ThePixelRectangleContainsTheRectangleClippedToTheImage) {
    struct Case {
        gfx::Rect in;
        std::optional<gfx::Rect> out;
    };
    // The first case spans 0.5 to 10.5 and grows outwards to 0 to 11. A rectangle that starts
    // exactly at the image's right edge, or has a zero or negative width, gives none.
    for (const Case& c : {Case{{0.5, 0.5, 10, 10}, gfx::Rect{0, 0, 11, 11}}, Case{{-5, -5, 10, 10}, gfx::Rect{0, 0, 5, 5}},
                          Case{{95, 0, 10, 10}, gfx::Rect{95, 0, 5, 10}}, Case{{100, 0, 10, 10}, std::nullopt},
                          Case{{10, 10, 0, 5}, std::nullopt}, Case{{10, 10, -4, 5}, std::nullopt}}) {
        EXPECT_EQ(vl::cutPixelRect(c.in, 100, 100), c.out) << c.in.origin.x << "," << c.in.size.width;
    }
}

TEST(CutGrid, WidgetFramesFromTwoIconRowsAndTheOverlayHoles) {
    vl::IconInfo a;
    a.smallWidth = a.smallHeight = 170;
    a.mediumWidth = 364;
    a.mediumHeight = 170;
    a.horizontalSpacing = a.verticalSpacing = 22;
    a.marginTop = 76;
    a.itemCorner = 22;
    vl::IconInfo b;
    b.smallWidth = b.smallHeight = 158;
    b.mediumWidth = 338;
    b.mediumHeight = 158;
    b.horizontalSpacing = 23;
    b.verticalSpacing = 20;
    b.marginTop = 70;
    b.itemCorner = 20;
    // Two widgets and their gap take 170 + 22 + 170 = 362 of 414 points; half of the remaining 52
    // is the left margin of 26. The second column starts at 26 + 192 = 218.
    const auto small = vl::cutWidgetFrames(vl::NineCutType::WidgetSmall, a, 414);
    ASSERT_EQ(small.size(), 6u);
    EXPECT_EQ(small[0], gfx::Rect(26, 76, 170, 170));
    EXPECT_EQ(small[1], gfx::Rect(218, 76, 170, 170));
    EXPECT_EQ(small[5], gfx::Rect(218, 76 + 2 * 192, 170, 170));
    const auto smallB = vl::cutWidgetFrames(vl::NineCutType::WidgetSmall, b, 390);
    // Half of the remaining 51 points is 25.5, and the margin is cut down to 25, not rounded.
    EXPECT_EQ(smallB[0].origin.x, std::trunc((390 - 23 - 316) / 2.0));
    // Index 3 is the second row's second frame: 25 + 158 + 23 across and 70 + 158 + 20 down.
    EXPECT_EQ(smallB[3], gfx::Rect(25 + 181, 70 + 178, 158, 158));
    const auto medium = vl::cutWidgetFrames(vl::NineCutType::WidgetMedium, b, 390);
    ASSERT_EQ(medium.size(), 3u);
    EXPECT_EQ(medium[2], gfx::Rect(26, 70 + 2 * 178, 338, 158));
    EXPECT_TRUE(vl::cutWidgetFrames(vl::NineCutType::Diy, a, 414).empty());

    // The overlay drawn with the winding rule: dark outside the frames, clear inside them (away
    // from the rounded corners).
    const gfx::Size canvas{414, 896};
    const gfx::Path path = vl::cutOverlayPath(canvas, small, double(a.itemCorner));
    // At scale 1 one pixel is one canvas point, so frame coordinates can be used directly in
    // pixelAt.
    const gfx::ImagePtr overlay = gfx::renderImage(canvas, false, 1, [&](gfx::BitmapContext& c) {
        c.setFillColor(gfx::Color::black());
        c.fillPath(path, gfx::FillRule::Winding);
    });
    ASSERT_TRUE(overlay);
    for (const gfx::Rect& f : small) {
        EXPECT_EQ(overlay->pixelAt(int(f.midX()), int(f.midY())).a, 0);
        // 30 points along the top edge is past the corner radius of 22, so the hole already
        // reaches its full height here.
        EXPECT_EQ(overlay->pixelAt(int(f.origin.x + 30), int(f.origin.y + 5)).a, 0);
        // Inside the frame's rectangle but outside its rounding: the corner's centre lies at 22,
        // 22, and this pixel is about 29 points away from it.
        EXPECT_EQ(overlay->pixelAt(int(f.origin.x + 1), int(f.origin.y + 1)).a, 255);  // the rounded corner
        EXPECT_EQ(overlay->pixelAt(int(f.origin.x - 3), int(f.midY())).a, 255);
    }
    EXPECT_EQ(overlay->pixelAt(207, 20).a, 255);
}

TEST(CutGeometry, FillFitAndMaskFramesInSourcePixels) {
    // A 400 x 300 canvas showing a 4000 x 3000 source moved 100 points left and zoomed by 1.5.
    vl::CutGeometryInput in = fillInput(4000, 3000, {0, 0, 400, 300});
    // 4000 source pixels over 600 points are 6.67 pixels per point. The canvas's 400 points are
    // thus 2666.67 pixels, cut down to 2666, and the 100 hidden points at the left put the crop at
    // 666.
    in.picture = {-100, 0, 600, 450};
    in.screenScale = 2;
    vl::CutGeometry g = vl::cutGeometry(in);
    EXPECT_EQ(g.A, 2666);
    EXPECT_EQ(g.B, 2000);
    ASSERT_TRUE(g.crop);
    EXPECT_EQ(*g.crop, gfx::Rect(666, 0, 2666, 2000));
    // The text factor divides by the screen scale because captions are drawn in output points, two
    // pixels each here; widget frames go straight to pixels and do not divide.
    EXPECT_DOUBLE_EQ(g.textFactor, 2666.0 / 400 / 2);
    EXPECT_DOUBLE_EQ(g.widgetFactor, 2666.0 / 400);

    // A mask frame of 200 x 200 centred on the canvas, the picture filling it.
    in.pictureFrame = {100, 50, 200, 200};
    // 1000 pixels over 200 points are 5 per point. The whole canvas becomes 2000 × 1500, while the
    // crop covers only the mask frame: 200 × 5 = 1000 on a side, starting 25 × 5 = 125 down.
    in.picture = {0, -25, 200, 250};
    in.hasMask = true;
    in.source = {1000, 1250};
    g = vl::cutGeometry(in);
    EXPECT_EQ(g.A, 2000);
    EXPECT_EQ(g.B, 1500);
    EXPECT_EQ(*g.crop, gfx::Rect(0, 125, 1000, 1000));

    // Fit: the picture letterboxed in the canvas.
    in = fillInput(800, 800, {0, 0, 400, 300});
    // The picture's 300 points hold 800 pixels, so the 400-point canvas is 1066.67 pixels wide,
    // cut down to 1066. Fit has no crop, because the margins must be composed too.
    in.picture = {50, 0, 300, 300};
    in.contentFit = true;
    g = vl::cutGeometry(in);
    EXPECT_FALSE(g.crop);
    EXPECT_DOUBLE_EQ(g.z, 800.0 / 300);
    EXPECT_EQ(g.A, 1066);
    EXPECT_EQ(g.B, 800);
    EXPECT_DOUBLE_EQ(g.fitPicture.origin.x, 50 * 800.0 / 300);

    // No picture: nothing to cut.
    in.source = {0, 0};
    g = vl::cutGeometry(in);
    EXPECT_EQ(g.A, 0);
    // The snapshot has no source either, so the job must return without pieces instead of reading
    // a null picture.
    vl::CutSnapshot empty;
    empty.geometry = g;
    EXPECT_TRUE(vl::runCutJob(empty).pieces.empty());
}

// The pieces of a 3 x 3 fill cut of a 300 x 300 fixture of 100-pixel blocks: each piece is one
// block, in reading order.
TEST(CutJob, FillPiecesAreTheBlocksInReadingOrder) {
    struct Case {
        const char* name;
        double spacing;
        std::vector<double> sides;  // the pieces' widths (and heights) left to right
    };
    // A spacing of 0.1 × 300 = 30 takes 15 from an outer piece's one inner edge and 15 from both
    // edges of the middle piece: 85, 70, 85.
    for (const Case& c : {Case{"no spacing", 0, {100, 100, 100}}, Case{"spacing", 0.1, {85, 70, 85}}}) {
        vl::CutSnapshot snap;
        snap.source = blocks(300, 300, 100);
        snap.geometry = vl::cutGeometry(fillInput(300, 300, {0, 0, 150, 150}));
        snap.grid = CutGrid::standard();
        snap.grid.spacingRatio = c.spacing;
        const vl::CutResult result = vl::runCutJob(snap);
        ASSERT_EQ(result.pieces.size(), 9u) << c.name;
        for (int i = 0; i < 9; ++i) {
            const gfx::ImagePtr p = result.pieces[std::size_t(i)].image();
            EXPECT_EQ(result.pieces[std::size_t(i)].index, i);
            const int t = i % 3, o = i / 3;
            const gfx::Size s = p->pixelSize();
            // Depends on the edge products being formed in float: a third × 300 then rounds to
            // exactly 100. In double it would be about 100.000003, and rounding outwards would
            // give 101.
            EXPECT_EQ(s, gfx::Size(c.sides[std::size_t(t)], c.sides[std::size_t(o)])) << c.name << " " << i;
            EXPECT_EQ(p->pixelAt(0, 0), blockColour(t, o)) << c.name << " " << i;
            // Checking the opposite corner as well shows that no row or column of a neighbouring
            // block came along.
            EXPECT_EQ(p->pixelAt(int(s.width) - 1, int(s.height) - 1), blockColour(t, o)) << c.name << " " << i;
        }
    }
}

TEST(CutJob, EmptyPiecesAreLeftOutAndTheRestKeepTheirOrder) {
    vl::CutSnapshot snap;
    snap.source = blocks(300, 300, 100);
    snap.geometry = vl::cutGeometry(fillInput(300, 300, {0, 0, 300, 300}));
    snap.grid = CutGrid::standard();
    vl::setCutColumn(snap.grid, 1);
    // Both lines dragged onto the left edge: the first two pieces are empty.
    vl::dragCutRowLine(snap.grid, 1, 0.0);
    vl::dragCutRowLine(snap.grid, 2, -1.0);
    const vl::CutResult result = vl::runCutJob(snap);
    ASSERT_EQ(result.pieces.size(), 1u);
    // The index stays the place in the full grid, 2, and does not close up over the two pieces
    // left out.
    EXPECT_EQ(result.pieces[0].index, 2);
    EXPECT_EQ(result.pieces[0].image()->pixelSize(), gfx::Size(300, 300));
    EXPECT_EQ(result.notes.size(), 2u);
}

TEST(CutJob, FitAndMaskComposeTheCanvasColourAtSourceResolution) {
    const gfx::Color red = gfx::Color::p3(255, 0, 0);
    // Fit: a 200 x 200 picture in the middle of a 300 x 200 canvas, one piece.
    vl::CutGeometryInput in = fillInput(200, 200, {0, 0, 300, 200});
    // Fit at one pixel per point leaves 50 pixels of canvas colour on either side of the picture.
    in.picture = {50, 0, 200, 200};
    in.contentFit = true;
    vl::CutSnapshot snap;
    snap.source = blocks(200, 200, 100);
    snap.geometry = vl::cutGeometry(in);
    snap.grid = CutGrid::standard();
    vl::setCutRow(snap.grid, 1);
    vl::setCutColumn(snap.grid, 1);
    snap.canvasColors = {red};
    vl::CutResult result = vl::runCutJob(snap);
    ASSERT_EQ(result.pieces.size(), 1u);
    gfx::ImagePtr p = result.pieces[0].image();
    EXPECT_EQ(p->pixelSize(), gfx::Size(300, 200));
    EXPECT_EQ(p->pixelAt(10, 100), (gfx::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(p->pixelAt(60, 10), blockColour(0, 0));
    EXPECT_EQ(p->pixelAt(240, 190), blockColour(1, 1));
    EXPECT_EQ(p->pixelAt(290, 100), (gfx::RGBA8{255, 0, 0, 255}));

    // Fill with a mask: the square mask frame centred, a round mask; outside the shape the canvas
    // colour shows, inside the picture.
    auto disc = gfx::renderImage({100, 100}, false, 1, [](gfx::BitmapContext& c) {
        c.setFillColor(gfx::Color::black());
        c.fillEllipse({0, 0, 100, 100});
    });
    in = fillInput(200, 200, {0, 0, 300, 200});
    in.pictureFrame = {50, 0, 200, 200};
    in.picture = {0, 0, 200, 200};
    in.hasMask = true;
    snap.geometry = vl::cutGeometry(in);
    // The 100-pixel disc is stretched over the 200-pixel mask frame. The snapshot keeps its grid
    // and colours from the fit half, so still one piece is cut.
    snap.maskPicture = disc;
    result = vl::runCutJob(snap);
    ASSERT_EQ(result.pieces.size(), 1u);
    p = result.pieces[0].image();
    EXPECT_EQ(p->pixelSize(), gfx::Size(300, 200));
    EXPECT_EQ(p->pixelAt(10, 100), (gfx::RGBA8{255, 0, 0, 255}));
    // 5, 5 within the frame is about 134 pixels from its centre, beyond the disc's radius of 100.
    EXPECT_EQ(p->pixelAt(55, 5), (gfx::RGBA8{255, 0, 0, 255}));  // the disc's corner
    EXPECT_EQ(p->pixelAt(150, 100), blockColour(1, 1));
    EXPECT_EQ(p->pixelAt(100, 60), blockColour(0, 0));
}

TEST(CutJob, WidgetPiecesMatchTheFrames) {
    vl::IconInfo icon;
    icon.smallWidth = icon.smallHeight = 40;
    icon.horizontalSpacing = icon.verticalSpacing = 20;
    icon.marginTop = 0;
    // A 100 x 180 point canvas on a 600 x 1080 picture: 6 pixels per point.
    vl::CutSnapshot snap;
    snap.type = vl::NineCutType::WidgetSmall;
    snap.source = blocks(600, 1080, 60);
    // The frames start at x = 0 and 60 and y = 0, 60 and 120 points; times 6, each piece is 240
    // pixels square and spans four blocks each way.
    snap.geometry = vl::cutGeometry(fillInput(600, 1080, {0, 0, 100, 180}));
    snap.widgetFrames = vl::cutWidgetFrames(snap.type, icon, 100);
    const vl::CutResult result = vl::runCutJob(snap);
    ASSERT_EQ(result.pieces.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const gfx::Rect& f = snap.widgetFrames[std::size_t(i)];
        const gfx::ImagePtr p = result.pieces[std::size_t(i)].image();
        EXPECT_EQ(p->pixelSize(), gfx::Size(240, 240)) << i;
        const int x = int(f.origin.x * 6), y = int(f.origin.y * 6);
        EXPECT_EQ(p->pixelAt(0, 0), blockColour(x / 60, y / 60)) << i;
        EXPECT_EQ(p->pixelAt(239, 239), blockColour((x + 239) / 60, (y + 239) / 60)) << i;
    }
}

}  // namespace
