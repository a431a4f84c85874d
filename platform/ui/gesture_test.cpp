// Gesture recognisers driven through the touch delivery: pan translation through transforms,
// pinch scale, taps and multi-taps, long press timing and screen-edge pans, on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view.h"

namespace ui {
void PrintTo(GestureRecognizerState s, std::ostream* os) { *os << toString(s); }
}  // namespace ui

namespace {

using State = ui::GestureRecognizerState;
using gfx::Point;

class Gestures : public ::testing::Test {
protected:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(window);
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(5);   // lets pending recogniser timers lapse
        base::Clock::setManual(false);
    }

    // Lands at `from`, moves in `steps` equal steps of `dt` seconds to `to`, lifts there.
    void drag(int id, Point from, Point to, int steps, double dt = 0.016) {
        touches.touchDown(id, from);
        for (int i = 1; i <= steps; ++i) {
            base::Clock::advance(dt);
            const double f = static_cast<double>(i) / steps;
            touches.touchMove(id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        touches.touchUp(id, to);
    }
    void tap(Point p, int id = 1) {
        touches.touchDown(id, p);
        base::Clock::advance(0.05);
        touches.touchUp(id, p);
    }

    template <class R>
    std::shared_ptr<R> add(const ui::ViewPtr& v, std::vector<State>* states) {
        auto r = std::make_shared<R>([states](ui::GestureRecognizer& g) { states->push_back(g.state()); });
        v->addGestureRecognizer(r);
        return r;
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr window = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
};

std::vector<State> count(State s, std::size_t n) { return std::vector<State>(n, s); }

TEST_F(Gestures, PanThatResetsItsTranslationEachStepMovesTheViewByTheTotalDrag) {
    struct Case {
        const char* name;
        gfx::AffineTransform container;
        gfx::AffineTransform item;
        bool measureInItem;   // read the translation in the dragged view's own space instead of its parent's
    };
    const Case cases[] = {
        {"plain", {}, {}, false},
        {"container turned a quarter", gfx::AffineTransform::rotation(M_PI / 2), {}, false},
        {"container turned 30 deg and doubled", gfx::AffineTransform::rotation(M_PI / 6).scaled(2, 2), {}, false},
        {"container halved", gfx::AffineTransform::scale(0.5, 0.5), {}, false},
        {"item turned -45 deg and scaled, own space", {}, gfx::AffineTransform::rotation(-M_PI / 4).scaled(1.5, 1.5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = ui::make<ui::View>(gfx::Rect{45, 200, 300, 300});
        container->setTransform(c.container);
        auto item = ui::make<ui::View>(gfx::Rect{100, 100, 100, 100});
        item->setTransform(c.item);
        container->addSubview(item);
        window->addSubview(container);

        std::vector<State> states;
        auto pan = add<ui::PanGestureRecognizer>(item, &states);
        pan->addTarget([&](ui::GestureRecognizer&) {
            if (c.measureInItem) {
                const Point t = pan->translationInView(item.get());
                const gfx::Size moved = item->transform().apply(gfx::Size{t.x, t.y});   // own space -> parent
                item->setCenter({item->center().x + moved.width, item->center().y + moved.height});
                pan->setTranslation({0, 0}, item.get());
            } else {
                const Point t = pan->translationInView(container.get());
                item->setCenter({item->center().x + t.x, item->center().y + t.y});
                pan->setTranslation({0, 0}, container.get());
            }
        });

        const Point start = item->convertPointTo(Point{50, 50}, nullptr);
        const Point drag{37, -23};
        this->drag(1, start, {start.x + drag.x, start.y + drag.y}, 9);

        const Point end = item->convertPointTo(Point{50, 50}, nullptr);
        EXPECT_NEAR(end.x - start.x, drag.x, 1e-9);
        EXPECT_NEAR(end.y - start.y, drag.y, 1e-9);
        // The hysteresis is passed at the third 4.8-pt step: began there, changed at the other six.
        std::vector<State> expected{State::Began};
        for (State s : count(State::Changed, 6)) expected.push_back(s);
        expected.push_back(State::Ended);
        EXPECT_EQ(states, expected);
        EXPECT_EQ(pan->state(), State::Possible);   // reset after the sequence
        container->removeFromSuperview();
    }
}

TEST_F(Gestures, PanTranslationVelocityAndCancellation) {
    auto scaled = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    scaled->setTransform(gfx::AffineTransform::scale(2, 2));
    window->addSubview(scaled);
    std::vector<State> states;
    auto pan = add<ui::PanGestureRecognizer>(scaled, &states);

    // 10 pt right every 20 ms: 500 pt/s on screen, 250 in the doubled view.
    touches.touchDown(1, {100, 400});
    for (int i = 1; i <= 10; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {100.0 + 10 * i, 400});
    }
    EXPECT_NEAR(pan->translationInView(nullptr).x, 100, 1e-9);
    EXPECT_NEAR(pan->translationInView(scaled.get()).x, 50, 1e-9);
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 500, 1e-6);
    EXPECT_NEAR(pan->velocityInView(scaled.get()).x, 250, 1e-6);
    EXPECT_NEAR(pan->velocityInView(nullptr).y, 0, 1e-9);
    pan->setTranslation({5, 5}, scaled.get());
    EXPECT_NEAR(pan->translationInView(nullptr).x, 10, 1e-9);   // 5 own points are 10 on screen

    // A second finger moves the centroid, not the translation.
    touches.touchDown(2, {300, 500});
    EXPECT_NEAR(pan->translationInView(nullptr).x, 10, 1e-9);
    EXPECT_NEAR(pan->translationInView(nullptr).y, 10, 1e-9);
    EXPECT_EQ(pan->numberOfTouches(), 2u);

    // Resting, then lost by the host: cancelled, reported as its own state.
    base::Clock::advance(0.5);
    touches.touchMove(1, {200, 400.5});
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 0, 1e-6);
    touches.touchCancel(1);
    EXPECT_EQ(states.back(), State::Cancelled);
    EXPECT_EQ(std::count(states.begin(), states.end(), State::Ended), 0);
    touches.touchUp(2, {300, 500});
    EXPECT_EQ(states.back(), State::Cancelled);   // nothing after the cancel
    EXPECT_EQ(pan->state(), State::Possible);

    // A drag shorter than the hysteresis fails: no target call.
    states.clear();
    drag(3, {100, 100}, {109, 100}, 3);
    EXPECT_TRUE(states.empty());
}

TEST_F(Gestures, PinchScaleIsRelativeToTheLastReset) {
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v);
    std::vector<State> states;
    auto pinch = add<ui::PinchGestureRecognizer>(v, &states);

    // Two fingers 100 pt apart around (200, 400), moved symmetrically in one step each.
    auto spread = [&](double span) { touches.touchesMove({{1, {200 - span / 2, 400}}, {2, {200 + span / 2, 400}}}); };
    touches.touchDown(1, {150, 400});
    touches.touchDown(2, {250, 400});
    spread(103);
    EXPECT_EQ(pinch->state(), State::Possible);   // within the hysteresis
    spread(150);
    EXPECT_EQ(pinch->state(), State::Began);
    EXPECT_NEAR(pinch->scale(), 1.5, 1e-12);
    spread(200);
    EXPECT_NEAR(pinch->scale(), 2.0, 1e-12);   // still from the landing span
    pinch->setScale(1);
    EXPECT_NEAR(pinch->scale(), 1.0, 1e-12);
    spread(300);
    EXPECT_NEAR(pinch->scale(), 1.5, 1e-12);   // from the span at the reset
    pinch->setScale(2);
    spread(150);
    EXPECT_NEAR(pinch->scale(), 1.0, 1e-12);
    EXPECT_EQ(pinch->locationInView(nullptr).x, 200);
    touches.touchUp(2, {275, 400});
    EXPECT_EQ(states.back(), State::Ended);
    touches.touchUp(1, {125, 400});
    EXPECT_EQ(pinch->state(), State::Possible);   // reset once every finger has lifted
}

TEST_F(Gestures, PinchResetEachStepGivesTheWholePinchAlsoWithSeparateFingerMoves) {
    // The desktop drives a mirrored second finger; its moves may come as one step or one finger at a time.
    for (bool oneStep : {true, false}) {
        SCOPED_TRACE(oneStep ? "both fingers per step" : "one finger per step");
        auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
        window->addSubview(v);
        std::vector<State> states;
        auto pinch = add<ui::PinchGestureRecognizer>(v, &states);
        double product = 1;
        pinch->addTarget([&](ui::GestureRecognizer&) {
            product *= pinch->scale();
            pinch->setScale(1);
        });
        const Point press{200, 400};
        touches.touchDown(1, {press.x + 40, press.y + 30});
        touches.touchDown(2, {press.x - 40, press.y - 30});   // span 100
        for (int i = 1; i <= 12; ++i) {
            const Point d{40.0 - 2 * i, 30.0 - 1.5 * i};    // shrinks to span 40
            if (oneStep) {
                touches.touchesMove({{1, {press.x + d.x, press.y + d.y}}, {2, {press.x - d.x, press.y - d.y}}});
            } else {
                touches.touchMove(1, {press.x + d.x, press.y + d.y});
                touches.touchMove(2, {press.x - d.x, press.y - d.y});
            }
        }
        EXPECT_NEAR(product, 0.4, 1e-12);
        touches.touchUp(1, {press.x + 16, press.y + 12});
        touches.touchUp(2, {press.x - 16, press.y - 12});
        EXPECT_EQ(states.front(), State::Began);
        EXPECT_EQ(states.back(), State::Ended);
        v->removeFromSuperview();
    }

    // Fingers that land on one point take their reference once 10 pt apart: no infinite scale.
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v);
    std::vector<State> states;
    auto pinch = add<ui::PinchGestureRecognizer>(v, &states);
    touches.touchDown(1, {200, 400});
    touches.touchDown(2, {200, 400});
    for (double half : {3.0, 6.0, 9.0, 12.0}) touches.touchesMove({{1, {200 + half, 400}}, {2, {200 - half, 400}}});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed}));   // reference 12 (first span >= 10), began at 18
    EXPECT_NEAR(pinch->scale(), 24.0 / 12.0, 1e-12);
    EXPECT_TRUE(std::isfinite(pinch->velocity()));
    touches.touchUp(1, {212, 400});
    touches.touchUp(2, {188, 400});
}

