// The scroll view driven by real touches through the touch delivery on the manual clock: paging,
// deceleration, bouncing, delegate targets, content touches, insets, animated offsets, nesting,
// indicators, scroll-to-top and programmatic zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/touch_dispatch.h"

namespace {

using gfx::Point;

// Writes the delegate calls down, with the offsets where they matter.
struct Recorder : ui::ScrollViewDelegate {
    std::vector<std::string> events;
    int scrolls = 0;
    Point target{NAN, NAN};
    Point velocity;
    Point released;   // the offset when the finger lifted
    std::function<void(Point*)> changeTarget;
    std::function<ui::View*()> zoomView;

    void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(ui::ScrollView& sv, Point v, Point* t) override {
        events.push_back("willEndDragging");
        released = sv.contentOffset();
        velocity = v;
        if (changeTarget) changeTarget(t);
        target = *t;
    }
    void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { events.push_back("didEndScrollingAnimation"); }
    void scrollViewDidScrollToTop(ui::ScrollView&) override { events.push_back("didScrollToTop"); }
    ui::View* viewForZoomingInScrollView(ui::ScrollView&) override { return zoomView ? zoomView() : nullptr; }
    void scrollViewDidZoom(ui::ScrollView&) override { events.push_back("didZoom"); }
};

using Strings = std::vector<std::string>;

class ScrollViewTest : public ::testing::Test {
public:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(root);
        scroll = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 300, 400});
        root->addSubview(scroll);
        scroll->setDelegate(recorder);
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(10);
        base::Clock::setManual(false);
    }

    // A finger from `from` to `to` (root coordinates) in `steps` moves of `dt` seconds each, then
    // held for `hold` seconds and lifted.
    void drag(Point from, Point to, int steps, double dt, double hold = 0) {
        touches.touchDown(1, from);
        for (int i = 1; i <= steps; ++i) {
            base::Clock::advance(dt);
            const double f = double(i) / steps;
            touches.touchMove(1, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        if (hold > 0) base::Clock::advance(hold);
        touches.touchUp(1, to);
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr root = ui::make<ui::View>(gfx::Rect{0, 0, 400, 800});
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ScrollViewTest, PagingSnapsToPagesAfterADrag) {
    struct Case {
        const char* name;
        double dx;       // finger movement (negative: content moves on to the right-hand pages)
        double time;     // seconds the drag takes
        double hold;     // rest before lifting (kills the velocity)
        double expected; // resting offset
    };
    const Case cases[] = {
        {"quick short flick goes to the next page", -60, 0.05, 0, 300},
        {"slow short drag returns", -100, 0.5, 0.2, 0},
        {"slow drag past half goes on", -200, 0.5, 0.2, 300},
        {"quick long flick moves one page only", -450, 0.1, 0, 300},
        {"flick back from the first page stays there", 80, 0.05, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentSize({900, 400});
        scroll->setPagingEnabled(true);
        scroll->setContentOffset({0, 0});
        recorder->events.clear();
        drag({250, 200}, {250 + c.dx, 200}, 10, c.time / 10, c.hold);
        base::Clock::advance(3);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, c.expected);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
        EXPECT_DOUBLE_EQ(recorder->target.x, c.expected);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_FALSE(scroll->isDragging());
        EXPECT_GE(std::fabs(c.expected - recorder->released.x), 0.5);
        EXPECT_EQ(recorder->events, (Strings{"willBeginDragging", "willEndDragging", "didEndDragging(decelerate)",
                                             "willBeginDecelerating", "didEndDecelerating"}));
    }
    // Flicks page by page up to the last page, never past it.
    for (double expected : {300, 600, 600}) {
        drag({250, 200}, {150, 200}, 5, 0.01);
        base::Clock::advance(3);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, expected);
    }
    drag({250, 200}, {150, 200}, 5, 0.01);
    base::Clock::advance(3);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 600);
}

