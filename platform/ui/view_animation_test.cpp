#include "platform/ui/view_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/animator.h"
#include "platform/ui/layer.h"

namespace {

using ui::AnimationOptions;

class ViewAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::Clock::setManual(true);
        base::MainLoop::drain();
        t0 = base::Clock::now();
        layer = ui::Layer::make();
        layer->setBounds({0, 0, 20, 20});
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        base::Clock::setManual(false);
    }
    void advanceTo(double t) {
        base::Clock::advance(t0 + t - base::Clock::now());
        base::MainLoop::drain();
    }
    double elapsed() const { return base::Clock::now() - t0; }
    // What a view's centre and alpha setters do: report the change, then make it.
    static void setX(ui::Layer& l, double x) {
        ui::willChangeAnimatableValue(l, "position");
        l.setPosition({x, l.position().y});
    }
    static void setAlpha(ui::Layer& l, double a) {
        ui::willChangeAnimatableValue(l, "opacity");
        l.setOpacity(a);
    }
    double shownX() const { return std::get<gfx::Point>(*ui::presentationValue(*layer, "position")).x; }
    double shownAlpha() const { return std::get<double>(*ui::presentationValue(*layer, "opacity")); }

    double t0 = 0;
    ui::LayerPtr layer;
};

// Records when a completion ran and with which flag.
struct Completion {
    std::optional<double> at;
    bool finished = false;
    int calls = 0;
    ui::AnimationCompletion make(const double& t0) {
        return [this, &t0](bool f) { at = base::Clock::now() - t0, finished = f, ++calls; };
    }
};

TEST_F(ViewAnimationTest, ModelIsTheEndStateAtOnceAndTheCurveRunsOnTheClock) {
    struct Case { AnimationOptions curve; double atHalf; };
    // Reference values of the curves at half the time (independent Bézier bisection).
    const Case cases[] = {{AnimationOptions::CurveLinear, 0.5}, {AnimationOptions::CurveEaseOut, 0.684643},
                          {AnimationOptions::CurveEaseIn, 0.315357}, {AnimationOptions::None, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(unsigned(c.curve));
        layer->setPosition({0, 0});
        const double start = elapsed();
        Completion done;
        ui::animate(0.3, 0, c.curve, [&] { setX(*layer, 100); }, done.make(t0));
        EXPECT_EQ(layer->position().x, 100);   // layout reads end states
        EXPECT_EQ(shownX(), 0);
        advanceTo(start + 0.15);
        EXPECT_NEAR(shownX(), 100 * c.atHalf, 1e-3);
        advanceTo(start + 0.29);
        EXPECT_FALSE(done.at);
        advanceTo(start + 0.3);
        ASSERT_TRUE(done.at);
        EXPECT_NEAR(*done.at, start + 0.3, 1e-6);
        EXPECT_TRUE(done.finished);
        EXPECT_EQ(shownX(), 100);
        EXPECT_FALSE(layer->hasAnimations());
    }
}

TEST_F(ViewAnimationTest, SpringOvershootsAndCompletesAtItsDuration) {
    Completion done;
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, AnimationOptions::None, [&] { setX(*layer, 100); }, done.make(t0));
    double peak = 0;
    for (double t = 0.01; t < 0.5; t += 0.01) {
        advanceTo(t);
        peak = std::max(peak, shownX());
    }
    EXPECT_GT(peak, 110);                  // damping 0.5 overshoots by about 16 %
    EXPECT_NEAR(shownX(), 100, 0.5);       // nearly settled just before the end
    EXPECT_FALSE(done.at);
    advanceTo(0.5);
    ASSERT_TRUE(done.at);
    EXPECT_NEAR(*done.at, 0.5, 1e-6);
    EXPECT_TRUE(done.finished);
}

TEST_F(ViewAnimationTest, ChainedCompletionsLandAtTheSumOfTheDurations) {
    std::vector<double> ends;
    auto step = [&](double duration, double x, std::function<void()> next) {
        ui::animate(duration, 0, AnimationOptions::CurveLinear, [&, x] { setX(*layer, x); }, [&, next](bool) {
            ends.push_back(elapsed());
            if (next) next();
        });
    };
    step(0.5, -30, [&] { step(1.0, 30, [&] { step(0.5, 0, nullptr); }); });
    advanceTo(1.0);
    EXPECT_NEAR(shownX(), -30 + 60 * 0.5, 1e-6);   // half-way through the 1 s step
    advanceTo(2.0);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_NEAR(ends[0], 0.5, 1e-6);
    EXPECT_NEAR(ends[1], 1.5, 1e-6);
    EXPECT_NEAR(ends[2], 2.0, 1e-6);
    EXPECT_EQ(ui::Animator::shared().runningCount(), 0u);
}

