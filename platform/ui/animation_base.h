#pragma once
// The base of explicit layer animations. A layer keeps its animations by key; when the layer is
// rendered (or its presentationLayer() is asked for), a copy of the layer is made and every
// animation, in the order they were added, writes its values for the time `now` into that copy.
// The model layer itself is never changed by an animation.

namespace ui {

class Layer;

class Animation {
public:
    virtual ~Animation() = default;
    // Writes the animated values for `now` (seconds on base::Clock's time line) into the
    // presentation copy. Called on the thread that renders, so it must not touch shared state.
    virtual void apply(Layer& presentation, double now) const = 0;
};

}  // namespace ui