TEST_F(ScrollViewTest, DecelerationComesToRestWhereItSaidAndReportsTheEnd) {
    scroll->setContentSize({300, 5000});
    drag({150, 350}, {150, 150}, 10, 0.01);   // 200 pt in 0.1 s: 2 pt/ms upwards
    const double released = scroll->contentOffset().y;
    EXPECT_NEAR(released, 180, 1e-9);          // the first step (20 pt) passed the pan's hysteresis
    EXPECT_NEAR(recorder->velocity.y, 2.0, 0.05);
    EXPECT_DOUBLE_EQ(recorder->velocity.x, 0);
    // The classic projection: v / -ln(0.998) further on.
    EXPECT_NEAR(recorder->target.y, released + recorder->velocity.y / -std::log(0.998), 1e-6);
    EXPECT_TRUE(scroll->isDecelerating());

    base::Clock::advance(0.5);
    const double half = scroll->contentOffset().y;
    EXPECT_GT(half, released + 300);
    EXPECT_LT(half, recorder->target.y);
    EXPECT_TRUE(scroll->isDecelerating());
    base::Clock::advance(6);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_NEAR(scroll->contentOffset().y, recorder->target.y, 0.5);
    EXPECT_EQ(recorder->events, (Strings{"willBeginDragging", "willEndDragging", "didEndDragging(decelerate)",
                                         "willBeginDecelerating", "didEndDecelerating"}));

    // A slow drag that rests before lifting does not decelerate.
    recorder->events.clear();
    const double before = scroll->contentOffset().y;
    drag({150, 300}, {150, 250}, 10, 0.05, 0.3);
    EXPECT_NEAR(scroll->contentOffset().y, before + 40, 1e-9);
    EXPECT_EQ(recorder->events, (Strings{"willBeginDragging", "willEndDragging", "didEndDragging"}));
}

TEST_F(ScrollViewTest, RubberBandsPastAnEdgeAndBouncesBack) {
    scroll->setContentSize({300, 1000});
    // Pull down from the top by 150 pt and hold (no velocity).
    touches.touchDown(1, {150, 100});
    for (int i = 1; i <= 15; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {150, 100 + 10.0 * i});
    }
    // 140 pt past the pan's start, shown reduced by the classic rubber band with d = 400.
    const double expected = -(1 - 1 / (140 * 0.55 / 400 + 1)) * 400;
    EXPECT_NEAR(scroll->contentOffset().y, expected, 1e-9);
    base::Clock::advance(0.3);
    touches.touchUp(1, {150, 250});
    EXPECT_DOUBLE_EQ(recorder->target.y, 0);
    EXPECT_TRUE(scroll->isDecelerating());
    base::Clock::advance(0.2);
    EXPECT_LT(scroll->contentOffset().y, 0);
    EXPECT_GT(scroll->contentOffset().y, expected);
    base::Clock::advance(2);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(recorder->events.back(), "didEndDecelerating");

    // A fling at the bottom overshoots the last offset, then springs back to it.
    scroll->setContentOffset({0, 500});
    double deepest = 0;
    recorder->events.clear();
    drag({150, 350}, {150, 250}, 5, 0.01);
    for (int i = 0; i < 200; ++i) {
        base::Clock::advance(1.0 / 60);
        deepest = std::max(deepest, scroll->contentOffset().y);
    }
    EXPECT_GT(deepest, 600.5);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 600);
    EXPECT_DOUBLE_EQ(recorder->target.y, 600);

    // Without bounces the content stops at the edge during the drag and after it.
    scroll->setBounces(false);
    scroll->setContentOffset({0, 0});
    touches.touchDown(1, {150, 100});
    for (int i = 1; i <= 10; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {150, 100 + 10.0 * i});
    }
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    touches.touchUp(1, {150, 200});
    base::Clock::advance(2);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, TheDelegateMayChooseWhereTheDragEnds) {
    scroll->setContentSize({300, 5000});
    recorder->changeTarget = [](Point* t) { t->y = 123; };
    drag({150, 350}, {150, 150}, 10, 0.01);
    base::Clock::advance(4);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 123);
    EXPECT_EQ(recorder->events.back(), "didEndDecelerating");
    // A target outside the range is brought back into it.
    recorder->changeTarget = [](Point* t) { t->y = 99999; };
    drag({150, 350}, {150, 150}, 10, 0.01);
    base::Clock::advance(8);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 4600);
}

