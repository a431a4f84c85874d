// The album pages (71 to 73): the page table, both branches of the layout rule, re-cropping on a
// new item ratio, square corners, and the wedding export.
#include <gtest/gtest.h>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "platform/base/dispatch.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/wedding_album_view.h"

namespace {

using photos::testing::near;

// A hundredth of a point absorbs the single-precision fractions in the layout, so the expected
// frames can be worked out by hand.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

// Flat and opaque, so every crop of it has the same colour and a sampled pixel tells whether the
// picture was drawn there.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

class WeddingAlbumTest : public ::testing::Test {
protected:
    // The first test looks its pages up by type in the shared registry, so the collages have to be
    // registered before it runs.
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
};

TEST_F(WeddingAlbumTest, PagesMakeTintedThumbnailsAndEmptyEditableCanvases) {
    struct Case { vl::LabType type; long slots; double q; const char* ratio; double tall; long tallIndex; };
    // The tall value is a third of q for 71, q itself for 72 and two thirds of q for 73, where
    // 0.75 gives about 0.5. The two thirds is a widened float because a plain 2.0 / 3 differs from
    // it by about 2e-8, more than the 1e-9 allowed below.
    const Case cases[] = {{71, 4, 1, "1:1", 1.0 / 3, 3}, {72, 5, 0.5, "1:2", 0.5, 2}, {73, 7, 0.75, "3:4", 0.75 * double(2.0f / 3), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        for (const auto& lab : {thumb, live}) {
            ASSERT_EQ(long(lab->nodeArray.size()), c.slots);
            EXPECT_EQ(lab->settings().maxNodeCount, c.slots);
            EXPECT_EQ(lab->settings().itemRatioString, c.ratio);
            EXPECT_EQ(lab->settings().canvasRatioString, "7:10");
            // The widened 0.7f is about 0.69999999, which this comparison tells apart from 0.7.
            // The catalogue check further down allows 1e-6, so a plain 0.7 will do there.
            EXPECT_DOUBLE_EQ(lab->settings().canvasRatio, double(0.7f));
            for (long i = 0; i < c.slots; ++i) {
                EXPECT_TRUE(lab->nodeArray[std::size_t(i)]->emptyNode()) << "no demo photos";
                EXPECT_NEAR(lab->nodeArray[std::size_t(i)]->targetRatio, i == c.tallIndex ? c.tall : c.q, 1e-9);
            }
        }
        EXPECT_EQ(thumb->settings().paddingLeft, 10);
        EXPECT_EQ(thumb->settings().itemSpacing, 2);
        EXPECT_EQ(live->settings().paddingTop, 20);
        EXPECT_EQ(live->settings().itemSpacing, 4);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());
        // The catalogue row keeps the page's 7:10.
        const vl::LabThumbBox box = vl::LabThumbBox::make({390, 700}, false, false);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        EXPECT_NEAR(frame.width() / frame.height(), 0.7, 1e-6);
        EXPECT_NEAR(frame.height(), box.G(), 1e-6);
    }
}

TEST_F(WeddingAlbumTest, LayoutFillsTheHeightOrFallsBackToTheWidth) {
    struct Case {
        const char* name;
        vl::LabType type;
        gfx::Size canvas;
        double q;   // 0: the page's own
        std::vector<gfx::Rect> frames;
    };
    // Height-bound case: 1000 - 40 leaves 960, and less two gaps of 4 that is 952 for three
    // squares. The tall slot is 960 / 3 = 320 wide, so the group takes 317.33 + 4 + 320 = 641.33
    // of the 660 available; half of the rest, 28 / 3, is the shift to the right.
    const double hc4 = 952.0 / 3;
    // 72 at q = 1 is too wide for 7:10: the fallback height is (700 - 8 - 40 + 4) / 2 = 328.
    const double hb5 = 328, hc5 = (328 - 4) / 2.0;
    // 73 fallback at q = 1.5: the single-precision two thirds of two spacings and four thirds.
    const double f23 = double(2.0f / 3), f43 = double(4.0f / 3), s23 = double(float(8) / 3.0f);
    // To within float rounding hb7 is (652 + 4) / 2 = 328, hc7 is 320 / 3 = 106.67 and wc7 is 160,
    // and the top edge y7 is 336.
    const double hb7 = (700 - 8 - 40 + s23 * 1.5) / (1.5 * f43), hc7 = (hb7 - 8) / 3, wc7 = 1.5 * hc7;
    const double y7 = (1000 - hb7) / 2;
    const Case cases[] = {
        {"four on 700 x 1000", 71, {700, 1000}, 0,
         {{20 + 28.0 / 3, 20, hc4, hc4}, {20 + 28.0 / 3, 20 + hc4 + 4, hc4, hc4}, {20 + 28.0 / 3, 20 + 2 * (hc4 + 4), hc4, hc4},
          {20 + 28.0 / 3 + hc4 + 4, 20, 320, 960}}},
        {"five at q 1: the width fallback, centred vertically", 72, {700, 1000}, 1,
         {{20, 336, hc5, hc5}, {20, 336 + hc5 + 4, hc5, hc5}, {20 + hc5 + 4, 336, hb5, hb5},
          {700 - 20 - hc5, 336, hc5, hc5}, {700 - 20 - hc5, 336 + hc5 + 4, hc5, hc5}}},
        {"seven at q 1.5: the width fallback", 73, {700, 1000}, 1.5,
         {{20, y7, wc7, hc7}, {20, y7 + hc7 + 4, wc7, hc7}, {20, y7 + 2 * (hc7 + 4), wc7, hc7},
          {20 + wc7 + 4, y7, 1.5 * hb7 * f23, hb7},
          {700 - 20 - wc7, y7, wc7, hc7}, {700 - 20 - wc7, y7 + hc7 + 4, wc7, hc7}, {700 - 20 - wc7, y7 + 2 * (hc7 + 4), wc7, hc7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = ui::make<vl::WeddingAlbumView>(gfx::Rect{}, c.type, false);
        // Set before the layout, which derives the frames from the ratio and the canvas together.
        // Zero leaves the ratio the page was created with, which is 1 for type 71.
        if (c.q > 0) lab->setItemRatio(c.q);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            expectRect(lab->frameArray[i], c.frames[i]);
        }
    }
    // The seven-photo fallback falls short of the padded width, and the shortfall widens the gap
    // before the right column.
    auto seven = ui::make<vl::WeddingAlbumView>(gfx::Rect{}, 73, false);
    seven->setItemRatio(1.5);
    seven->setFrame({0, 0, 700, 1000});
    seven->setupViews();
    // The tall slot runs from 20 + 160 + 4 = 184 to 512 and the right column starts at 700 - 20 -
    // 160 = 520, so the gap is about 8 where the spacing is 4.
    const double gap = seven->frameArray[4].x() - seven->frameArray[3].maxX();
    EXPECT_GT(gap, 4.5);
}

TEST_F(WeddingAlbumTest, NewItemRatioRecropsTheTallSlotToItsOwnRatioAndCornersStaySquare) {
    struct Case { vl::LabType type; std::size_t tall; double tallRatio; };
    const Case cases[] = {{71, 3, 0.9 / 3}, {72, 2, 0.9}, {73, 3, 0.9 * double(2.0f / 3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = ui::make<vl::WeddingAlbumView>(gfx::Rect{}, c.type, false);
        lab->setItemRatio(0.9);
        // The test has not called setupViews yet, so these targets show that setItemRatio itself
        // updates the nodes and puts the tall one through the page's rule.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, i == c.tall ? c.tallRatio : 0.9, 1e-9) << i;
        lab->setFrame({0, 0, 350, 500});
        lab->setupViews();
        // The corner is set after one layout and followed by another, so the check covers a stored
        // corner of 40 that a later layout could have picked up.
        lab->setItemCorner(40);
        lab->setupViews();
        for (const auto& view : lab->itemViewArray) EXPECT_EQ(view->itemCorner(), 0);
    }
}

TEST_F(WeddingAlbumTest, ExportCropsPhotosSquareAndFillsEmptySlotsWithTheCanvasTint) {
    auto lab = ui::make<vl::WeddingAlbumView>(gfx::Rect{}, 72, false);
    lab->allowLoadImage = false;
    lab->setFrame({0, 0, 350, 500});
    // At 1:2 the picture already has the tall slot's default shape on this page. The other four
    // slots stay empty to show the tint.
    lab->nodeArray[2]->setupWithPhoto(solidPicture(300, 600, {200, 30, 60, 255}), lab->nodeArray[2]->targetRatio);
    lab->setItemCorner(30);
    lab->setupViews();
    const gfx::Size reported = lab->prepareWithMinWidth(1001);
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1001);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelSize(), reported);
    // 1001 * 500 / 350 is exactly 1430, so this size does not depend on how a fraction is rounded.
    EXPECT_EQ(reported, (gfx::Size{1001, 1430}));
    const double k = 1001.0 / 350;
    auto at = [&](double x, double y) { return picture->pixelAt(int(x * k), int(y * k)); };
    const gfx::Rect tall = lab->frameArray[2], small = lab->frameArray[0];
    EXPECT_TRUE(near(at(tall.midX(), tall.midY()), {200, 30, 60, 255}, 20)) << "the photo in its slot";
    // This point is under two pixels in from the corner. With the stored corner of 30 applied it
    // would lie outside the arc and show the white page.
    EXPECT_TRUE(near(at(tall.x() + 0.6, tall.y() + 0.6), {200, 30, 60, 255}, 30)) << "square corners";
    EXPECT_TRUE(near(at(small.midX(), small.midY()), {235, 239, 242, 255}, 6)) << "the canvas tint in an empty slot";
    EXPECT_TRUE(near(at(3, 3), {255, 255, 255, 255}, 3)) << "the white page";
}

}  // namespace
