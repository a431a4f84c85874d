// Control events and highlight tracking, hit testing of disabled controls, the switch, the slider and
// the spinner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/make.h"
#include "platform/ui/slider.h"
#include "platform/ui/spinner.h"
#include "platform/ui/switch.h"

namespace {

using ui::ControlEvents;

// One finger on `target`, located in `window` coordinates.
class Finger {
public:
    Finger(const ui::ViewPtr& window, ui::View* target, gfx::Point at, int tapCount = 1)
        : window_(window), target_(target), touch_(std::make_shared<ui::Touch>()) {
        touch_->setWindow(window);
        touch_->setView(target->sharedSelf());
        touch_->setTapCount(tapCount);
        touch_->setLocation(at);
        touch_->setPhase(ui::TouchPhase::Began);
        target_->touchesBegan({touch_}, &event());
    }
    void move(gfx::Point to) {
        touch_->moveTo(to);
        touch_->setPhase(ui::TouchPhase::Moved);
        target_->touchesMoved({touch_}, &event());
    }
    void lift() {
        touch_->setPhase(ui::TouchPhase::Ended);
        target_->touchesEnded({touch_}, &event());
    }
    void cancel() {
        touch_->setPhase(ui::TouchPhase::Cancelled);
        target_->touchesCancelled({touch_}, &event());
    }

private:
    const ui::Event& event() {
        event_ = ui::Event(ui::Event::Type::Touches, 0, {touch_});
        return event_;
    }
    ui::ViewPtr window_;
    ui::View* target_;
    ui::TouchPtr touch_;
    ui::Event event_;
};

// Records every control event by name, one target per event, plus the highlight at each event.
struct Recorder {
    std::vector<std::string> events;
    std::vector<bool> highlighted;
    void attach(ui::Control& c) {
        const std::pair<ControlEvents, const char*> names[] = {
            {ControlEvents::TouchDown, "down"},          {ControlEvents::TouchDownRepeat, "repeat"},
            {ControlEvents::TouchDragInside, "in"},      {ControlEvents::TouchDragOutside, "out"},
            {ControlEvents::TouchDragEnter, "enter"},    {ControlEvents::TouchDragExit, "exit"},
            {ControlEvents::TouchUpInside, "upIn"},      {ControlEvents::TouchUpOutside, "upOut"},
            {ControlEvents::TouchCancel, "cancel"},      {ControlEvents::ValueChanged, "value"},
            {ControlEvents::PrimaryActionTriggered, "primary"},
        };
        for (const auto& [e, name] : names) {
            c.addTarget(
                [this, n = std::string(name)](ui::Control& sender, const ui::Event*) {
                    events.push_back(n);
                    highlighted.push_back(sender.isHighlighted());
                },
                e);
        }
    }
    std::string joined() const {
        std::string s;
        for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

// A control that counts the calls of its state setters.
class CountingControl : public ui::Control {
public:
    int highlightCalls = 0;
    void setHighlighted(bool h) override {
        ++highlightCalls;
        Control::setHighlighted(h);
    }
};

struct Stage {
    ui::ViewPtr window = ui::make<ui::View>(gfx::Rect{0, 0, 400, 400});
    std::shared_ptr<CountingControl> control = ui::make<CountingControl>(gfx::Rect{100, 100, 40, 40});
    Recorder rec;
    Stage() {
        window->addSubview(control);
        rec.attach(*control);
    }
};

TEST(Control, EventSequencesForTapsDragsAndCancel) {
    struct Case {
        const char* name;
        std::vector<gfx::Point> path;   // window points after the landing at (120, 120)
        bool cancel;
        int tapCount;
        const char* expected;
    };
    const Case cases[] = {
        {"tap inside", {}, false, 1, "down upIn"},
        {"second tap of a double tap", {}, false, 2, "down repeat upIn"},
        {"drag within the slop stays inside", {{200, 120}}, false, 1, "down in upIn"},
        {"drag out and lift", {{200, 120}, {260, 120}}, false, 1, "down in out exit upOut"},
        {"drag out and back", {{300, 300}, {130, 130}}, false, 1, "down out exit in enter upIn"},
        {"cancel", {{125, 125}}, true, 1, "down in cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        Finger f(s.window, s.control.get(), {120, 120}, c.tapCount);
        EXPECT_TRUE(s.control->isHighlighted());
        EXPECT_TRUE(s.control->isTracking());
        for (auto p : c.path) f.move(p);
        if (c.cancel)
            f.cancel();
        else
            f.lift();
        EXPECT_EQ(s.rec.joined(), c.expected);
        EXPECT_FALSE(s.control->isHighlighted());
        EXPECT_FALSE(s.control->isTracking());
    }
}

TEST(Control, HighlightFollowsTheFingerAndSettersSeeEachChange) {
    Stage s;
    Finger f(s.window, s.control.get(), {120, 120});
    f.move({125, 125});          // still inside: no change
    f.move({300, 120});          // 160 pt right of the control: outside the slop
    EXPECT_FALSE(s.control->isHighlighted());
    f.move({209, 120});          // 69 pt right of the right edge: inside the slop
    EXPECT_TRUE(s.control->isHighlighted());
    f.lift();
    // The action of each event saw the highlight as it was when the event was sent.
    EXPECT_EQ(s.rec.joined(), "down in out exit in enter upIn");
    EXPECT_EQ(s.rec.highlighted, (std::vector<bool>{true, true, false, false, true, true, false}));
    EXPECT_EQ(s.control->highlightCalls, 4);   // on, off, on, off
}

TEST(Control, TargetsAreRemovedByTokenAndDuringSending) {
    Stage s;
    auto c = ui::make<ui::Control>(gfx::Rect{0, 0, 10, 10});
    std::vector<std::string> calls;
    ui::Control::TargetToken second = 0;
    const auto first = c->addTarget(
        [&](ui::Control& sender, const ui::Event*) {
            calls.push_back("first");
            sender.removeTarget(second);   // stops the next target of this very sending
        },
        ControlEvents::TouchUpInside | ControlEvents::ValueChanged);
    second = c->addTarget([&](ui::Control&, const ui::Event*) { calls.push_back("second"); },
                          ControlEvents::TouchUpInside);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(c->addTarget(nullptr, ControlEvents::TouchDown), 0u);
    EXPECT_EQ(c->allControlEvents(), ControlEvents::TouchUpInside | ControlEvents::ValueChanged);

    c->sendActions(ControlEvents::TouchUpInside);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    c->removeTarget(first, ControlEvents::TouchUpInside);   // keeps it for ValueChanged
    c->sendActions(ControlEvents::TouchUpInside | ControlEvents::ValueChanged);   // one call per sending
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
    c->removeTarget(first);
    c->sendActions(ControlEvents::AllEvents);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(c->allControlEvents(), ControlEvents::None);
}

TEST(Control, DisabledControlLetsTheTouchThroughToTheViewBelow) {
    auto window = ui::make<ui::View>(gfx::Rect{0, 0, 200, 200});
    auto below = ui::make<ui::View>(gfx::Rect{0, 0, 200, 200});
    auto container = ui::make<ui::View>(gfx::Rect{50, 50, 100, 100});
    auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 100, 100});
    button->setTitle("Go");
    window->addSubview(below);
    window->addSubview(container);
    container->addSubview(button);
    button->layoutIfNeeded();

    // Enabled: the button itself takes the touch (its label and image view take none).
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), button.get());
    button->setEnabled(false);
    // Disabled: the touch falls through to its superview, which is the next view under the finger.
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), container.get());
    container->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), below.get());

    // A control disabled while the finger is down sends no touch-up.
    button->setEnabled(true);
    Recorder rec;
    rec.attach(*button);
    Finger f(window, button.get(), {100, 100});
    button->setEnabled(false);
    EXPECT_FALSE(button->isHighlighted());
    f.lift();
    EXPECT_EQ(rec.joined(), "down");
}

