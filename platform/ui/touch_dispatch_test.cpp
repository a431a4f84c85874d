// The touch delivery: what views see of touches while recognisers decide, delegates, simultaneous
// recognition, the hit-testing gates, several fingers and lost touches.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/button.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using State = ui::GestureRecognizerState;
using gfx::Point;

// Writes down the touch calls it gets ("began", "moved", "ended", "cancelled"; "x2" for two touches;
// a touch whose phase does not match the call is marked).
class RecordingView : public ui::View {
public:
    std::vector<std::string> log;

    void touchesBegan(const ui::TouchSet& t, const ui::Event*) override { note("began", t, ui::TouchPhase::Began); }
    void touchesMoved(const ui::TouchSet& t, const ui::Event*) override { note("moved", t, ui::TouchPhase::Moved); }
    void touchesEnded(const ui::TouchSet& t, const ui::Event*) override { note("ended", t, ui::TouchPhase::Ended); }
    void touchesCancelled(const ui::TouchSet& t, const ui::Event*) override {
        note("cancelled", t, ui::TouchPhase::Cancelled);
    }

private:
    void note(const std::string& what, const ui::TouchSet& touches, ui::TouchPhase phase) {
        std::string entry = what + (touches.size() > 1 ? " x" + std::to_string(touches.size()) : "");
        for (const auto& t : touches) {
            if (t->phase() != phase) entry += " (phase " + std::to_string(static_cast<int>(t->phase())) + ")";
        }
        log.push_back(entry);
    }
};

// A delegate whose answers are set per test.
struct Delegate : ui::GestureRecognizerDelegate {
    std::function<bool(ui::GestureRecognizer*)> shouldBegin;
    std::function<bool(ui::GestureRecognizer*, const ui::Touch*)> receive;
    bool simultaneous = false;

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer* r) override { return shouldBegin ? shouldBegin(r) : true; }
    bool shouldReceiveTouch(ui::GestureRecognizer* r, const ui::Touch* t) override { return receive ? receive(r, t) : true; }
    bool shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer*, ui::GestureRecognizer*) override { return simultaneous; }
};

using Strings = std::vector<std::string>;

class TouchDelivery : public ::testing::Test {
public:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(window);
        window->addSubview(view);
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(5);
        base::Clock::setManual(false);
    }

    template <class R>
    std::shared_ptr<R> add(const ui::ViewPtr& v, std::vector<State>* states) {
        auto r = std::make_shared<R>([states](ui::GestureRecognizer& g) { states->push_back(g.state()); });
        v->addGestureRecognizer(r);
        return r;
    }
    // Down at (100, 100), right by `xs` one step each, up at the last point.
    void dragThrough(std::initializer_list<double> xs, int id = 1) {
        touches.touchDown(id, {100, 100});
        double x = 100;
        for (double dx : xs) {
            x = 100 + dx;
            base::Clock::advance(0.016);
            touches.touchMove(id, {x, 100});
        }
        touches.touchUp(id, {x, 100});
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr window = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    std::shared_ptr<RecordingView> view = ui::make<RecordingView>(gfx::Rect{0, 0, 390, 844});
};

