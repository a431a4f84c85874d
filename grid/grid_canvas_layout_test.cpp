/*
 * Checks the canvas arithmetic against sizes worked out by hand. Small helpers build photos from
 * bare ratios, a default phone screen and a device frame; each test then varies a few settings and
 * compares the resulting layout. Most expectations rest on the same phone numbers: 390 wide, a
 * strip height of 597 and a band from 91 to 756.
 */
#include "grid/grid_canvas_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vl::ImageNode;
using vl::ImageNodePtr;

// A photo of that width / height ratio (its own ratio, uncropped).
ImageNodePtr photo(double ratio) {
    auto n = ImageNode::make();
    // The height stays at 1000, so the width alone carries the ratio: 0.65 becomes 650 x 1000.
    n->imgSrcWidth = 1000 * ratio;
    n->imgSrcHeight = 1000;
    return n;
}

// Keeps the order of the ratios, because a photo's position decides its waterfall column.
std::vector<ImageNodePtr> photos(std::vector<double> ratios) {
    std::vector<ImageNodePtr> out;
    for (double r : ratios) out.push_back(photo(r));
    return out;
}

vl::GridScreenMetrics phone() {
    vl::GridScreenMetrics m;   // 390 x 844, safe top 47, bottom 34, menu 54
    return m;
}

// Paddings come in the order left, top, right, bottom. The layout divides them by w and h, so only
// their proportion to the frame counts.
std::shared_ptr<vl::DeviceModel> device(long w, long h, long l, long t, long r, long b) {
    auto d = std::make_shared<vl::DeviceModel>();
    d->mId = 12;
    d->setWidth(w);
    d->setHeight(h);
    d->setPaddingLeft(l);
    d->setPaddingTop(t);
    d->setPaddingRight(r);
    d->setPaddingBottom(b);
    return d;
}