// A button in the content: how its touches and the scroll view's drag share a finger.
TEST_F(ScrollViewTest, ContentTouchesAreDelayedAndCancelledByDrags) {
    scroll->setContentSize({300, 2000});
    auto button = ui::make<ui::Button>(gfx::Rect{50, 50, 200, 100});
    scroll->addSubview(button);
    int upInside = 0, downs = 0, cancels = 0;
    button->addTarget([&](ui::Control&, const ui::Event*) { ++upInside; }, ui::ControlEvents::TouchUpInside);
    button->addTarget([&](ui::Control&, const ui::Event*) { ++downs; }, ui::ControlEvents::TouchDown);
    button->addTarget([&](ui::Control&, const ui::Event*) { ++cancels; }, ui::ControlEvents::TouchCancel);

    // A quick tap reaches the button when the finger lifts.
    touches.touchDown(1, {150, 100});
    base::Clock::advance(0.05);
    EXPECT_EQ(downs, 0);
    EXPECT_FALSE(button->isHighlighted());
    touches.touchUp(1, {150, 100});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(upInside, 1);

    // Resting on it longer highlights it after the delay.
    touches.touchDown(1, {150, 100});
    base::Clock::advance(ui::ScrollView::kContentTouchDelay + 0.01);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(scroll->isTracking());
    // A drag then does not take a control's touch: the content stays, the button keeps tracking.
    for (int i = 1; i <= 5; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {150, 100 - 10.0 * i});
    }
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(cancels, 0);
    touches.touchUp(1, {150, 60});
    EXPECT_EQ(upInside, 2);
    EXPECT_FALSE(scroll->isTracking());

    // A drag that starts at once scrolls, and the button never hears of the touch.
    downs = 0;
    drag({150, 140}, {150, 90}, 5, 0.02, 0.3);
    EXPECT_NEAR(scroll->contentOffset().y, 40, 1e-9);
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(upInside, 2);
}

// A scroll view that lets drags take every touch, buttons included.
class TouchPropagatedScrollView : public ui::ScrollView {
public:
    bool touchesShouldCancelInContentView(ui::View*) override { return true; }
};

TEST_F(ScrollViewTest, AScrollViewMayCancelAControlsTouchAndATouchStopsTheMotion) {
    auto sv = ui::make<TouchPropagatedScrollView>(gfx::Rect{0, 0, 300, 400});
    root->addSubview(sv);
    sv->setContentSize({300, 3000});
    sv->setDelegate(recorder);
    auto button = ui::make<ui::Button>(gfx::Rect{50, 50, 200, 100});
    sv->addSubview(button);
    int upInside = 0, cancels = 0;
    button->addTarget([&](ui::Control&, const ui::Event*) { ++upInside; }, ui::ControlEvents::TouchUpInside);
    button->addTarget([&](ui::Control&, const ui::Event*) { ++cancels; }, ui::ControlEvents::TouchCancel);

    touches.touchDown(1, {150, 100});
    base::Clock::advance(0.2);
    EXPECT_TRUE(button->isHighlighted());
    for (int i = 1; i <= 5; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {150, 100 - 10.0 * i});
    }
    EXPECT_NEAR(sv->contentOffset().y, 40, 1e-9);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(button->isHighlighted());
    touches.touchUp(1, {150, 50});
    EXPECT_EQ(upInside, 0);

    // Fling, then tap the moving content: it stops there and the tap reaches no button.
    auto big = ui::make<ui::Button>(gfx::Rect{0, 0, 300, 3000});
    sv->addSubview(big);
    int bigUps = 0;
    big->addTarget([&](ui::Control&, const ui::Event*) { ++bigUps; }, ui::ControlEvents::TouchUpInside);
    sv->setContentOffset({0, 0});
    drag({150, 350}, {150, 200}, 5, 0.01);
    base::Clock::advance(0.2);
    ASSERT_TRUE(sv->isDecelerating());
    recorder->events.clear();
    touches.touchDown(1, {150, 100});
    EXPECT_FALSE(sv->isDecelerating());
    const double stoppedAt = sv->contentOffset().y;
    base::Clock::advance(0.3);
    touches.touchUp(1, {150, 100});
    base::Clock::advance(2);
    EXPECT_DOUBLE_EQ(sv->contentOffset().y, stoppedAt);
    EXPECT_EQ(bigUps, 0);
    EXPECT_TRUE(recorder->events.empty());
    // The next tap is an ordinary one.
    touches.touchDown(1, {150, 100});
    touches.touchUp(1, {150, 100});
    EXPECT_EQ(bigUps, 1);
}