TEST_F(TouchDelivery, WhatTheViewSeesWhileRecognisersDecide) {
    struct Case {
        const char* name;
        std::function<void(TouchDelivery&, std::vector<State>&)> setup;
        std::function<void(TouchDelivery&)> act;
        Strings expected;
    };
    auto pan = [](TouchDelivery& f, std::vector<State>& s) { return f.add<ui::PanGestureRecognizer>(f.view, &s); };
    auto tap = [](TouchDelivery& f, std::vector<State>& s) { return f.add<ui::TapGestureRecognizer>(f.view, &s); };
    auto drag = [](TouchDelivery& f) { f.dragThrough({5, 20, 30}); };
    auto press = [](TouchDelivery& f) {
        f.touches.touchDown(1, {100, 100});
        f.touches.touchUp(1, {100, 100});
    };
    const Case cases[] = {
        {"no recogniser", [](TouchDelivery&, std::vector<State>&) {}, drag, {"began", "moved", "moved", "moved", "ended"}},
        {"a pan that begins cancels the touch", [&](TouchDelivery& f, std::vector<State>& s) { pan(f, s); }, drag,
         {"began", "moved", "cancelled"}},
        {"a tap that recognises on the lift cancels instead of ending", [&](TouchDelivery& f, std::vector<State>& s) { tap(f, s); },
         press, {"began", "cancelled"}},
        {"a tap that fails lets the touch end", [&](TouchDelivery& f, std::vector<State>& s) { tap(f, s); }, drag,
         {"began", "moved", "moved", "moved", "ended"}},
        {"a pan that does not cancel touches",
         [&](TouchDelivery& f, std::vector<State>& s) { pan(f, s)->setCancelsTouchesInView(false); }, drag,
         {"began", "moved", "moved", "moved", "ended"}},
        {"a pan that delays the beginning: the view never hears of it",
         [&](TouchDelivery& f, std::vector<State>& s) { pan(f, s)->setDelaysTouchesBegan(true); }, drag, {}},
        {"a tap that delays the beginning and fails: the view hears of it then",
         [&](TouchDelivery& f, std::vector<State>& s) { tap(f, s)->setDelaysTouchesBegan(true); }, drag,
         {"began", "moved", "ended"}},   // began comes at the failure, where the touch is by then
        {"a tap that does not delay the end, does not cancel",
         [&](TouchDelivery& f, std::vector<State>& s) {
             auto t = tap(f, s);
             t->setDelaysTouchesEnded(false);
             t->setCancelsTouchesInView(false);
         },
         press, {"began", "ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->removeFromSuperview();
        view = ui::make<RecordingView>(gfx::Rect{0, 0, 390, 844});
        window->addSubview(view);
        std::vector<State> states;
        c.setup(*this, states);
        c.act(*this);
        EXPECT_EQ(view->log, c.expected);
        EXPECT_EQ(touches.activeTouchCount(), 0u);
    }
}

TEST_F(TouchDelivery, TheEndOfATouchWaitsForADoubleTapToDecide) {
    std::vector<State> doubles;
    auto doubleTap = add<ui::TapGestureRecognizer>(view, &doubles);
    doubleTap->setNumberOfTapsRequired(2);
    touches.touchDown(1, {100, 100});
    touches.touchUp(1, {100, 100});
    EXPECT_EQ(view->log, Strings{"began"});
    base::Clock::advance(0.36);   // the double tap failed
    EXPECT_EQ(view->log, (Strings{"began", "ended"}));

    // Both taps in time: both touches end as cancelled once the double tap recognises.
    view->log.clear();
    touches.touchDown(1, {100, 100});
    touches.touchUp(1, {100, 100});
    base::Clock::advance(0.2);
    touches.touchDown(1, {102, 100});
    EXPECT_EQ(touches.touchForId(1)->tapCount(), 2);
    touches.touchUp(1, {102, 100});
    EXPECT_EQ(doubles, std::vector<State>{State::Ended});
    EXPECT_EQ(view->log, (Strings{"began", "began", "cancelled", "cancelled"}));
}

TEST_F(TouchDelivery, ShouldBeginVetoKeepsRawTouchesFlowing) {
    auto delegate = std::make_shared<Delegate>();
    bool allow = false;
    int asked = 0;
    delegate->shouldBegin = [&](ui::GestureRecognizer*) {
        ++asked;
        return allow;
    };
    std::vector<State> states;
    auto pan = add<ui::PanGestureRecognizer>(view, &states);
    pan->setDelegate(delegate);

    dragThrough({5, 20, 30, 40});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(view->log, (Strings{"began", "moved", "moved", "moved", "moved", "ended"}));

    allow = true;
    view->log.clear();
    dragThrough({5, 20, 30, 40});
    EXPECT_EQ(view->log, (Strings{"began", "moved", "cancelled"}));
    EXPECT_EQ(states.front(), State::Began);

    // A delegate that is gone answers nothing: the defaults apply.
    delegate.reset();
    states.clear();
    dragThrough({20});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(TouchDelivery, ChildBeforeParentAndSimultaneousOnlyWithConsent) {
    auto child = ui::make<RecordingView>(gfx::Rect{50, 50, 200, 200});
    view->addSubview(child);
    std::vector<State> inner, outer;
    auto childPan = add<ui::PanGestureRecognizer>(child, &inner);
    auto parentPan = add<ui::PanGestureRecognizer>(view, &outer);
    auto delegate = std::make_shared<Delegate>();

    // Default: the child's pan wins; the parent's fails.
    dragThrough({30, 60});
    EXPECT_EQ(inner, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_TRUE(outer.empty());

    // The child's pan refuses touches in its left half: the parent's takes them.
    inner.clear();
    childPan->setDelegate(delegate);
    delegate->receive = [&](ui::GestureRecognizer*, const ui::Touch* t) { return t->locationInView(child.get()).x >= 100; };
    dragThrough({30, 60});
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(outer, (std::vector<State>{State::Began, State::Changed, State::Ended}));

    // With the delegate's consent both run, on the same touch.
    inner.clear();
    outer.clear();
    delegate->receive = nullptr;
    delegate->simultaneous = true;
    dragThrough({30, 60});
    EXPECT_EQ(inner, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(outer, inner);

    // Pinch and pan on one view (a sticker): two fingers spreading while moving right.
    std::vector<State> pinches, pans;
    auto sticker = ui::make<ui::View>(gfx::Rect{0, 300, 390, 400});
    view->addSubview(sticker);
    auto pinch = add<ui::PinchGestureRecognizer>(sticker, &pinches);
    add<ui::PanGestureRecognizer>(sticker, &pans);
    auto twoFingers = [&] {
        touches.touchDown(1, {150, 500});
        touches.touchDown(2, {250, 500});
        for (int i = 1; i <= 5; ++i) touches.touchesMove({{1, {150.0 + 4 * i - 10 * i, 500}}, {2, {250.0 + 4 * i + 10 * i, 500}}});
        touches.touchUp(1, touches.touchForId(1)->windowLocation());
        touches.touchUp(2, touches.touchForId(2)->windowLocation());
    };
    twoFingers();
    EXPECT_EQ(pinches.front(), State::Began);   // the span passed its hysteresis first
    EXPECT_TRUE(pans.empty());
    pinches.clear();
    pinch->setDelegate(delegate);
    twoFingers();
    EXPECT_EQ(pinches.front(), State::Began);
    ASSERT_FALSE(pans.empty());
    EXPECT_EQ(pans.front(), State::Began);
    EXPECT_EQ(pans.back(), State::Ended);
}

TEST_F(TouchDelivery, ARecogniserThatWaitsForAnotherToFailCatchesUpWhenItHas) {
    // A pan that must wait for a long press (which tolerates movement) to fail: a quick drag is
    // reported whole, at the lift that fails the press.
    std::vector<State> pans, presses;
    auto pan = add<ui::PanGestureRecognizer>(view, &pans);
    auto press = add<ui::LongPressGestureRecognizer>(view, &presses);
    press->setAllowableMovement(1000);
    pan->requireGestureRecognizerToFail(press);
    Point translation;
    pan->addTarget([&](ui::GestureRecognizer&) { translation = pan->translationInView(nullptr); });
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {115, 100});
    touches.touchMove(1, {130, 100});
    EXPECT_TRUE(pans.empty());
    EXPECT_EQ(pan->state(), State::Possible);
    EXPECT_EQ(view->log, (Strings{"began", "moved", "moved"}));
    touches.touchUp(1, {130, 100});
    EXPECT_EQ(pans, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    EXPECT_EQ(translation.x, 30);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(view->log, (Strings{"began", "moved", "moved", "cancelled"}));

    // Held long enough, the press begins and the pan fails without a call.
    pans.clear();
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {130, 100});
    base::Clock::advance(0.6);
    touches.touchUp(1, {130, 100});
    EXPECT_TRUE(pans.empty());
    EXPECT_EQ(presses, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(TouchDelivery, GatedViewsTakeNoTouchesAndADisabledButtonLetsThemThrough) {
    struct Case {
        const char* name;
        std::function<void(ui::Button&)> gate;
        bool topTakesIt;
    };
    const Case cases[] = {
        {"open", [](ui::Button&) {}, true},
        {"hidden", [](ui::Button& v) { v.setHidden(true); }, false},
        {"alpha 0", [](ui::Button& v) { v.setAlpha(0); }, false},
        {"alpha 0.005", [](ui::Button& v) { v.setAlpha(0.005); }, false},
        {"alpha 0.02", [](ui::Button& v) { v.setAlpha(0.02); }, true},
        {"interaction off", [](ui::Button& v) { v.setUserInteractionEnabled(false); }, false},
        {"disabled", [](ui::Button& v) { v.setEnabled(false); }, false},
    };
    for (bool inside : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inside ? ", inside the view below" : ", above a sibling"));
            auto below = ui::make<ui::View>(gfx::Rect{0, 0, 200, 200});
            auto top = ui::make<ui::Button>(gfx::Rect{50, 50, 40, 40});
            view->addSubview(below);
            (inside ? below : ui::ViewPtr(view))->addSubview(top);
            std::vector<State> belowTaps, topTaps;
            int touchDowns = 0;
            add<ui::TapGestureRecognizer>(below, &belowTaps);
            add<ui::TapGestureRecognizer>(top, &topTaps);
            top->addTarget([&](ui::Control&, const ui::Event*) { ++touchDowns; }, ui::ControlEvents::TouchDown);
            c.gate(*top);
            touches.touchDown(1, {70, 70});
            touches.touchUp(1, {70, 70});
            EXPECT_EQ(topTaps.size(), c.topTakesIt ? 1u : 0u);
            EXPECT_EQ(belowTaps.size(), c.topTakesIt ? 0u : 1u);
            EXPECT_EQ(touchDowns, c.topTakesIt ? 1 : 0);
            below->removeFromSuperview();
            top->removeFromSuperview();
        }
    }
}

TEST_F(TouchDelivery, AnEnabledButtonKeepsItsTapFromTheViewAroundIt) {
    auto button = ui::make<ui::Button>(gfx::Rect{50, 50, 40, 40});
    view->addSubview(button);
    std::vector<State> taps, doubles, pans;
    add<ui::TapGestureRecognizer>(view, &taps);
    auto doubleTap = add<ui::TapGestureRecognizer>(view, &doubles);
    doubleTap->setNumberOfTapsRequired(2);
    add<ui::PanGestureRecognizer>(view, &pans);
    std::vector<std::string> events;
    button->addTarget([&](ui::Control&, const ui::Event*) { events.push_back("up inside"); }, ui::ControlEvents::TouchUpInside);
    button->addTarget([&](ui::Control&, const ui::Event*) { events.push_back("cancel"); }, ui::ControlEvents::TouchCancel);

    // A tap on the button: the button's action; the view's single tap stays out, its double tap
    // looks on (and holds the end back until it fails).
    touches.touchDown(1, {70, 70});
    touches.touchUp(1, {70, 70});
    base::Clock::advance(0.4);
    EXPECT_EQ(events, Strings{"up inside"});
    EXPECT_TRUE(taps.empty());
    EXPECT_TRUE(doubles.empty());

    // A drag that starts on the button belongs to the view's pan: the button's touch is cancelled.
    events.clear();
    touches.touchDown(1, {70, 70});
    touches.touchMove(1, {100, 70});
    touches.touchUp(1, {100, 70});
    EXPECT_EQ(events, Strings{"cancel"});
    EXPECT_EQ(pans.front(), State::Began);

    // Beside the button the view's tap works as ever.
    touches.touchDown(1, {200, 200});
    touches.touchUp(1, {200, 200});
    base::Clock::advance(0.4);
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(TouchDelivery, SecondFingersReachOnlyViewsThatTakeSeveralAndRecognisersAlways) {
    std::vector<State> pinches;
    auto pinch = add<ui::PinchGestureRecognizer>(view, &pinches);
    pinch->setCancelsTouchesInView(false);
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        view->log.clear();
        pinches.clear();
        view->setMultipleTouchEnabled(multiple);
        touches.touchDown(1, {100, 100});
        touches.touchDown(2, {200, 100});
        touches.touchesMove({{1, {90, 100}}, {2, {210, 100}}});
        touches.touchUp(2, {210, 100});
        touches.touchUp(1, {90, 100});
        EXPECT_EQ(pinches, (std::vector<State>{State::Began, State::Ended}));
        if (multiple) {
            EXPECT_EQ(view->log, (Strings{"began", "began", "moved x2", "ended", "ended"}));
        } else {
            EXPECT_EQ(view->log, (Strings{"began", "moved", "ended"}));
        }
    }
}

TEST_F(TouchDelivery, LostTouchesAndRecognisersThatChangeMidGesture) {
    // The host loses the finger: the running pan is cancelled, the view's touch too.
    std::vector<State> states;
    auto pan = add<ui::PanGestureRecognizer>(view, &states);
    pan->setCancelsTouchesInView(false);
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {130, 100});
    touches.touchCancel(1);
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Cancelled}));
    EXPECT_EQ(view->log, (Strings{"began", "moved", "cancelled"}));
    touches.touchUp(1, {140, 100});   // unknown by now: ignored
    touches.touchMove(7, {1, 1});

    // Disabled while running: cancelled; it takes no touches until enabled again.
    states.clear();
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {130, 100});
    pan->setEnabled(false);
    touches.touchMove(1, {160, 100});
    touches.touchUp(1, {160, 100});
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Cancelled}));
    dragThrough({30});
    EXPECT_EQ(states.size(), 2u);
    pan->setEnabled(true);

    // Taken off its view, or the view taken away and dropped, mid-gesture: nothing more, no crash.
    states.clear();
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {130, 100});
    view->removeGestureRecognizer(pan.get());
    touches.touchMove(1, {160, 100});
    touches.touchUp(1, {160, 100});
    EXPECT_EQ(states, std::vector<State>{State::Began});
    EXPECT_EQ(pan->view(), nullptr);

    // A recogniser belongs to one view: adding it elsewhere takes it off the first.
    auto other = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    view->addGestureRecognizer(pan);
    other->addGestureRecognizer(pan);
    EXPECT_TRUE(view->gestureRecognizers().empty());
    EXPECT_EQ(pan->view(), other.get());
    view->addGestureRecognizer(pan);
    EXPECT_TRUE(other->gestureRecognizers().empty());
    states.clear();
    touches.touchDown(1, {100, 100});
    touches.touchMove(1, {130, 100});
    view->removeFromSuperview();
    view.reset();
    touches.touchMove(1, {160, 100});
    touches.touchUp(1, {160, 100});
    EXPECT_EQ(states.back(), State::Ended);   // the pan still follows its touch, in the window's space
    EXPECT_EQ(touches.activeTouchCount(), 0u);
}

TEST_F(TouchDelivery, TheTopWindowTakesTheTouchesByDefault) {
    base::MainLoop::markCurrentThreadAsMain();
    ui::DeviceProfile::select("phone-390");
    ui::TouchDispatcher byWindows;   // no root set: the visible windows decide
    auto main = ui::Window::make();
    main->makeKeyAndVisible();
    auto alert = ui::Window::make();
    alert->setWindowLevel(ui::Window::LevelAlert);
    std::vector<State> mainTaps, alertTaps;
    add<ui::TapGestureRecognizer>(main, &mainTaps);
    add<ui::TapGestureRecognizer>(alert, &alertTaps);

    for (bool alertShown : {false, true}) {
        SCOPED_TRACE(alertShown);
        alert->setHidden(!alertShown);
        byWindows.touchDown(1, {100, 100});
        byWindows.touchUp(1, {100, 100});
    }
    EXPECT_EQ(mainTaps.size(), 1u);
    EXPECT_EQ(alertTaps.size(), 1u);
    alert->setHidden(true);
    main->setHidden(true);
    ui::DeviceProfile::selectDefault();
}

}  // namespace
