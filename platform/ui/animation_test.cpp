#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/image.h"
#include "platform/ui/animator.h"
#include "platform/ui/layer.h"

namespace {

using ui::AnimationValue;
using ui::BasicAnimation;
using ui::KeyframeAnimation;
using ui::TimingFunction;

// Drives the manual clock; leaves no animation running behind a test.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::Clock::setManual(true);
        base::MainLoop::drain();
        t0 = base::Clock::now();
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        base::Clock::setManual(false);
    }
    // Advances to t0 + t (the clock runs every tick and completion due on the way).
    void advanceTo(double t) {
        base::Clock::advance(t0 + t - base::Clock::now());
        base::MainLoop::drain();
    }
    double elapsed() const { return base::Clock::now() - t0; }

    double t0 = 0;
};

struct StopLog : ui::AnimationDelegate {
    std::vector<std::pair<double, bool>> stops;   // clock time, finished
    void animationDidStop(ui::LayerAnimation&, bool finished) override { stops.push_back({base::Clock::now(), finished}); }
};

double number(const std::optional<AnimationValue>& v) { return v ? std::get<double>(*v) : std::nan(""); }

// Reference values from an independent bisection of the cubic Bézier curves.
TEST(TimingFunction, NamedCurvesMatchTheirControlPoints) {
    struct Case { TimingFunction::Name name; double x, y; };
    const Case cases[] = {
        {TimingFunction::Name::Linear, 0.3, 0.3},
        {TimingFunction::Name::Default, 0.25, 0.408511},      {TimingFunction::Name::Default, 0.5, 0.802403},
        {TimingFunction::Name::EaseInEaseOut, 0.25, 0.129162}, {TimingFunction::Name::EaseInEaseOut, 0.5, 0.5},
        {TimingFunction::Name::EaseInEaseOut, 0.8, 0.91834},   {TimingFunction::Name::EaseIn, 0.5, 0.315357},
        {TimingFunction::Name::EaseIn, 0.1, 0.017027},         {TimingFunction::Name::EaseOut, 0.5, 0.684643},
        {TimingFunction::Name::EaseOut, 0.8, 0.937718},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.name) << " at " << c.x);
        EXPECT_NEAR(TimingFunction::named(c.name).evaluate(c.x), c.y, 1e-5);
    }
    const auto ease = TimingFunction::named(TimingFunction::Name::Default);
    EXPECT_EQ(ease.controlPoint(1).x, 0.25);
    EXPECT_EQ(ease.controlPoint(1).y, 0.1);
    EXPECT_EQ(ease.evaluate(0), 0);
    EXPECT_EQ(ease.evaluate(1), 1);
    EXPECT_EQ(ease.evaluate(-3), 0);    // outside 0..1 clamps
    EXPECT_EQ(ease.evaluate(7), 1);
}

