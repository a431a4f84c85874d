// The recommend pop-up on real screens: its geometry on the 390 pt phone and the 1024 pt tablet,
// auto-scrolling and dragging on the driven clock, the page dots, dismissal, choosing a page and a
// second show. Writes the pop-up as a picture under the build folder (filter-pictures/).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/feature_pop_view.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"

namespace vl {
namespace {

class PopFixture : public ::testing::Test {
protected:
    void TearDown() override {
        if (auto pop = FeaturePopView::current()) pop->removeFromSuperview();
        FeaturePopView::setOpenTemplateHandler(nullptr);
    }
    // Shows the pop-up and lets its appearance finish.
    std::shared_ptr<FeaturePopView> shown(host::testing::Harness& h) {
        FeaturePopView::show(h.window().get());
        auto pop = FeaturePopView::current();
        h.advance(0.6);
        h.runUntilIdle(0.001);
        return pop;
    }
    double offset(const FeaturePopView& pop) { return pop.collectionView()->contentOffset().x; }
};

TEST_F(PopFixture, GeometryOnThePhone) {
    host::testing::Harness h("phone-390");
    auto pop = shown(h);
    ASSERT_TRUE(pop);
    const gfx::Rect card = pop->containerView()->frame();
    EXPECT_EQ(card.size, (gfx::Size{360, 480}));
    EXPECT_NEAR(card.origin.y, (844 - 480) / 2.0, 1e-6);   // the spring has settled in the middle
    EXPECT_EQ(pop->collectionView()->frame(), (gfx::Rect{0, 70, 360, 360}));
    EXPECT_EQ(pop->indicatorView()->frame().size, (gfx::Size{62, 8}));
    EXPECT_EQ(pop->indicatorView()->center().y, 456);
    EXPECT_EQ(pop->closeButton()->center().y, 844 * double(0.85f));
    EXPECT_NEAR(pop->closeButton()->center().y, 717.4, 1e-4);
    EXPECT_EQ(pop->closeButton()->alpha(), 1);
    EXPECT_TRUE(pop->tapGesture()->isEnabled());
    ASSERT_EQ(pop->itemViews().size(), 4u);
    EXPECT_EQ(pop->itemViews()[0]->titleLabel()->text(), "P63");
    EXPECT_EQ(pop->itemViews()[3]->titleLabel()->text(), "P66");
    EXPECT_EQ(pop->itemViews()[0]->titleLabel()->frame(), (gfx::Rect{0, 335, 360, 25}));
    EXPECT_EQ(pop->titleLabel()->text(), "Recommend");

    // Measured on screen: the dimmed background, the card's colour, the green first dot.
    std::filesystem::create_directories("filter-pictures");
    ASSERT_TRUE(h.snapshotToPNG("filter-pictures/recommend.png").ok());
    const gfx::ImagePtr shot = h.snapshot();
    const double s = shot->scale();
    const auto dim = shot->pixelAt(int(5 * s), int(20 * s));
    EXPECT_LT(dim.r, 50);
    const gfx::Point dot = host::testing::Harness::toScreen(*pop->indicatorView(), {4, 4});
    const auto green = shot->pixelAt(int(dot.x * s), int(dot.y * s));
    EXPECT_GT(green.g, 140);
    EXPECT_LT(green.r, 60);
    // A second show while it is on screen does nothing.
    const std::size_t subviews = h.window()->subviews().size();
    FeaturePopView::show(h.window().get());
    EXPECT_EQ(FeaturePopView::current(), pop);
    EXPECT_EQ(h.window()->subviews().size(), subviews);
}

TEST_F(PopFixture, TheTabletsCard) {
    host::testing::Harness h("tablet-1024");
    auto pop = shown(h);
    ASSERT_TRUE(pop);
    const double m = 1024 * double(0.65f) - 30;
    EXPECT_NEAR(m, 635.6, 0.01);
    EXPECT_EQ(pop->containerView()->frame().size, (gfx::Size{m, m + 120}));
}

TEST_F(PopFixture, AutoScrollingDraggingAndTheDots) {
    host::testing::Harness h("phone-390");
    auto pop = shown(h);
    ASSERT_TRUE(pop);
    EXPECT_EQ(offset(*pop), 0);
    // The first turn comes 5 s after the card has settled (0.5 s after showing).
    h.advance(4.7);
    h.runUntilIdle(0.01);
    EXPECT_EQ(offset(*pop), 0);
    h.advance(1);
    h.runUntilIdle(0.001);
    EXPECT_EQ(offset(*pop), 360);
    EXPECT_EQ(pop->currentIndex, 1);
    for (int page = 2; page <= 4; ++page) {
        h.advance(5.1);
        h.runUntilIdle(0.001);
    }
    EXPECT_EQ(pop->currentIndex, 0);   // after the fourth page, the first again
    EXPECT_EQ(offset(*pop), 0);

    // A drag stops the timer (due 3.9 s from here): held for 5 s, the pages stay; 5 s after the
    // drag ends the next page comes.
    h.advance(1.5);
    const long before = pop->currentIndex;
    const gfx::Point mid = host::testing::Harness::toScreen(*pop->collectionView(), {180, 180});
    h.touches().touchDown(1, mid);
    for (int i = 1; i <= 10; ++i) {
        h.touches().touchMove(1, {mid.x - 3 * i, mid.y});
        h.advance(0.02);
    }
    h.advance(5);
    h.runUntilIdle(0.001);
    EXPECT_EQ(pop->currentIndex, before);
    h.touches().touchUp(1, {mid.x - 30, mid.y});
    h.advance(1);   // the pages settle back
    h.runUntilIdle(0.001);
    EXPECT_EQ(pop->currentIndex, before);
    h.advance(3.5);
    h.runUntilIdle(0.001);
    EXPECT_EQ(pop->currentIndex, before);
    h.advance(1);
    h.runUntilIdle(0.001);
    EXPECT_EQ(pop->currentIndex, (before + 1) % 4);

    // The dots: 1.05 pages stays on dot 2; 1.5 slides half a dot.
    struct Case {
        double ratio, x;
    } cases[] = {{0, 0}, {1.05, 18}, {1.5, 22}, {2, 36}, {3.09, 54}};
    for (const Case& c : cases) {
        pop->indicatorView()->updateWithRatio(c.ratio);
        EXPECT_EQ(pop->indicatorView()->highlightMaskLayer()->frame(), (gfx::Rect{c.x, 0, 18, 8})) << c.ratio;
    }
}

TEST_F(PopFixture, ChoosingAPageOpensItsTemplateAfterThePopUpHasGone) {
    host::testing::Harness h("phone-390");
    std::vector<long> opened;
    bool goneWhenOpened = false;
    FeaturePopView::setOpenTemplateHandler([&](LabType t) {
        opened.push_back(t);
        // The dismissal has run to its end: the card is shrunk to nothing.
        goneWhenOpened = FeaturePopView::current() && FeaturePopView::current()->containerView()->transform().a == double(0.01f);
    });
    auto pop = shown(h);
    ASSERT_TRUE(pop);
    h.tap(*pop->collectionView());
    h.advance(0.4);
    h.runUntilIdle(0.001);
    EXPECT_EQ(opened, (std::vector<long>{73}));
    EXPECT_FALSE(FeaturePopView::current());
    EXPECT_FALSE(pop->superview());
    EXPECT_TRUE(goneWhenOpened);

    // The close button and a tap on the dimmed area dismiss without opening anything.
    auto second = shown(h);
    h.tap(*second->closeButton());
    h.advance(0.4);
    h.runUntilIdle(0.001);
    EXPECT_FALSE(FeaturePopView::current());
    auto third = shown(h);
    h.tap(gfx::Point{20, 40});
    h.advance(0.4);
    h.runUntilIdle(0.001);
    EXPECT_FALSE(FeaturePopView::current());
    // A tap on the card (outside the pages) leaves it.
    auto fourth = shown(h);
    h.tap(host::testing::Harness::toScreen(*fourth->containerView(), {180, 30}));
    h.advance(0.4);
    h.runUntilIdle(0.001);
    EXPECT_EQ(FeaturePopView::current(), fourth);
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace vl