TEST(GridCanvasLayout, OnePhotoChoosesTheStripItFills) {
    struct Case { double ratio; long start; long expected; };
    // The turning point is 390 / 597, about 0.653: 0.5 lies below it and 1 above, whichever layout
    // was requested. The last case starts from a waterfall to show that it gives way as well.
    const Case cases[] = {{0.5, 1, 0}, {1, 1, 1}, {1, 0, 1}, {0.5, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        vl::GridCanvasSettings s;
        s.gridType = c.start;
        const auto L = vl::computeGridCanvasLayout(phone(), s, photos({c.ratio}));
        EXPECT_EQ(L.gridType, c.expected);
        EXPECT_EQ(L.gridTypeChanged, c.start != c.expected);
        EXPECT_DOUBLE_EQ(L.itemMaxHeight, 844 - 200 - 47);
        // The pass keeps the scroll direction of the layout it started with.
        EXPECT_EQ(L.scrollDirection, c.start == 0 ? 1 : 0);
    }
}

TEST(GridCanvasLayout, ColumnWidthsAndContentSizes) {
    struct Case {
        const char* name;
        long gridType;
        double spacing;
        std::vector<double> ratios;
        double itemMaxWidth, cw, ch;
    };
    // Three columns share what two gaps of 10 leave of the 390 points, about 123.33 each. The
    // fourth photo returns to the first column, which makes that one the tallest.
    const double w3 = (390.0 - 20) / 3;
    // In the second case the cells are 195 wide, so column 0 holds 100 + 100 and column 1 holds
    // 300, which wins. With no photo the column width is still computed, (390 - 10) / 2 = 190,
    // while the content stays zero.
    const Case cases[] = {
        {"four photos in three columns", 3, 10, {1, 1, 1, 1}, w3, 390, w3 + 10 + w3},
        {"columns {0, 2} and {1}", 2, 0, {1.95, 0.65, 1.95}, 195, 390, 300},
        {"vertical strip", 1, 10, {1, 2}, 390, 390, 390 + 195 + 10},
        {"horizontal strip", 0, 10, {1, 2}, 390, 597 + 1194 + 10, 597},
        {"no photo", 2, 10, {}, 190, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl::GridCanvasSettings s;
        s.gridType = c.gridType;
        s.itemSpacing = c.spacing;
        const auto L = vl::computeGridCanvasLayout(phone(), s, photos(c.ratios));
        EXPECT_NEAR(L.itemMaxWidth, c.itemMaxWidth, 1e-9);
        EXPECT_NEAR(L.contentWidth, c.cw, 1e-6);
        EXPECT_NEAR(L.contentHeight, c.ch, 1e-6);
        // With no paddings and no device the canvas is as wide as its photos, so cw serves here
        // too.
        EXPECT_EQ(L.collectionContentWidth, long(c.cw));
        EXPECT_EQ(L.containerHidden, c.ratios.empty());
        EXPECT_EQ(L.nextEnabled, !c.ratios.empty());
    }
}

TEST(GridCanvasLayout, HorizontalStripScrollsInAViewWideContainer) {
    vl::GridCanvasSettings s;
    s.gridType = 0;
    s.itemSpacing = 10;
    s.paddingLeft = 5;
    s.paddingRight = 7;
    const auto L = vl::computeGridCanvasLayout(phone(), s, photos({1, 2}));
    // The canvas comes to 1813 points, far wider than the screen, so the container is held at 390
    // and the rest is reached by scrolling.
    EXPECT_EQ(L.collectionContentWidth, 597 + 1194 + 10 + 12);
    EXPECT_DOUBLE_EQ(L.containerFrame.width(), 390);
    EXPECT_DOUBLE_EQ(L.containerFrame.x(), 0);
}

TEST(GridCanvasLayout, WideTabletStripIsSixtyFivePercentOfTheShorterSide) {
    vl::GridScreenMetrics m;
    m.viewWidth = 1366;
    m.viewHeight = 1024;
    m.minWidth = 1024;
    m.iPad = true;
    m.safeTop = 24;
    m.safeBottom = 20;
    vl::GridCanvasSettings s;
    const auto L = vl::computeGridCanvasLayout(m, s, photos({1, 1}));
    // The factor is the single-precision 0.65 widened to double, as the layout uses it; a plain
    // 0.65 would miss by more than this comparison allows.
    EXPECT_DOUBLE_EQ(L.itemMaxWidth, 1024 * 0.6499999761581421);
    EXPECT_NEAR(L.containerFrame.center().x, 683, 1e-9);
}

TEST(GridCanvasLayout, InsetsArePaddingPlusBezelAndTheFrameGrowsOnlyForLongContent) {
    // A frame 100 x 200 with bezels of 10 on each side: its screen is 80 x 180.
    const auto d = device(100, 200, 10, 10, 10, 10);
    vl::GridCanvasSettings s;
    s.device = d;
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 5;
    // Frame width c = 390 - 10 = 380, height 760; bezels 38 wide and 38 tall.
    struct Case { const char* name; std::vector<double> ratios; bool grows; };
    // Cells are 304 wide. At ratio 3 the two photos take about 203 points, well inside the 684
    // point screen; at 0.3 they take about 2027 and push the frame longer.
    const Case cases[] = {{"short content keeps the frame's height", {3, 3}, false},
                          {"long content makes the frame grow", {0.3, 0.3}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto L = vl::computeGridCanvasLayout(phone(), s, photos(c.ratios));
        // The bezels come from single-precision fractions, so the tolerance is wider than in the
        // tests without a device.
        EXPECT_NEAR(L.contentInsets.left, 5 + 38, 1e-4);
        EXPECT_NEAR(L.contentInsets.top, 5 + 38, 1e-4);
        EXPECT_NEAR(L.itemMaxWidth, 390 - 10 - 76, 1e-4);
        EXPECT_NEAR(L.frameWidth, 380, 1e-4);
        if (c.grows) {
            EXPECT_NEAR(L.frameHeight, 38 + L.contentHeight + 38, 1e-4);
        } else {
            EXPECT_NEAR(L.frameHeight, 760, 1e-4);
            EXPECT_NEAR(L.canvasHeight, 760 + 10, 1e-4);
        }
    }
    // Without a device the insets are the paddings alone, whatever came before.
    s.device = nullptr;
    const auto L = vl::computeGridCanvasLayout(phone(), s, photos({1, 1}));
    EXPECT_EQ(L.contentInsets, (gfx::EdgeInsets{5, 5, 5, 5}));
}

TEST(GridCanvasLayout, CanvasIsCentredInTheBandBetweenTheBars) {
    vl::GridCanvasSettings s;
    // Two photos of ratio 2 are 195 tall each, 390 together, which fits the band of 665 and leaves
    // room to centre.
    const auto L = vl::computeGridCanvasLayout(phone(), s, photos({2, 2}));
    const double top = 47 + 44, bottom = 844 - (34 + 54);
    EXPECT_DOUBLE_EQ(L.containerFrame.height(), 390);
    EXPECT_DOUBLE_EQ(L.containerFrame.y(), (top + bottom - 390) / 2);
    // Taller than the band: it fills it from the top.
    const auto tall = vl::computeGridCanvasLayout(phone(), s, photos({0.5, 0.5}));
    // At ratio 0.5 the photos add up to 1560 points, so the height is cut to the band and the top
    // edge stays at 91.
    EXPECT_DOUBLE_EQ(tall.containerFrame.y(), top);
    EXPECT_DOUBLE_EQ(tall.containerFrame.height(), bottom - top);
}

}  // namespace
