#pragma once
// View animations in the classic block style. The animations block sets model values at once (so
// layout reads end states straight after the call); every animatable value it changed is then
// animated on the layer, from the presentation value it showed before the change to the new model
// value, on base::Clock time:
//
//     ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [&] { view->setCenter(target); },
//                 [weak](bool finished) { ... });
//     ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { ... }, done);
//
// The completion always runs, exactly once, on the main queue: with true when every animation of
// the block ran to its end; with false when one was removed, or interrupted because a later block
// (or an explicit layer animation under the same key) animated the same property of the same layer.
// A block that changes nothing, a block whose duration is zero (a nested block's inherited one
// counts), and blocks run while animations are disabled apply their changes at once and run the
// completion (finished = true) on the next main-queue turn.
//
// Animations start from the current presentation value, so interrupting a running animation never
// jumps (what BeginFromCurrentState asks for; without it the result is the same). Nested blocks
// inherit the enclosing block's duration, delay and curve unless they pass OverrideInheritedDuration
// or OverrideInheritedCurve; each block's completion waits for its own animations only. While a
// block animates a view without AllowUserInteraction, that view takes no touches
// (animationBlocksInteraction). Springs ignore the curve options.
//
// Views take part by reporting the layer values they are about to change
// (willChangeAnimatableValue) from their frame, bounds, centre, transform, alpha and background
// colour setters. Main thread only.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/base/flags.h"

namespace ui {

class Layer;

enum class AnimationOptions : unsigned {
    None = 0,
    AllowUserInteraction = 1u << 1,
    BeginFromCurrentState = 1u << 2,
    Repeat = 1u << 3,         // repeats forever (the completion runs when it is removed)
    Autoreverse = 1u << 4,    // runs forwards then backwards, then shows the model value
    OverrideInheritedDuration = 1u << 5,
    OverrideInheritedCurve = 1u << 6,
    CurveEaseInOut = 0,       // the default curve
    CurveEaseIn = 1u << 16,
    CurveEaseOut = 2u << 16,
    CurveLinear = 3u << 16,
};

VL_FLAGS(AnimationOptions)

// A spring that settles at the animation's duration: damping ratio (1 = no overshoot, 0.5 =
// a clear bounce) and initial velocity in whole distances per second (see SpringCurve).
struct Spring {
    double dampingRatio = 1;
    double initialVelocity = 0;
};

using AnimationCompletion = std::function<void(bool finished)>;

void animate(double duration, const std::function<void()>& animations, AnimationCompletion completion = {});
void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
             AnimationCompletion completion = {});
void animate(double duration, double delay, Spring spring, AnimationOptions options,
             const std::function<void()>& animations, AnimationCompletion completion = {});

// Runs `actions` with animations off: their changes apply at once, even inside an animation block.
void performWithoutAnimation(const std::function<void()>& actions);
bool areAnimationsEnabled();
void setAnimationsEnabled(bool enabled);

// --- For views ---------------------------------------------------------------------------------
// Call before changing an animatable value of `layer` ("bounds", "position", "transform",
// "opacity", "backgroundColor", ...). Inside an animation block (with animations enabled) it
// records the value the layer shows now, once per layer and key path per block; when the block
// closes, a change to the model value animates from it. Does nothing outside a block.
void willChangeAnimatableValue(Layer& layer, std::string_view keyPath);
// True while the innermost animation block is open and animating (for setters that want to know).
bool isInsideAnimationBlock();
// True while a block animation that does not allow user interaction runs on the layer (including
// its delay); hit testing skips such views.
bool animationBlocksInteraction(const Layer& layer);

}  // namespace ui
