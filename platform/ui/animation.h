#pragma once
// Explicit layer animations in the classic media-timing model: basic (from/to/by) and key-frame
// animations of a layer's key paths, cubic-Bézier timing functions, a damped-spring curve, repeat,
// autoreverse and fill modes. Animations run on base::Clock time (see animator.h for the driver).
// They never change the model layer: the renderer draws the layer's presentation copy
// (Layer::presentationLayer), into which every animation writes its values for the time drawn.
//
// Key paths: "bounds", "bounds.origin", "bounds.size", "position", "position.x", "position.y",
// "transform" (Transform3D), "transform.scale", "transform.scale.x", "transform.scale.y",
// "transform.rotation" (= "transform.rotation.z", radians), "transform.translation.x",
// "transform.translation.y", "opacity", "backgroundColor", "strokeStart", "strokeEnd" (shape layers).
//
// The transform sub-paths decompose the 2-D part of the transform into translation, scale, shear
// and rotation, replace one component and compose it again, so a rotated layer keeps its rotation
// while "transform.scale" animates. Whole transforms interpolate by those components too (angles
// the short way round); a transform with 3-D parts interpolates element by element.
//
// Completion: every animation that was started on a layer reports its end exactly once, through
// its delegate's animationDidStop and its `completion`, on the main queue: finished = true when it
// ran to its end, false when it was removed, replaced under its key, or its layer went away first.
//
// Starting: ui::startAnimation(layer, animation, key) stores the animation on the layer and hands
// it to the animator. (Layer::addAnimation only stores it; an animation stored that way shows
// nothing until startAnimation or the layer's add hook resolves its begin time.)

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/animation_base.h"

namespace ui {

class Layer;
class LayerAnimation;

// ---------------------------------------------------------------------------------------------
// Spring curve

// A damped harmonic oscillator that carries a value from its start (progress 0) to its target
// (progress 1) in `duration` seconds, with the given damping ratio (1 = critical, below 1 it
// overshoots and swings back) and initial velocity (in whole distances per second).
//
// The motion is x(t) = the fraction of the distance still to go: x(0) = 1, x'(0) = -velocity,
// x'' + 2 z w x' + w^2 x = 0. The duration does not fix the motion by itself, so the natural
// frequency w is solved for: the smallest w whose amplitude envelope (for z < 1,
// e^(-z w t) * sqrt(1 + ((z w - v) / wd)^2) with wd = w sqrt(1 - z^2); the analogous bounds for
// z >= 1) falls to settleTolerance at t = duration. So the spring has settled to within 0.1 % of
// its target when the duration ends, and the jump to the exact end value at that moment is
// invisible. Damping ratios below 0.01 are treated as 0.01 (an undamped spring never settles).
struct SpringCurve {
    static constexpr double settleTolerance = 1e-3;

    double duration = 0;
    double dampingRatio = 1;
    double initialVelocity = 0;
    double omega = 0;   // natural angular frequency, rad/s

    static SpringCurve make(double duration, double dampingRatio, double initialVelocity);

    // Fraction of the distance still to go at `t` seconds (negative while overshooting).
    double displacement(double t) const;
    // 1 - displacement(t): 0 at the start, 1 at the target.
    double progress(double t) const { return 1.0 - displacement(t); }
};

// ---------------------------------------------------------------------------------------------
// Timing functions

// Maps the fraction of elapsed time to the fraction of progress. A cubic Bézier curve from (0, 0)
// to (1, 1) with two control points, as the classic media timing function defines it, or the
// spring curve above spread over its duration.
class TimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

    TimingFunction();   // linear
    // Control points; their x coordinates are clamped to 0..1 so that the curve is a function.
    TimingFunction(double c1x, double c1y, double c2x, double c2y);
    // Linear (0,0,1,1); EaseIn (0.42,0,1,1); EaseOut (0,0,0.58,1); EaseInEaseOut (0.42,0,0.58,1);
    // Default (0.25,0.1,0.25,1).
    static TimingFunction named(Name name);
    static TimingFunction linear() { return named(Name::Linear); }
    static TimingFunction easeIn() { return named(Name::EaseIn); }
    static TimingFunction easeOut() { return named(Name::EaseOut); }
    static TimingFunction easeInEaseOut() { return named(Name::EaseInEaseOut); }
    // The spring's progress, with time 1 at the spring's duration.
    static TimingFunction spring(const SpringCurve& curve);