TEST_F(Gestures, TapsAndMovementTolerance) {
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v);
    std::vector<State> single, twoFinger;
    add<ui::TapGestureRecognizer>(v, &single);

    struct Case {
        double moved;
        bool fires;
    };
    for (const Case& c : {Case{0, true}, Case{9, true}, Case{11, false}}) {
        SCOPED_TRACE(c.moved);
        single.clear();
        touches.touchDown(1, {100, 100});
        touches.touchMove(1, {100, 100 + c.moved});
        touches.touchMove(1, {100, 100});   // coming back does not save it
        touches.touchUp(1, {100, 100});
        EXPECT_EQ(single, c.fires ? std::vector<State>{State::Ended} : std::vector<State>{});
    }

    // Two fingers required: one alone fails, two together fire once.
    auto v2 = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v2);
    auto two = add<ui::TapGestureRecognizer>(v2, &twoFinger);
    two->setNumberOfTouchesRequired(2);
    tap({100, 100});
    EXPECT_TRUE(twoFinger.empty());
    touches.touchDown(1, {100, 100});
    touches.touchDown(2, {150, 100});
    touches.touchUp(1, {100, 100});
    touches.touchUp(2, {150, 100});
    EXPECT_EQ(twoFinger, std::vector<State>{State::Ended});
}