TEST(SpringCurve, SettlesAtItsDurationAndOvershootsWhenUnderdamped) {
    struct Case { double duration, damping, velocity; bool overshoots; };
    const Case cases[] = {
        {0.5, 0.5, 0, true}, {0.5, 0.6, 0.1, true}, {0.3, 0.5, 0, true}, {1.0, 1.0, 0, false}, {0.4, 2.0, 0, false},
        {0.5, 0.05, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s, damping " << c.damping << ", velocity " << c.velocity);
        const auto s = ui::SpringCurve::make(c.duration, c.damping, c.velocity);
        EXPECT_EQ(s.progress(0), 0);
        // Settled from the duration on: within 0.1 % of the target, and staying there.
        for (double t = c.duration; t <= 3 * c.duration; t += c.duration / 50)
            ASSERT_LE(std::abs(1 - s.progress(t)), 1e-3) << "at " << t;
        // ...but not long before it: the motion uses the time it is given.
        EXPECT_GT(std::abs(1 - s.progress(0.6 * c.duration)), 1e-3);
        double peak = 0;
        for (double t = 0; t <= c.duration; t += c.duration / 1000) peak = std::max(peak, s.progress(t));
        if (c.overshoots)
            EXPECT_GT(peak, 1.01);
        else
            EXPECT_LE(peak, 1.0 + 1e-9);
        // The initial velocity is the slope at the start, in distances per second.
        const double h = 1e-9;
        EXPECT_NEAR((s.progress(h) - s.progress(0)) / h, c.velocity, 1e-3);
    }
    // Damping 0.5 overshoots by the textbook amount e^(-pi z / sqrt(1 - z^2)) (about 16 %).
    const auto s = ui::SpringCurve::make(0.5, 0.5, 0);
    double peak = 0;
    for (double t = 0; t <= 0.5; t += 1e-5) peak = std::max(peak, s.progress(t));
    EXPECT_NEAR(peak - 1, std::exp(-M_PI * 0.5 / std::sqrt(0.75)), 1e-3);
    // As a timing function the spring spans its duration.
    EXPECT_DOUBLE_EQ(TimingFunction::spring(s).evaluate(0.25), s.progress(0.125));
    EXPECT_EQ(TimingFunction::spring(s).evaluate(1), 1);
}

TEST(AnimationValues, TransformsInterpolateByComponentsAndColoursPremultiplied) {
    using gfx::Transform3D;
    // Half-way from 0 to 90 degrees is a 45-degree turn of full size (a matrix average would shrink).
    const auto mid = std::get<Transform3D>(
        ui::interpolate(Transform3D::identity(), Transform3D::rotation(M_PI / 2, 0, 0, 1), 0.5));
    const auto want = Transform3D::rotation(M_PI / 4, 0, 0, 1);
    EXPECT_NEAR(mid.m11, want.m11, 1e-12);
    EXPECT_NEAR(mid.m12, want.m12, 1e-12);
    EXPECT_NEAR(mid.m21, want.m21, 1e-12);
    // The pop-in: scale 0.01 to 1 passes 0.505 at half-way; the turn goes the short way round.
    const auto pop = std::get<Transform3D>(ui::interpolate(Transform3D::scale(0.01, 0.01, 1), Transform3D::identity(), 0.5));
    EXPECT_NEAR(pop.m11, 0.505, 1e-12);
    const auto wrap = std::get<Transform3D>(ui::interpolate(Transform3D::rotation(gfx::degreesToRadians(170), 0, 0, 1),
                                                            Transform3D::rotation(gfx::degreesToRadians(-170), 0, 0, 1), 0.5));
    EXPECT_NEAR(wrap.m11, -1, 1e-12);

    // From clear to opaque red the colour stays red and only the alpha fades.
    const auto c = std::get<gfx::Color>(ui::interpolate(gfx::Color::clear(), gfx::Color::p3(255, 0, 0), 0.5));
    const auto bytes = c.toP3Bytes();
    EXPECT_EQ(bytes.r, 255);
    EXPECT_EQ(bytes.g, 0);
    EXPECT_NEAR(c.alpha(), 0.5, 1e-9);
    // Springs overshoot: numbers extrapolate.
    EXPECT_DOUBLE_EQ(std::get<double>(ui::interpolate(10.0, 20.0, 1.2)), 22);
    EXPECT_EQ(std::get<gfx::Rect>(ui::interpolate(gfx::Rect{0, 0, 10, 10}, gfx::Rect{10, 20, 30, 50}, 0.5)),
              (gfx::Rect{5, 10, 20, 30}));
}

TEST(AnimationValues, TransformKeyPathsReplaceOneComponent) {
    auto layer = ui::Layer::make();
    const auto base = gfx::Transform3D::scale(2, 2, 1).concat(gfx::Transform3D::rotation(M_PI / 6, 0, 0, 1))
                          .concat(gfx::Transform3D::translation(5, 7, 0));
    layer->setTransform(base);
    EXPECT_NEAR(number(ui::valueForKeyPath(*layer, "transform.scale")), 2, 1e-12);
    EXPECT_NEAR(number(ui::valueForKeyPath(*layer, "transform.rotation.z")), M_PI / 6, 1e-12);
    EXPECT_NEAR(number(ui::valueForKeyPath(*layer, "transform.translation.x")), 5, 1e-12);

    ASSERT_TRUE(ui::setValueForKeyPath(*layer, "transform.scale", 0.5));
    const auto want = gfx::Transform3D::scale(0.5, 0.5, 1).concat(gfx::Transform3D::rotation(M_PI / 6, 0, 0, 1))
                          .concat(gfx::Transform3D::translation(5, 7, 0));
    const auto got = layer->transform();
    EXPECT_NEAR(got.m11, want.m11, 1e-12);
    EXPECT_NEAR(got.m12, want.m12, 1e-12);
    EXPECT_NEAR(got.m21, want.m21, 1e-12);
    EXPECT_NEAR(got.m22, want.m22, 1e-12);
    EXPECT_NEAR(got.m41, 5, 1e-12);
    ASSERT_TRUE(ui::setValueForKeyPath(*layer, "transform.rotation", M_PI / 2));
    EXPECT_NEAR(number(ui::valueForKeyPath(*layer, "transform.scale")), 0.5, 1e-12);
    EXPECT_NEAR(layer->transform().m12, 0.5, 1e-12);   // sin 90 x 0.5

    // Wrong kinds and unknown paths change nothing; stroke ends need a shape layer.
    EXPECT_FALSE(ui::setValueForKeyPath(*layer, "position", 3.0));
    EXPECT_FALSE(ui::setValueForKeyPath(*layer, "cornerRadius", 3.0));
    EXPECT_FALSE(ui::valueForKeyPath(*layer, "strokeEnd"));
    auto shape = ui::ShapeLayer::make();
    ASSERT_TRUE(ui::setValueForKeyPath(*shape, "strokeEnd", 0.25));
    EXPECT_EQ(shape->strokeEnd(), 0.25);
}

// The drag hint: +30 pt in x, 0.5 s, autoreverse, 3 repeats, ease-in-ease-out, fill forwards.
TEST_F(AnimationTest, AutoreversingRepeatedPositionFollowsItsPassesAndStopsAtTheEnd) {
    auto layer = ui::Layer::make();
    layer->setPosition({100, 50});
    auto hint = BasicAnimation::make("position");
    hint->fromValue = gfx::Point{100, 50};
    hint->toValue = gfx::Point{130, 50};
    hint->duration = 0.5;
    hint->autoreverses = true;
    hint->repeatCount = 3;
    hint->timingFunction = TimingFunction::easeInEaseOut();
    hint->fillMode = ui::FillMode::Forwards;
    auto log = std::make_shared<StopLog>();
    hint->delegate = log;
    ui::startAnimation(*layer, hint, "hint");
    EXPECT_DOUBLE_EQ(hint->activeDuration(), 3.0);

    struct Sample { double t, x; };
    const Sample samples[] = {{0.1, 100 + 30 * 0.0816598}, {0.25, 115}, {0.5, 130}, {0.75, 115},
                              {1.0, 100},                 {1.4, 100 + 30 * 0.91834}, {2.5, 130}, {2.9, 100 + 30 * 0.0816598}};
    for (const auto& s : samples) {
        advanceTo(s.t);
        SCOPED_TRACE(s.t);
        EXPECT_NEAR(number(ui::presentationValue(*layer, "position.x")), s.x, 1e-4);
        EXPECT_TRUE(log->stops.empty());
    }
    advanceTo(3.0);
    ASSERT_EQ(log->stops.size(), 1u);
    EXPECT_NEAR(log->stops[0].first - t0, 3.0, 1e-6);
    EXPECT_TRUE(log->stops[0].second);
    EXPECT_FALSE(layer->hasAnimations());   // removed on completion
    EXPECT_FALSE(ui::Animator::shared().isTicking());
}

// The alert bounce: its completion is kept on the animation and called from animationDidStop.
TEST_F(AnimationTest, KeyframeScaleBounceRunsItsSegmentsAndReportsFromTheDelegate) {
    struct Alert : ui::AnimationDelegate {
        void animationDidStop(ui::LayerAnimation& a, bool finished) override {
            if (auto* h = std::any_cast<std::function<void(bool)>>(&a.userInfo["handler"])) (*h)(finished);
        }
    };
    auto alert = std::make_shared<Alert>();
    auto container = ui::Layer::make();
    container->setTransform(gfx::Transform3D::rotation(0.1, 0, 0, 1));   // kept while the scale animates
    auto bounce = KeyframeAnimation::make("transform.scale");
    bounce->values = {0.01, 1.2, 0.9, 1.0};
    bounce->keyTimes = {0, 0.4, 0.6, 1};
    bounce->timingFunctions = {TimingFunction::linear(), TimingFunction::linear(), TimingFunction::easeOut()};
    bounce->duration = 0.5;
    bounce->delegate = alert;
    std::vector<std::pair<double, bool>> calls;
    bounce->userInfo["handler"] = std::function<void(bool)>([&](bool f) { calls.push_back({elapsed(), f}); });
    ui::startAnimation(*container, bounce, "bounce");

    struct Sample { double t, scale; };
    const Sample samples[] = {{0, 0.01}, {0.1, 0.605}, {0.2, 1.2}, {0.25, 1.05}, {0.4, 0.9 + 0.1 * 0.684643}, {0.49, 0.9 + 0.1 * 0.995525}};
    for (const auto& s : samples) {
        advanceTo(s.t);
        SCOPED_TRACE(s.t);
        auto shown = container->presentationLayer();
        EXPECT_NEAR(number(ui::valueForKeyPath(*shown, "transform.scale")), s.scale, 1e-5);
        EXPECT_NEAR(number(ui::valueForKeyPath(*shown, "transform.rotation")), 0.1, 1e-12);
    }
    EXPECT_TRUE(calls.empty());
    advanceTo(0.5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].first, 0.5, 1e-6);
    EXPECT_TRUE(calls[0].second);
    EXPECT_EQ(container->animation("bounce"), nullptr);
}