TEST_F(ViewAnimationTest, InterruptionStartsFromWhatIsShownAndReportsUnfinished) {
    Completion first, second;
    ui::animate(1, 0, AnimationOptions::CurveLinear, [&] { setX(*layer, 100); }, first.make(t0));
    advanceTo(0.5);
    const double before = shownX();
    ui::animate(1, 0, AnimationOptions::CurveEaseOut | AnimationOptions::BeginFromCurrentState,
                [&] { setX(*layer, 0); }, second.make(t0));
    EXPECT_NEAR(shownX(), before, 1e-9);   // no jump
    base::MainLoop::drain();
    ASSERT_TRUE(first.at);
    EXPECT_NEAR(*first.at, 0.5, 1e-6);
    EXPECT_FALSE(first.finished);
    advanceTo(1.5);
    EXPECT_TRUE(second.finished);
    EXPECT_NEAR(*second.at, 1.5, 1e-6);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(ViewAnimationTest, OneCompletionPerBlockFinishedOnlyWhenAllWere) {
    Completion done;
    ui::animate(1, 0, AnimationOptions::None, [&] {
        setX(*layer, 50);
        setAlpha(*layer, 0.2);
    }, done.make(t0));
    EXPECT_EQ(layer->animationKeys().size(), 2u);
    advanceTo(0.4);
    layer->removeAnimation("opacity");   // e.g. the view left the screen
    advanceTo(1.0);
    ASSERT_TRUE(done.at);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(done.finished);
    EXPECT_NEAR(*done.at, 1.0, 1e-6);   // when the last of its animations stopped
}

TEST_F(ViewAnimationTest, NothingToAnimateCompletesOnTheNextTurn) {
    struct Case { const char* name; std::function<void(ui::AnimationCompletion)> run; };
    const Case cases[] = {
        {"no change", [&](ui::AnimationCompletion c) { ui::animate(0.3, [&] { setX(*layer, layer->position().x); }, c); }},
        {"zero duration", [&](ui::AnimationCompletion c) { ui::animate(0, [&] { setX(*layer, 40); }, c); }},
        {"without animation", [&](ui::AnimationCompletion c) {
             ui::performWithoutAnimation([&] { ui::animate(0.3, [&] { setX(*layer, 60); }, c); });
         }},
        {"disabled", [&](ui::AnimationCompletion c) {
             ui::setAnimationsEnabled(false);
             ui::animate(0.3, [&] { setX(*layer, 80); }, c);
             ui::setAnimationsEnabled(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Completion done;
        c.run(done.make(t0));
        EXPECT_FALSE(layer->hasAnimations());
        EXPECT_FALSE(done.at);   // not from inside the call
        base::MainLoop::drain();
        EXPECT_EQ(done.calls, 1);
        EXPECT_TRUE(done.finished);
        EXPECT_EQ(elapsed(), 0);
    }
    // Inside a block, performWithoutAnimation keeps its own changes out of it.
    ui::animate(0.3, [&] {
        setAlpha(*layer, 0.5);
        ui::performWithoutAnimation([&] { setX(*layer, 10); });
    });
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
}

TEST_F(ViewAnimationTest, DelayHoldsTheOldValueThenRuns) {
    Completion done;
    ui::animate(0.1, 0.1, AnimationOptions::CurveLinear, [&] { setAlpha(*layer, 0); }, done.make(t0));
    EXPECT_EQ(layer->opacity(), 0);
    advanceTo(0.05);
    EXPECT_EQ(shownAlpha(), 1);
    advanceTo(0.15);
    EXPECT_NEAR(shownAlpha(), 0.5, 1e-6);
    advanceTo(0.2);
    ASSERT_TRUE(done.at);
    EXPECT_NEAR(*done.at, 0.2, 1e-6);
}

TEST_F(ViewAnimationTest, NestedBlocksInheritDurationUnlessOverridden) {
    struct Case { double innerDuration; AnimationOptions inner; double innerEnd; };
    const Case cases[] = {{0.2, AnimationOptions::None, 1.0}, {0, AnimationOptions::None, 1.0},
                          {0.2, AnimationOptions::OverrideInheritedDuration, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(unsigned(c.inner));
        const double start = elapsed();
        auto other = ui::Layer::make();
        Completion outer, inner;
        ui::animate(1, 0, AnimationOptions::CurveLinear, [&] {
            setX(*layer, layer->position().x + 100);
            ui::animate(c.innerDuration, 0, c.inner, [&] { setAlpha(*other, other->opacity() > 0.5 ? 0 : 1); }, inner.make(t0));
        }, outer.make(t0));
        advanceTo(start + 1.0);
        ASSERT_TRUE(inner.at);
        ASSERT_TRUE(outer.at);
        EXPECT_NEAR(*inner.at - start, c.innerEnd, 1e-6);
        EXPECT_NEAR(*outer.at - start, 1.0, 1e-6);
    }
}

TEST_F(ViewAnimationTest, AnimatedViewsTakeNoTouchesUnlessAllowed) {
    for (auto options : {AnimationOptions::None, AnimationOptions::AllowUserInteraction}) {
        const double start = elapsed();
        ui::animate(0.3, 0.1, options, [&] { setAlpha(*layer, layer->opacity() > 0.5 ? 0.2 : 1.0); });
        EXPECT_EQ(ui::animationBlocksInteraction(*layer), options == AnimationOptions::None);   // also in the delay
        advanceTo(start + 0.3);
        EXPECT_EQ(ui::animationBlocksInteraction(*layer), options == AnimationOptions::None);
        advanceTo(start + 0.4);
        EXPECT_FALSE(ui::animationBlocksInteraction(*layer));
    }
}

TEST_F(ViewAnimationTest, CompleteAllNowRunsAChainToItsEnd) {
    std::vector<bool> flags;
    ui::animate(0.5, [&] { setX(*layer, 10); }, [&](bool f) {
        flags.push_back(f);
        ui::animate(1, [&] { setAlpha(*layer, 0); }, [&](bool f2) { flags.push_back(f2); });
    });
    ui::Animator::completeAllNow();
    EXPECT_EQ(flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(shownX(), 10);
    EXPECT_EQ(shownAlpha(), 0);
}

}  // namespace