TEST(Switch, TapFlipsItAnimatedAndSendsValueChanged) {
    base::Clock::setManual(true);
    auto window = ui::make<ui::View>(gfx::Rect{0, 0, 200, 100});
    auto sw = ui::make<ui::Switch>(gfx::Rect{10, 10, 100, 100});
    window->addSubview(sw);
    EXPECT_EQ(sw->intrinsicContentSize(), (gfx::Size{51, 31}));
    EXPECT_EQ(sw->sizeThatFits({300, 300}), (gfx::Size{51, 31}));
    Recorder rec;
    rec.attach(*sw);

    const double offX = sw->thumbCenterX();
    Finger(window, sw.get(), {30, 25}).lift();
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(rec.joined(), "down upIn value primary");
    // The knob slides over the toggle duration on the clock.
    EXPECT_DOUBLE_EQ(sw->thumbCenterX(), offX);
    base::Clock::advance(ui::Switch::kToggleDuration / 2);
    const double mid = sw->thumbCenterX();
    EXPECT_GT(mid, offX + 5);
    base::Clock::advance(ui::Switch::kToggleDuration);
    EXPECT_GT(sw->thumbCenterX(), mid + 5);
    EXPECT_NEAR(sw->thumbCenterX(), 51 - 2 - 13.5, 1e-9);

    // Drawn: the on track is the on tint at the left end, where the knob no longer is.
    sw->setOnTintColor(gfx::Color::p3(255, 0, 0));
    auto img = window->snapshotImage(1);
    ASSERT_TRUE(img);
    const gfx::RGBA8 p = img->pixelAt(10 + 8, 10 + 15);
    EXPECT_EQ(p.r, 255);
    EXPECT_LT(p.g, 10);

    // From code: no event.
    rec.events.clear();
    sw->setOn(false);
    EXPECT_FALSE(sw->isOn());
    EXPECT_TRUE(rec.events.empty());
    base::Clock::setManual(false);
}