// However an animation leaves its layer early, its stop is reported once, unfinished.
TEST_F(AnimationTest, EveryEarlyEndReportsUnfinishedOnce) {
    enum class How { Stop, LayerRemoves, LayerRemovesAll, Replaced, LayerDestroyed };
    for (How how : {How::Stop, How::LayerRemoves, How::LayerRemovesAll, How::Replaced, How::LayerDestroyed}) {
        SCOPED_TRACE(int(how));
        auto layer = ui::Layer::make();
        auto a = BasicAnimation::make("opacity");
        a->fromValue = 0.0;
        a->duration = 1;
        auto log = std::make_shared<StopLog>();
        a->delegate = log;
        int completions = 0;
        bool finished = true;
        a->completion = [&](bool f) { ++completions, finished = f; };
        ui::startAnimation(*layer, a, "fade");
        advanceTo(elapsed() + 0.3);
        switch (how) {
            case How::Stop: ui::stopAnimation(*layer, "fade"); break;
            case How::LayerRemoves: layer->removeAnimation("fade"); break;   // straight on the layer
            case How::LayerRemovesAll: layer->removeAllAnimations(); break;
            case How::Replaced: ui::startAnimation(*layer, BasicAnimation::make("opacity"), "fade"); break;
            case How::LayerDestroyed: layer.reset(); break;
        }
        // Reported on the main queue, or at the next frame when the layer did not say.
        advanceTo(elapsed() + ui::Animator::frameInterval);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(finished);
        ASSERT_EQ(log->stops.size(), 1u);
        EXPECT_FALSE(log->stops[0].second);
        advanceTo(elapsed() + 2);   // its end time passes: nothing more
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(log->stops.size(), 1u);
    }
}

