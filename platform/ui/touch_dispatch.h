#pragma once
// Touch delivery: turns raw finger input from the host (the desktop window's mouse, the test
// harness) into ui::Touch objects, runs the gesture recognisers and calls the views' touch handlers.
//
// Each finger has an id chosen by the caller; points are screen points (the space the root views'
// frames are in: for a root at the screen's origin, its own coordinates). The root is the top
// visible ui::Window that takes a touch at the landing point, unless a provider or a fixed root was
// set. Touches keep their locations in their root's bounds space. Times come from base::Clock. For
// every step:
//   1. A new finger is hit-tested in the root (View::hitTest: hidden views, views with alpha below
//      0.01 or with interaction off take no touches, later subviews first, transforms and
//      pointInside overrides count; a control that is disabled answers no hit, so the touch goes to
//      the view below it and to that view's recognisers). The hit view keeps the touch until it
//      lifts.
//   2. The recognisers of the hit view and of its ancestors up to the root, deepest first (in the
//      order they were added within one view), that are enabled and whose delegate accepts the
//      touch, follow it. When the touch lands on an enabled control (or inside one), the one-finger
//      single-tap recognisers of the views around the control leave the touch to it, so a button
//      inside a view with a tap recogniser still gets its own tap (the control's own recognisers,
//      and every other kind around it, do take part). They see each step before the view does, with the arbitration that
//      gesture.h describes.
//   3. The hit view gets touchesBegan / Moved / Ended / Cancelled (its defaults pass them up the
//      responder chain), unless a recogniser that cancels touches has recognised (then it gets
//      touchesCancelled once, and nothing more for that touch), or a recogniser delays them. A view
//      without multipleTouchEnabled gets only the first of the fingers that are down on it at once
//      (its recognisers still see all of them: a pinch works on any view).
//
// A finger that the host loses (touchCancel) ends as Cancelled everywhere: running recognisers
// report Cancelled, undecided ones fail, the view gets touchesCancelled.
//
// The desktop's pinch (a second finger mirrored around the press point) should move both fingers
// in one step with touchesMove(), so that the centroid stays put; separate touchMove() calls work
// too (the scale passes through the in-between span).
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/touch.h"

namespace ui {

class GestureRecognizer;
class View;

class TouchDispatcher {
public:
    // The one the host and the harness drive.
    static TouchDispatcher& shared();

    TouchDispatcher();
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // Chooses the root view to hit-test for a finger landing at `point` (by default the top visible
    // window whose tree takes the touch there); nullptr: the finger touches nothing. The root must
    // be owned by a std::shared_ptr and is placed on the screen by its frame (no transform).
    using RootProvider = std::function<View*(gfx::Point point)>;
    void setRootProvider(RootProvider provider);
    // A fixed root (held weakly) instead of a provider or the windows.
    void setRootView(const std::shared_ptr<View>& root);

    // A finger lands. An id that is still down is first cancelled (its lift was lost).
    void touchDown(int id, gfx::Point point);
    // A finger moves; unknown ids are ignored.
    void touchMove(int id, gfx::Point point);
    // Several fingers move in one step (one event, one call per view and recogniser).
    void touchesMove(const std::vector<std::pair<int, gfx::Point>>& moves);
    // A finger lifts at `point` (a move first, when it is elsewhere); unknown ids are ignored.
    void touchUp(int id, gfx::Point point);
    // The host lost the finger: it ends as Cancelled.
    void touchCancel(int id);
    // Cancels every finger that is down (the window lost focus, the device turned).
    void cancelAllTouches();

    // Fingers that are down.
    std::size_t activeTouchCount() const;
    // The touch object of a finger that is down (nullptr when none).
    TouchPtr touchForId(int id) const;

private:
    friend class GestureRecognizer;
    friend struct GestureAccess;
    struct Impl;

    // Called by recognisers.
    void recognizerRequestedState(GestureRecognizer& recognizer, int state);
    void forget(GestureRecognizer& recognizer);
    void ignore(GestureRecognizer& recognizer, const TouchPtr& touch);

    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