TEST_F(Gestures, DoubleTapTimingAndASingleTapThatWaitsForItToFail) {
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v);
    std::vector<State> singles, doubles;
    auto single = add<ui::TapGestureRecognizer>(v, &singles);
    auto doubleTap = add<ui::TapGestureRecognizer>(v, &doubles);
    doubleTap->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(doubleTap);

    // One tap: the single tap fires only when the double tap has failed, 0.35 s after the lift.
    tap({100, 100});
    base::Clock::advance(0.34);
    EXPECT_TRUE(singles.empty());
    base::Clock::advance(0.02);
    EXPECT_EQ(singles, std::vector<State>{State::Ended});
    EXPECT_TRUE(doubles.empty());

    // A second tap within the time: the double tap fires, the single one never.
    singles.clear();
    tap({100, 100});
    base::Clock::advance(0.3);
    tap({110, 95});
    base::Clock::advance(1);
    EXPECT_EQ(doubles, std::vector<State>{State::Ended});
    EXPECT_TRUE(singles.empty());

    // A second tap too late: two single taps, no double tap.
    doubles.clear();
    tap({100, 100});
    base::Clock::advance(0.4);
    tap({100, 100});
    base::Clock::advance(0.4);
    EXPECT_TRUE(doubles.empty());
    EXPECT_EQ(singles.size(), 2u);
}