// A scroll view that keeps its pan from touches its host claims (by location).
class VetoingScrollView : public ui::ScrollView {
public:
    std::function<bool(Point)> allow;
    bool shouldReceiveTouch(ui::GestureRecognizer* r, const ui::Touch* t) override {
        return !allow || allow(t->locationInView(this));
    }
};

TEST_F(ScrollViewTest, ASubclassMayVetoItsPanByTouchLocation) {
    auto sv = ui::make<VetoingScrollView>(gfx::Rect{0, 0, 300, 400});
    root->addSubview(sv);
    sv->setContentSize({300, 2000});
    sv->allow = [](Point p) { return p.y >= 200; };   // content coordinates
    drag({150, 150}, {150, 50}, 5, 0.05, 0.3);
    EXPECT_DOUBLE_EQ(sv->contentOffset().y, 0);
    drag({150, 350}, {150, 250}, 5, 0.05, 0.3);
    EXPECT_NEAR(sv->contentOffset().y, 80, 1e-9);
    sv->allow = nullptr;
    drag({150, 150}, {150, 50}, 5, 0.05, 0.3);
    EXPECT_NEAR(sv->contentOffset().y, 160, 1e-9);
}

TEST_F(ScrollViewTest, InsetsAndTheirAdjustmentByTheSafeArea) {
    // An inset set on a view resting at the top keeps the content pinned below it.
    scroll->setContentSize({300, 2000});
    scroll->setContentInset({12, 0, 30, 0});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -12);
    EXPECT_DOUBLE_EQ(scroll->maximumContentOffset().y, 2000 + 30 - 400);
    // Insets centre a narrow strip: the only resting offset is -inset.
    auto strip = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 300, 40});
    root->addSubview(strip);
    strip->setContentSize({200, 40});
    strip->setContentInset({0, 50, 0, 50});
    EXPECT_DOUBLE_EQ(strip->contentOffset().x, -50);
    EXPECT_FALSE(strip->canScrollHorizontally());

    // The safe area adds by behaviour.
    struct Case {
        ui::ScrollViewContentInsetAdjustmentBehavior behavior;
        gfx::Size content;
        gfx::EdgeInsets expected;
    };
    using B = ui::ScrollViewContentInsetAdjustmentBehavior;
    const Case cases[] = {
        {B::Never, {300, 2000}, {0, 0, 0, 0}},
        {B::Always, {100, 100}, {47, 0, 34, 0}},
        {B::ScrollableAxes, {300, 2000}, {47, 0, 34, 0}},
        {B::ScrollableAxes, {300, 100}, {0, 0, 0, 0}},
        {B::Automatic, {300, 2000}, {47, 0, 34, 0}},
    };
    root->setSafeAreaInsets({47, 0, 34, 0});
    auto full = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 400, 800});
    root->addSubview(full);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.behavior));
        full->setContentInsetAdjustmentBehavior(c.behavior);
        full->setContentSize(c.content);
        root->layoutIfNeeded();
        EXPECT_EQ(full->adjustedContentInset(), c.expected);
        EXPECT_DOUBLE_EQ(full->contentOffset().y, -c.expected.top);
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetsEaseOnTheClockAndReportTheirEnd) {
    scroll->setContentSize({300, 3000});
    scroll->setContentOffset({0, 250});
    EXPECT_EQ(recorder->scrolls, 1);
    EXPECT_TRUE(recorder->events.empty());

    recorder->scrolls = 0;
    scroll->setContentOffset({0, 1250}, true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    base::Clock::advance(ui::ScrollView::kScrollAnimationDuration / 2);
    EXPECT_NEAR(scroll->contentOffset().y, 750, 1);   // ease in-out: halfway at half time
    base::Clock::advance(ui::ScrollView::kScrollAnimationDuration);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1250);
    EXPECT_GT(recorder->scrolls, 10);
    EXPECT_EQ(recorder->events, (Strings{"didEndScrollingAnimation"}));
    EXPECT_FALSE(scroll->isScrollAnimating());

    // scrollRectToVisible moves the least distance.
    scroll->scrollRectToVisible({0, 1800, 10, 100}, false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1500);
    scroll->scrollRectToVisible({0, 1600, 10, 100}, false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1500);

    // Scroll to top: only the single scroll view that has it on answers.
    auto other = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 10, 10});
    root->addSubview(other);
    EXPECT_EQ(ui::ScrollView::scrollViewForScrollToTop(root.get()), nullptr);
    other->setScrollsToTop(false);
    EXPECT_EQ(ui::ScrollView::scrollViewForScrollToTop(root.get()), scroll.get());
    recorder->events.clear();
    EXPECT_TRUE(scroll->scrollToTop());
    base::Clock::advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(recorder->events, (Strings{"didEndScrollingAnimation", "didScrollToTop"}));
}