    // Progress at the time fraction `x` (clamped to 0..1). Bézier curves stay within their control
    // points' range; the spring overshoots 1.
    double evaluate(double x) const;
    // Control point 0..3 of a Bézier curve ((0,0), c1, c2, (1,1)).
    gfx::Point controlPoint(int index) const;
    bool isSpring() const { return spring_.has_value(); }
    const std::optional<SpringCurve>& springCurve() const { return spring_; }

private:
    double c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
    std::optional<SpringCurve> spring_;
};

// ---------------------------------------------------------------------------------------------
// Values and key paths

// A value of an animatable property.
using AnimationValue = std::variant<double, gfx::Point, gfx::Size, gfx::Rect, gfx::Transform3D, gfx::Color>;

// Linear interpolation a + (b - a) t; t may leave 0..1 (springs overshoot). Rectangles interpolate
// origin and size; transforms by their decomposed components (see the top of this file); colours
// in premultiplied Display P3, clamped to 0..1. Values of different kinds give `b`.
AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t);
// a + b and a - b for by-values and additive animations (transforms concatenate: b after a, and
// a - b is a after the inverse of b). Different kinds give `a`.
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b);
AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b);

bool isAnimatableKeyPath(std::string_view keyPath);
// The layer's value at a key path (see the top of this file); nullopt for an unknown path (or
// "strokeStart"/"strokeEnd" on a layer that is not a shape layer). An absent background colour
// reads as the clear colour.
std::optional<AnimationValue> valueForKeyPath(const Layer& layer, std::string_view keyPath);
// Sets the value at a key path through the layer's setters; false (nothing changed) for an
// unknown path or a value of the wrong kind.
bool setValueForKeyPath(Layer& layer, std::string_view keyPath, const AnimationValue& value);
// The value the layer shows now: its presentation copy's value at the key path.
std::optional<AnimationValue> presentationValue(const Layer& layer, std::string_view keyPath);

// ---------------------------------------------------------------------------------------------
// Animations

enum class FillMode {
    Removed,     // no effect outside the active time
    Forwards,    // holds the end value after the active time (while the animation stays on the layer)
    Backwards,   // shows the start value before the begin time
    Both,
};

// Told when an animation stops. Held weakly.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    // Exactly once per started animation, on the main queue; `finished` is false when the
    // animation was removed or replaced before its end.
    virtual void animationDidStop(LayerAnimation& animation, bool finished) {}
};

// The timing and bookkeeping shared by the animations of this file. Set the fields before starting
// the animation; an animation runs on one layer once (make another, or copy(), for another run).
class LayerAnimation : public Animation, public std::enable_shared_from_this<LayerAnimation> {
public:
    ~LayerAnimation() override;

    // Clock time (base::Clock::now()) at which the animation begins; 0 means "when it is started".
    // A delayed start is now() + delay.
    double beginTime = 0;
    double duration = 0;            // seconds of one pass; 0 means 0.25
    double speed = 1;               // local time runs this many times faster than the clock
    double timeOffset = 0;          // local seconds skipped at the start
    double repeatCount = 0;         // passes (0 = one; fractions stop part-way; infinity = forever)
    double repeatDuration = 0;      // alternative to repeatCount: total active seconds
    bool autoreverses = false;      // each pass runs forwards then backwards (twice the time)
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    // Applied to each pass; none means linear.
    std::optional<TimingFunction> timingFunction;

    std::weak_ptr<AnimationDelegate> delegate;
    // Called after the delegate, with the same flag, exactly once.
    std::function<void(bool finished)> completion;
    // Free-form values carried with the animation (copied with it), e.g. a handler stored by name
    // (the classic key-value store of an animation).
    std::map<std::string, std::any> userInfo;

    // A fresh animation with the same settings (not started).
    virtual std::shared_ptr<LayerAnimation> copy() const = 0;

    // --- Timing ------------------------------------------------------------------------------
    double effectiveDuration() const;   // duration, or 0.25 when it is not positive
    double activeDuration() const;      // all passes; infinity when it repeats forever
    // The fraction of one pass (before the timing function) at clock time `time`: 0..1, running
    // back to 0 in reversed halves; nullopt while the animation has no effect (before its begin
    // time without a backwards fill, after its end without a forwards fill, or not started).
    std::optional<double> passFractionAt(double time) const;
    // Whether the active time is over at `time` (within a nanosecond).
    bool hasEndedAt(double time) const;
    // Clock time at which the active time ends (infinity when it never does); nullopt before start.
    std::optional<double> endTime() const;
    std::optional<double> startTime() const;   // the resolved begin time once started