TEST_F(Gestures, LongPressBeginsAfterItsDurationOnTheClock) {
    for (double duration : {0.5, 1.0}) {
        SCOPED_TRACE(duration);
        auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
        window->addSubview(v);
        std::vector<State> states, taps;
        auto press = add<ui::LongPressGestureRecognizer>(v, &states);
        add<ui::TapGestureRecognizer>(v, &taps);
        if (duration != 0.5) press->setMinimumPressDuration(duration);

        touches.touchDown(1, {100, 100});
        base::Clock::advance(duration - 0.01);
        touches.touchMove(1, {105, 103});   // within the allowable movement
        EXPECT_TRUE(states.empty());
        base::Clock::advance(0.02);
        EXPECT_EQ(states, std::vector<State>{State::Began});
        touches.touchMove(1, {180, 300});   // no limit once begun
        touches.touchUp(1, {180, 300});
        EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
        EXPECT_TRUE(taps.empty());   // the long press failed the tap

        // Lifting early fails it (the tap fires instead); wandering off fails it too.
        states.clear();
        tap({100, 100});
        EXPECT_EQ(taps.size(), 1u);
        touches.touchDown(1, {100, 100});
        touches.touchMove(1, {100, 111});
        base::Clock::advance(duration + 0.1);
        touches.touchUp(1, {100, 111});
        EXPECT_TRUE(states.empty());
        v->removeFromSuperview();
    }
}

TEST_F(Gestures, ScreenEdgePanBeginsOnlyNearItsEdge) {
    struct Case {
        const char* name;
        Point from;
        Point to;
        bool begins;
    };
    const Case cases[] = {
        {"5 pt from the left edge, rightwards", {5, 400}, {80, 400}, true},
        {"20 pt from the left edge", {20, 400}, {80, 410}, true},
        {"30 pt from the left edge", {30, 400}, {100, 400}, false},
        {"at the left edge, but upwards", {4, 400}, {10, 300}, false},
        {"at the right edge, leftwards (right is not among its edges)", {386, 400}, {300, 400}, false},
    };
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    window->addSubview(v);
    std::vector<State> states;
    auto edge = add<ui::ScreenEdgePanGestureRecognizer>(v, &states);
    edge->setEdges(ui::RectEdge::Left);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        drag(1, c.from, c.to, 6);
        EXPECT_EQ(!states.empty() && states.front() == State::Began, c.begins);
        if (c.begins) {
            EXPECT_EQ(states.back(), State::Ended);
        }
    }
    // Right edge as well.
    edge->setEdges(ui::RectEdge::Left | ui::RectEdge::Right);
    states.clear();
    Point translation;
    edge->addTarget([&](ui::GestureRecognizer&) { translation = edge->translationInView(nullptr); });
    drag(1, {386, 400}, {300, 400}, 6);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), State::Began);
    EXPECT_NEAR(translation.x, -86, 1e-9);
}

}  // namespace