TEST_F(ScrollViewTest, ADragAlongAnAxisThatCannotScrollGoesToTheEnclosingScrollView) {
    // A horizontal pager of vertical pages.
    auto pager = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 300, 400});
    root->addSubview(pager);
    pager->setContentSize({900, 400});
    pager->setPagingEnabled(true);
    std::vector<std::shared_ptr<ui::ScrollView>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(ui::make<ui::ScrollView>(gfx::Rect{300.0 * i, 0, 300, 400}));
        pager->addSubview(pages.back());
        pages.back()->setContentSize({300, 2000});
    }

    drag({250, 200}, {100, 210}, 10, 0.01);
    base::Clock::advance(3);
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 300);
    EXPECT_DOUBLE_EQ(pages[0]->contentOffset().y, 0);

    drag({50, 300}, {55, 200}, 10, 0.03, 0.3);
    base::Clock::advance(3);
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 300);
    EXPECT_NEAR(pages[1]->contentOffset().y, 90, 0.6);

    // With scrolling off the drag does nothing.
    pager->setScrollEnabled(false);
    drag({250, 200}, {100, 200}, 10, 0.01);
    base::Clock::advance(3);
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 300);
}

TEST_F(ScrollViewTest, IndicatorsShowWhileDraggingAndHideAfterwards) {
    scroll->setContentSize({300, 4000});
    scroll->setBackgroundColor(gfx::Color::whiteColor());
    EXPECT_FALSE(scroll->isShowingVerticalIndicator());
    touches.touchDown(1, {150, 300});
    for (int i = 1; i <= 5; ++i) {
        base::Clock::advance(0.05);
        touches.touchMove(1, {150, 300 - 20.0 * i});
    }
    EXPECT_TRUE(scroll->isShowingVerticalIndicator());
    EXPECT_FALSE(scroll->isShowingHorizontalIndicator());   // nothing to scroll sideways
    // Drawn: a dark bar 3 pt from the right edge, 3 pt wide; the rest of the edge stays white.
    auto img = scroll->snapshotImage(1);
    ASSERT_TRUE(img);
    // 90 pt scrolled of 3600: the bar (40 pt long: 400/4000 of a 394 pt track, at least 36) sits
    // near the top of the track.
    const gfx::RGBA8 bar = img->pixelAt(300 - 3 - 2, 3 + 20);
    const gfx::RGBA8 below = img->pixelAt(300 - 3 - 2, 200);
    EXPECT_LT(bar.r, 200);
    EXPECT_EQ(below.r, 255);
    base::Clock::advance(0.3);   // rest: no deceleration
    touches.touchUp(1, {150, 200});
    base::Clock::advance(0.2);
    EXPECT_TRUE(scroll->isShowingVerticalIndicator());
    base::Clock::advance(0.5);
    EXPECT_FALSE(scroll->isShowingVerticalIndicator());
    // Turned off, they never show.
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->flashScrollIndicators();
    EXPECT_FALSE(scroll->isShowingVerticalIndicator());
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewAndFitsRectangles) {
    auto photo = ui::make<ui::View>(gfx::Rect{0, 0, 300, 400});
    scroll->addSubview(photo);
    recorder->zoomView = [&] { return photo.get(); };
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(4);
    scroll->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(photo->frame(), (gfx::Rect{0, 0, 600, 800}));
    EXPECT_EQ(scroll->contentSize(), (gfx::Size{600, 800}));
    EXPECT_EQ(scroll->contentOffset(), (Point{150, 200}));   // the centre stays over the same point
    scroll->setZoomScale(10);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 4);
    // Fit a 100 x 100 square: scale 3 (the width limits), centred on the square's centre.
    scroll->zoomToRect({100, 100, 100, 100}, false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(scroll->contentOffset(), (Point{150 * 3 - 150, 150 * 3 - 200}));
    EXPECT_EQ(recorder->events, (Strings{"didZoom", "didZoom", "didZoom"}));
}

}  // namespace
