/*
 * Checks the photo-edit views by driving them as the editor would: each test builds a view, gives
 * it a picture or sends it button actions, then compares layout, reported values or exported
 * pixels with figures worked out by hand. Pictures are generated in memory in plain colours, so a
 * few sampled points are enough to tell picture from border or cut-away area. Some results are
 * also written as PNG files under the test output directory; nothing is compared with those files.
 */
#include "extensions/photo-edit/photo_further_views.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/testing/manual_clock.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"

namespace {

using namespace vl::photoedit;

// The default alpha kind carries no alpha channel, so a picture made without the last argument is
// opaque.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour, gfx::AlphaInfo alpha = gfx::AlphaInfo::NoneSkipLast) {
    auto bitmap = gfx::Bitmap::create(w, h, alpha);
    bitmap->fill(colour);
    return gfx::Image::make(bitmap);
}

// Compares each colour channel separately and ignores alpha; opacity has to be checked on its own,
// as the tests do with hasAlpha().
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A failed ASSERT here returns from this helper only: the calling test is marked failed but
// carries on.
void writePicture(const gfx::ImagePtr& image, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(image);
    auto bytes = gfx::encodePNG(*image);
    ASSERT_TRUE(base::files::writeFileAtomically(dir / name, std::string(bytes.begin(), bytes.end())).ok());
}

class FurtherViews : public base::testing::ManualClockTest {};

TEST_F(FurtherViews, BorderExportsAddTheBorderOfEachType) {
    const gfx::RGBA8 red{255, 0, 0, 255}, white{255, 255, 255, 255};
    // w and h are the expected export size: the 400 × 300 picture plus twice side and twice
    // topBottom. Type 0 gives 400 + 2 × 30 = 460 by 300 + 2 × 30 = 360. The export keeps the
    // picture's own pixels although the view is only 300 wide.
    struct Case { long type; int w, h; int side, topBottom; };
    // borderRatio 0.1 of the shorter side 300: 30 px.
    const Case cases[] = {{0, 460, 360, 30, 30}, {1, 460, 300, 30, 0}, {2, 400, 360, 0, 30}, {7, 400, 300, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto view = ui::make<PhotoAddBorderView>(gfx::Rect{0, 0, 300, 300});
        view->setupViewWithMaxSize({300, 300});
        view->setImage(solid(400, 300, red));
        view->setBorderType(c.type);
        auto image = view->exportImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelSize(), gfx::Size(c.w, c.h));
        EXPECT_FALSE(image->hasAlpha());
        EXPECT_TRUE(near(image->pixelAt(c.w / 2, c.h / 2), red));
        if (c.side) {
            EXPECT_TRUE(near(image->pixelAt(c.side / 2, c.h / 2), white));
        }
        if (c.topBottom) {
            EXPECT_TRUE(near(image->pixelAt(c.w / 2, c.topBottom / 2), white));
        }
        // The first pixel diagonally inside the border must already be red, which catches a border
        // drawn too wide; the samples above lie in the middle of each strip.
        EXPECT_TRUE(near(image->pixelAt(c.side + 1, c.topBottom + 1), red));
        if (c.type == 0) writePicture(image, "border-type-0.png");
        // On screen an unknown type collapses the canvas.
        if (c.type == 7) {
            EXPECT_EQ(view->bounds().size, gfx::Size(0, 0));
        } else {
            EXPECT_GT(view->bounds().width(), 0);
        }
    }
}

TEST_F(FurtherViews, BorderViewLaysTheWindowOutInsideTheBorder) {
    auto view = ui::make<PhotoAddBorderView>(gfx::Rect{0, 0, 300, 300});
    view->setupViewWithMaxSize({300, 400});
    view->setImage(solid(400, 300, {0, 0, 255, 255}));
    // b = 0.1 × 300 = 30; picture 240 wide, 180 tall (the picture ratio is single precision);
    // canvas 300 × 240.
    const gfx::Rect canvas = view->bounds(), window = view->imgMaskView()->frame();
    EXPECT_EQ(canvas.width(), 300);
    EXPECT_NEAR(canvas.height(), 240, 1e-4);
    EXPECT_EQ(window.origin, gfx::Point(30, 30));
    EXPECT_EQ(window.width(), 240);
    EXPECT_NEAR(window.height(), 180, 1e-4);
    EXPECT_FALSE(view->srcImageView()->isUserInteractionEnabled());
}