TEST_F(AnimationTest, FillModesDecideWhatShowsOutsideTheActiveTime) {
    struct Case { ui::FillMode fill; bool removed; double before, during, after; };
    // Model opacity 1; the animation runs 0.2 -> 0.6 from 1 s to 2 s (linear).
    const Case cases[] = {
        {ui::FillMode::Removed, true, 1, 0.4, 1},
        {ui::FillMode::Backwards, true, 0.2, 0.4, 1},
        {ui::FillMode::Forwards, false, 1, 0.4, 0.6},
        {ui::FillMode::Both, false, 0.2, 0.4, 0.6},
        {ui::FillMode::Forwards, true, 1, 0.4, 1},   // removed at its end: the forwards fill goes with it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fill));
        auto layer = ui::Layer::make();
        auto a = BasicAnimation::make("opacity");
        a->fromValue = 0.2;
        a->toValue = 0.6;
        a->duration = 1;
        const double start = elapsed();
        a->beginTime = base::Clock::now() + 1;
        a->fillMode = c.fill;
        a->removedOnCompletion = c.removed;
        bool done = false, finished = false;
        a->completion = [&](bool f) { done = true, finished = f; };
        ui::startAnimation(*layer, a, "fade");
        advanceTo(start + 0.5);
        EXPECT_NEAR(number(ui::presentationValue(*layer, "opacity")), c.before, 1e-9);
        advanceTo(start + 1.5);
        EXPECT_NEAR(number(ui::presentationValue(*layer, "opacity")), c.during, 1e-9);
        EXPECT_FALSE(done);
        advanceTo(start + 2.5);
        EXPECT_NEAR(number(ui::presentationValue(*layer, "opacity")), c.after, 1e-9);
        EXPECT_TRUE(done);
        EXPECT_TRUE(finished);
        EXPECT_EQ(layer->hasAnimations(), !c.removed);
        EXPECT_EQ(layer->opacity(), 1);   // the model never changes
    }
}