    // --- Layer side -----------------------------------------------------------------------------
    // The animation has been stored on `layer` under `key`: the begin time is resolved and the
    // animator starts driving it. Called by startAnimation (and by the layer's add hook); a second
    // call for the same layer and key does nothing.
    void didAdd(Layer& layer, const std::string& key);
    // The layer dropped this animation (removed, replaced, all removed, or the layer is being
    // destroyed): the stop is reported (finished = false) unless it already was. The animator also
    // notices a removal by itself at its next frame.
    void didRemove();

    std::shared_ptr<Layer> layer() const { return layer_.lock(); }
    const std::string& key() const { return key_; }
    bool isStarted() const { return added_.load(); }
    bool isStopped() const { return stopped_.load(); }

protected:
    LayerAnimation() = default;
    LayerAnimation(const LayerAnimation& other);   // copies the settings, not the running state
    LayerAnimation& operator=(const LayerAnimation&) = delete;

    // Timing function applied to a pass fraction.
    double timedFraction(double passFraction) const;
    // Logs what makes the animation do nothing or less than asked (called when it starts).
    virtual void checkSettings(const Layer& layer, const std::string& key) const {}

private:
    friend class Animator;
    // Reports the stop (once): the delegate, then the completion; now when on the main thread and
    // `now` is set, else on the main queue.
    void reportStop(bool finished, bool now);
    double localTime(double time) const;
    // Still stored on its layer (by pointer)?
    bool isOnLayer(const Layer& layer) const;

    std::weak_ptr<Layer> layer_;
    const Layer* layerAddress_ = nullptr;
    std::string key_;
    std::atomic<bool> added_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> reachedEnd_{false};
    std::atomic<bool> finishing_{false};   // the animator is removing it at its end and reports itself
    std::atomic<double> start_{0};
    std::atomic<double> skip_{0};   // local seconds jumped forward (Animator::completeAllNow)
};

using LayerAnimationPtr = std::shared_ptr<LayerAnimation>;

// Stores `animation` on `layer` under `key` (replacing, and stopping with finished = false, the
// animation stored there) and starts it. Main thread for window layers.
void startAnimation(Layer& layer, const LayerAnimationPtr& animation, const std::string& key);
// Removes the animation under `key`; it reports finished = false.
void stopAnimation(Layer& layer, const std::string& key);

// An animation of one key path.
class PropertyAnimation : public LayerAnimation {
public:
    std::string keyPath;
    // The animated value is added to the current value instead of replacing it.
    bool additive = false;

protected:
    PropertyAnimation() = default;
    PropertyAnimation(const PropertyAnimation&) = default;
    // Writes `v` at the key path (added to the current value when additive).
    void write(Layer& presentation, const AnimationValue& current, const AnimationValue& v) const;
    void checkSettings(const Layer& layer, const std::string& key) const override;
    // Warns (once) when a value is not of the kind the key path takes.
    void checkKinds(const Layer& layer, const std::string& key, const std::vector<const AnimationValue*>& given) const;
};

// From one value to another. With both from and to: from -> to; from and by: from -> from + by;
// by and to: to - by -> to; from only: from -> the current value; to only: current -> to; by only:
// current -> current + by. "Current" is the value of the presentation copy the animation is applied
// to (the model value with earlier animations applied).
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> make(std::string keyPath);
    std::optional<AnimationValue> fromValue, toValue, byValue;

    std::shared_ptr<LayerAnimation> copy() const override;
    void apply(Layer& presentation, double now) const override;

protected:
    BasicAnimation() = default;
    BasicAnimation(const BasicAnimation&) = default;
    void checkSettings(const Layer& layer, const std::string& key) const override;
};

// Through a list of values at key times. Key times (0..1, one per value, rising) default to even
// spacing; timing functions (one per segment, values - 1 of them; missing ones are linear) apply
// within each segment after the animation's own timing function. Key times that do not fit the
// values are ignored with a warning.
class KeyframeAnimation : public PropertyAnimation {
public:
    enum class CalculationMode { Linear, Discrete };

    static std::shared_ptr<KeyframeAnimation> make(std::string keyPath);
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::Linear;

    std::shared_ptr<LayerAnimation> copy() const override;
    void apply(Layer& presentation, double now) const override;
    // The value at a progress fraction 0..1 (after the animation's own timing function).
    std::optional<AnimationValue> valueAtFraction(double fraction) const;

protected:
    KeyframeAnimation() = default;
    KeyframeAnimation(const KeyframeAnimation&) = default;
    void checkSettings(const Layer& layer, const std::string& key) const override;
};

}  // namespace ui