TEST_F(FurtherViews, MaskExportsASquareOfTheShorterSideThroughTheMask) {
    auto view = ui::make<PhotoMaskView>(gfx::Rect{0, 0, 300, 300});
    view->setupViewWithMaxSize({300, 300});
    view->setImage(solid(400, 240, {255, 0, 0, 255}));
    view->setupViewWithMaxSize({300, 300});
    // A mask opaque only in its left half.
    auto mask = gfx::Bitmap::create(10, 10, gfx::AlphaInfo::PremultipliedLast);
    // Columns 5 to 9 are left as created, and the test relies on those being transparent.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) mask->setPixel(x, y, {0, 0, 0, 255});
    view->setMaskImage(gfx::Image::make(mask));
    auto image = view->exportImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), gfx::Size(240, 240));
    EXPECT_FALSE(image->hasAlpha());
    // The 10-pixel mask is stretched over 240 pixels, 24 for each column: x = 40 falls in column
    // 1, which is opaque, and x = 200 in column 8, which is clear and comes out white.
    EXPECT_TRUE(near(image->pixelAt(40, 120), {255, 0, 0, 255}));
    EXPECT_TRUE(near(image->pixelAt(200, 120), {255, 255, 255, 255}));
    writePicture(image, "mask.png");
}

TEST_F(FurtherViews, BorderTypeChooserOutlinesTheTappedTypeAndReportsIt) {
    auto chooser = ui::make<PhotoBorderTypeView>(gfx::Rect{0, 0, 200, 60});
    chooser->layoutIfNeeded();
    std::vector<long> reported;
    chooser->borderTypeBlock = [&](long type) { reported.push_back(type); };
    EXPECT_EQ(chooser->roundButton()->layer()->borderWidth(), 3);
    EXPECT_EQ(chooser->verticalButton()->frame(), gfx::Rect(50, 10, 40, 40));
    // The round type is outlined from the start, but that initial choice is not reported; only
    // taps are.
    EXPECT_TRUE(reported.empty());
    chooser->verticalButton()->sendActions(ui::ControlEvents::TouchUpInside);
    chooser->horizontalButton()->sendActions(ui::ControlEvents::TouchUpInside);
    // Ending on the first type shows that the outline moves back and that the horizontal button
    // loses its own.
    chooser->roundButton()->sendActions(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(reported, (std::vector<long>{2, 1, 0}));
    EXPECT_EQ(chooser->roundButton()->layer()->borderWidth(), 3);
    EXPECT_EQ(chooser->horizontalButton()->layer()->borderWidth(), 0);
    EXPECT_EQ(chooser->selectedType, 0);
    EXPECT_TRUE(chooser->roundButton()->isEnabled());
    writePicture(chooser->snapshotImage(2), "border-type-chooser.png");
}

// One object supplies both the item count and the item sizes, so the two cannot disagree.
struct Items : ui::CollectionViewDataSource, CustomFlowLayoutDelegate {
    std::vector<gfx::Size> sizes;
    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(sizes.size()); }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        return cv.dequeueReusableCell("Cell", ip);
    }
    gfx::Size flowLayoutSizeForItemAtIndex(CustomFlowLayout&, long index) override {
        return sizes.at(std::size_t(index));
    }
};

TEST_F(FurtherViews, CustomFlowLayoutPlacesEachItemByItsOwnWidth) {
    auto layout = std::make_shared<CustomFlowLayout>();
    auto items = std::make_shared<Items>();
    items->sizes = {{50, 40}, {50, 40}, {80, 20}};
    layout->delegate = items;
    auto cv = ui::make<ui::CollectionView>(gfx::Rect{0, 0, 300, 100}, layout);
    cv->registerClass<PhotoEditCell>("Cell");
    cv->setDataSource(items);
    cv->reloadData();
    cv->layoutIfNeeded();
    // The rectangle touches none of the items, yet all three are expected: the layout returns
    // every item whatever rectangle is asked for.
    const auto all = layout->layoutAttributesForElementsInRect({1000, 1000, 1, 1});
    ASSERT_EQ(all.size(), 3u);
    // Items are centred in the height of 100: (100 - 40) / 2 = 30. Each x is the index times the
    // item's own width plus 10, not a running sum, which would put the third item at 120. Only the
    // third, with its different width, tells the two apart.
    EXPECT_EQ(all[0].frame(), gfx::Rect(0, 30, 50, 40));
    EXPECT_EQ(all[1].frame(), gfx::Rect(60, 30, 50, 40));
    EXPECT_EQ(all[2].frame(), gfx::Rect(180, 40, 80, 20));  // (80 + 10) × 2
}

}  // namespace