TEST_F(AnimationTest, FromToAndByCombinations) {
    struct Case { std::optional<double> from, to, by; double start, end; };
    // Current (model) value 10.
    const Case cases[] = {
        {1, 5, {}, 1, 5}, {1, {}, 4, 1, 5}, {{}, 5, 4, 1, 5}, {1, {}, {}, 1, 10}, {{}, 5, {}, 10, 5}, {{}, {}, 4, 10, 14},
    };
    for (const auto& c : cases) {
        auto layer = ui::Layer::make();
        layer->setPosition({10, 0});
        auto a = BasicAnimation::make("position.x");
        if (c.from) a->fromValue = *c.from;
        if (c.to) a->toValue = *c.to;
        if (c.by) a->byValue = *c.by;
        a->duration = 1;
        a->fillMode = ui::FillMode::Both;
        a->removedOnCompletion = false;
        ui::startAnimation(*layer, a, "x");
        const double now = base::Clock::now();
        auto shown = [&](double t) {
            auto p = ui::Layer::make();
            p->setPosition({10, 0});
            a->apply(*p, now + t);
            return p->position().x;
        };
        EXPECT_DOUBLE_EQ(shown(0), c.start);
        EXPECT_DOUBLE_EQ(shown(0.5), (c.start + c.end) / 2);
        EXPECT_DOUBLE_EQ(shown(1), c.end);
        ui::stopAnimation(*layer, "x");
    }
}