TEST(Slider, DraggingTheThumbChangesTheValueContinuously) {
    auto window = ui::make<ui::View>(gfx::Rect{0, 0, 300, 100});
    auto slider = ui::make<ui::Slider>(gfx::Rect{0, 0, 228, 31});
    window->addSubview(slider);
    slider->setMaximumValue(2);
    slider->setValue(0.5);
    std::vector<double> values;
    slider->addTarget([&](ui::Control& c, const ui::Event*) { values.push_back(static_cast<ui::Slider&>(c).value()); },
                      ControlEvents::ValueChanged);
    // The thumb's centre runs from 14 to 214 over 0..2: value 0.5 puts it at 64.
    EXPECT_DOUBLE_EQ(slider->thumbRect().midX(), 64);

    Finger f(window, slider.get(), {66, 15});   // grabs the thumb 2 pt right of its centre
    f.move({116, 15});
    f.move({500, 15});                           // past the end: clamped
    f.lift();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[0], 1.0);
    EXPECT_DOUBLE_EQ(values[1], 2.0);

    // A touch beside the thumb does not move it.
    values.clear();
    Finger g(window, slider.get(), {20, 15});
    g.move({60, 15});
    g.lift();
    EXPECT_TRUE(values.empty());
    EXPECT_DOUBLE_EQ(slider->value(), 2.0);
    slider->setValue(-3);
    EXPECT_DOUBLE_EQ(slider->value(), 0.0);
}

// Whether the pixel at angle `degrees` (clockwise from 12 o'clock) on the spinner's circle is drawn.
bool arcAt(const gfx::ImagePtr& img, double cx, double cy, double r, double degrees) {
    const double a = gfx::degreesToRadians(degrees - 90);
    return img->pixelAt(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a)))).a > 128;
}

TEST(ActivityIndicator, ArcTurnsWithTheClock) {
    base::Clock::setManual(true);
    auto spinner = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 60, 60});
    spinner->setColor(gfx::Color::p3(255, 0, 0));
    spinner->setLineWidth(4);
    spinner->setRadius(20);
    EXPECT_TRUE(spinner->isHidden());   // stopped and hidden until started
    EXPECT_EQ(spinner->intrinsicContentSize(), (gfx::Size{44, 44}));
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());

    // The arc runs clockwise from 12 o'clock through three quarters; the gap is the last quarter.
    struct Step {
        double advance;
        double gapCentre;   // degrees clockwise from 12 o'clock
    };
    const Step steps[] = {{0, 315}, {0.25, 45}, {0.25, 135}, {0.375, 270}};
    for (const auto& s : steps) {
        base::Clock::advance(s.advance);
        SCOPED_TRACE(s.gapCentre);
        auto img = spinner->snapshotImage(2);
        ASSERT_TRUE(img);
        EXPECT_FALSE(arcAt(img, 60, 60, 40, s.gapCentre));
        EXPECT_TRUE(arcAt(img, 60, 60, 40, s.gapCentre + 90));
        EXPECT_TRUE(arcAt(img, 60, 60, 40, s.gapCentre + 180));
        EXPECT_TRUE(arcAt(img, 60, 60, 40, s.gapCentre + 270));
    }
    EXPECT_NEAR(spinner->rotationAngle(), gfx::degreesToRadians(315), 1e-9);

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_DOUBLE_EQ(spinner->rotationAngle(), 0);
    base::Clock::setManual(false);
}

TEST(ActivityIndicator, ClassicStylesStepByEighths) {
    base::Clock::setManual(true);
    auto large = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 40, 40}, ui::ActivityIndicatorStyle::Large);
    EXPECT_EQ(large->intrinsicContentSize(), (gfx::Size{37, 37}));
    EXPECT_EQ(ui::make<ui::ActivityIndicator>(gfx::Rect{}, ui::ActivityIndicatorStyle::Medium)->intrinsicContentSize(),
              (gfx::Size{20, 20}));
    large->startAnimating();
    base::Clock::advance(0.2);   // 1.6 eighths of a turn: one step
    EXPECT_NEAR(large->rotationAngle(), M_PI / 4, 1e-9);
    auto img = large->snapshotImage(1);
    ASSERT_TRUE(img);
    // The strongest spoke now points at half past one (45 degrees clockwise from the top); the
    // faintest is the next one clockwise, at three o'clock.
    const double a = gfx::degreesToRadians(45 - 90);
    const gfx::RGBA8 lead = img->pixelAt(int(std::lround(20 + 13 * std::cos(a))), int(std::lround(20 + 13 * std::sin(a))));
    const gfx::RGBA8 faint = img->pixelAt(20 + 13, 20);
    EXPECT_GT(lead.a, faint.a + 100);
    base::Clock::setManual(false);
}

}  // namespace