TEST_F(AnimationTest, CompleteAllNowJumpsToTheEndsAndRunsChainedCompletions) {
    auto layer = ui::Layer::make();
    std::vector<std::string> order;
    auto second = BasicAnimation::make("opacity");
    second->toValue = 0.0;
    second->duration = 5;
    second->completion = [&](bool f) { order.push_back(f ? "second" : "second-cut"); };
    auto first = BasicAnimation::make("position.x");
    first->toValue = 50.0;
    first->duration = 10;
    first->completion = [&](bool f) {
        order.push_back(f ? "first" : "first-cut");
        ui::startAnimation(*layer, second, "fade");
    };
    auto held = BasicAnimation::make("transform.scale");   // stays on, showing its end value
    held->toValue = 3.0;
    held->duration = 4;
    held->fillMode = ui::FillMode::Forwards;
    held->removedOnCompletion = false;
    auto spinner = BasicAnimation::make("transform.rotation");
    spinner->toValue = 2 * M_PI;
    spinner->repeatCount = std::numeric_limits<double>::infinity();
    ui::startAnimation(*layer, first, "move");
    ui::startAnimation(*layer, held, "grow");
    ui::startAnimation(*layer, spinner, "spin");

    ui::Animator::completeAllNow();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(elapsed(), 0);   // the clock did not move
    EXPECT_NEAR(number(ui::presentationValue(*layer, "transform.scale")), 3, 1e-12);
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"grow", "spin"}));
    EXPECT_EQ(ui::Animator::shared().runningCount(), 1u);   // the spinner repeats forever
    ui::stopAnimation(*layer, "spin");
    advanceTo(ui::Animator::frameInterval);
    EXPECT_EQ(ui::Animator::shared().runningCount(), 0u);
    EXPECT_FALSE(ui::Animator::shared().isTicking());
}

TEST_F(AnimationTest, RendererDrawsThePresentationValues) {
    auto root = ui::Layer::make();
    root->setBounds({0, 0, 40, 10});
    auto dot = ui::Layer::make();
    dot->setBounds({0, 0, 10, 10});
    dot->setBackgroundColor(gfx::Color::p3(255, 0, 0));
    dot->setPosition({35, 5});   // the model is already at the end
    root->addSublayer(dot);
    auto move = BasicAnimation::make("position.x");
    move->fromValue = 5.0;
    move->duration = 1;
    ui::startAnimation(*dot, move, "move");
    auto fade = BasicAnimation::make("opacity");
    fade->fromValue = 0.0;
    fade->duration = 1;
    ui::startAnimation(*dot, fade, "fade");

    advanceTo(0.5);
    auto picture = root->snapshot(1);
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->pixelAt(20, 5).a, 128, 2);   // half-way along, half faded in
    EXPECT_EQ(picture->pixelAt(35, 5).a, 0);
    EXPECT_EQ(picture->pixelAt(5, 5).a, 0);
    advanceTo(1.0);
    picture = root->snapshot(1);
    EXPECT_EQ(picture->pixelAt(35, 5).a, 255);
    EXPECT_EQ(picture->pixelAt(20, 5).a, 0);
}

TEST_F(AnimationTest, BadSettingsAreReportedAndHarmless) {
    std::vector<std::string> warnings;
    base::log::setSink([&](base::log::Level, std::string_view m) { warnings.emplace_back(m); });
    auto layer = ui::Layer::make();
    auto unknown = BasicAnimation::make("cornerRadius");
    unknown->toValue = 4.0;
    ui::startAnimation(*layer, unknown, "corner");
    auto frames = KeyframeAnimation::make("opacity");
    frames->values = {0.0, 1.0, 0.5};
    frames->keyTimes = {0, 0.9, 0.1};   // not rising: spaced evenly instead
    frames->duration = 1;
    ui::startAnimation(*layer, frames, "frames");
    auto wrongKind = BasicAnimation::make("opacity");
    wrongKind->toValue = gfx::Point{1, 2};
    ui::startAnimation(*layer, wrongKind, "kind");
    ui::startAnimation(*layer, frames, "again");   // already running
    base::log::setSink({});
    EXPECT_EQ(warnings.size(), 4u);
    advanceTo(0.25);
    EXPECT_NEAR(number(ui::presentationValue(*layer, "opacity")), 0.5, 1e-9);
}

}  // namespace
