#pragma once
// Gesture recognisers: objects attached to a view that turn the touches landing on it (or on its
// subviews) into gestures, and report them to their targets.
//
// States, numbered as the platform numbers them:
//   Possible  - watching touches; the state a recogniser rests in.
//   Began     - a continuous gesture (pan, pinch, long press) was recognised; targets are called.
//   Changed   - the continuous gesture moved on; targets are called at every step.
//   Ended     - the gesture finished (for a discrete gesture such as a tap: was recognised, which is
//               why Recognized is the same value); targets are called.
//   Cancelled - a continuous gesture that had begun was stopped from outside: the touches were
//               cancelled (by the system or the host) or the recogniser was disabled while it ran.
//               Targets are called. Cancelled is its own state and is never reported as Ended or
//               Changed. (A recogniser taken off its view, or moved to another, stops at once and
//               is reset without a target call.)
//   Failed    - the touches did not make this gesture; targets are not called.
// Transitions: Possible -> Began -> Changed* -> Ended | Cancelled for continuous gestures,
// Possible -> Ended for discrete ones, Possible -> Failed for both. A recogniser in Ended, Cancelled
// or Failed takes no new touches; once the touches it was following have all lifted (at the end of
// the touch step that lifts the last one) it is reset to Possible and reset() runs.
//
// Arbitration (done by the touch delivery, touch_dispatch.h): the recognisers of the hit view and
// of its ancestors, deepest first, all see a new touch (unless the delegate refuses it). When one
// of them leaves Possible:
//   - it first waits, still Possible, for the recognisers it must wait for (see
//     requireGestureRecognizerToFail and the delegate) to fail; it fails if one of them recognises;
//   - then gestureRecognizerShouldBegin (the override, then the delegate) may veto it: it fails;
//   - it fails when another recogniser that shares one of its touches is already running, unless
//     the two may recognise simultaneously;
//   - otherwise it recognises, and every other recogniser still Possible that shares a touch with
//     it fails, again unless the two may recognise simultaneously (either delegate says yes).
// With cancelsTouchesInView (the default), recognising cancels the view's own handling of the
// recogniser's touches: the hit views get touchesCancelled and no further touch calls for them.
// With delaysTouchesEnded (the default) a touch that lifts while one of its recognisers is still
// Possible reaches the view's touchesEnded only when that recogniser has decided (as touchesEnded
// after a failure, as touchesCancelled after a recognition that cancels touches). With
// delaysTouchesBegan the view sees nothing of a touch until its recognisers have failed.
//
// Targets are called synchronously, inside the touch step (or the timer) that changes the state;
// a target may read and reset the recogniser's values (setTranslation, setScale), disable it, or
// take it off its view.
//
// Main thread only, like the views.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/touch.h"

namespace ui {

class GestureRecognizer;
class TouchDispatcher;
class View;

enum class GestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

const char* toString(GestureRecognizerState state);

// Every answer has the default a recogniser without a delegate gets.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;

    // Asked when the recogniser is about to leave Possible; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) {
        (void)recognizer;
        return true;
    }
    // Asked for each new touch before the recogniser sees it; false keeps the touch from it.
    virtual bool shouldReceiveTouch(GestureRecognizer* recognizer, const Touch* touch) {
        (void)recognizer;
        (void)touch;
        return true;
    }
    // Whether `recognizer` and `other` may both recognise the same touches (either delegate's yes
    // is enough).
    virtual bool shouldRecognizeSimultaneouslyWith(GestureRecognizer* recognizer, GestureRecognizer* other) {
        (void)recognizer;
        (void)other;
        return false;
    }
    // Whether `recognizer` must wait for `other` to fail before it may recognise.
    virtual bool shouldRequireFailureOf(GestureRecognizer* recognizer, GestureRecognizer* other) {
        (void)recognizer;
        (void)other;
        return false;
    }
    // Whether `other` must wait for `recognizer` to fail before it may recognise.
    virtual bool shouldBeRequiredToFailBy(GestureRecognizer* recognizer, GestureRecognizer* other) {
        (void)recognizer;
        (void)other;
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using State = GestureRecognizerState;
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer();
    // With a first target.
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // --- Targets -----------------------------------------------------------------------------------
    // Called, in the order added, on every change to Began, Changed, Ended and Cancelled. A target
    // that captures its host captures it weakly.
    void addTarget(Action action);
    void removeAllTargets();

    State state() const { return state_; }

    // A disabled recogniser sees no touches. Disabling one that runs cancels it (Cancelled, targets
    // called); disabling one that is still Possible makes it fail.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // The view the recogniser is attached to (View::addGestureRecognizer; adding it to another view
    // takes it off the first); nullptr when none.
    View* view() const;

    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool v) { delaysTouchesBegan_ = v; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool v) { delaysTouchesEnded_ = v; }

    // Held weakly.
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    // The centroid of the recogniser's touches in `view`'s bounds space (through its transforms;
    // nullptr: the window's space). After the touches have lifted: where they were last.
    gfx::Point locationInView(const View* view) const;
    // The touches being followed in the current step (lifting touches count during the step that
    // lifts them).
    std::size_t numberOfTouches() const { return touches_.size(); }
    // The location of touch `index` (0-based, in the order they landed); the centroid when out of range.
    gfx::Point locationOfTouch(std::size_t index, const View* view) const;

    // This recogniser recognises only after `other` has failed (it waits, still Possible, while
    // `other` is undecided, and fails if `other` recognises). Held weakly. A recogniser that is
    // not following any touch counts as failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // --- For subclasses that refine arbitration ------------------------------------------------------
    // Whether this recogniser, once recognised, makes `other` fail (and blocks it from beginning).
    virtual bool canPreventGestureRecognizer(const GestureRecognizer* other) const {
        (void)other;
        return true;
    }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer* other) const {
        (void)other;
        return true;
    }
    virtual bool shouldRequireFailureOfGestureRecognizer(const GestureRecognizer* other) const {
        (void)other;
        return false;
    }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer* other) const {
        (void)other;
        return false;
    }

protected:
    // --- The subclass side ---------------------------------------------------------------------------
    // Touch steps for the touches this recogniser follows. `touches` are the ones that changed in
    // this step; trackedTouches() has all of them.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to the starting point; called when the state returns to Possible after a sequence.
    virtual void reset() {}

    // Moves the state machine; targets run before this returns. Set the values a target reads
    // (translation, scale) before calling. Requests that the transition rules forbid are adjusted
    // (Changed from Possible means Began, Cancelled from Possible means Failed, Failed after Began
    // means Cancelled) or, from a final state, ignored.
    void setState(State state);
    // The state as this recogniser has asked for it: state(), except while it waits for others to
    // fail (state() then stays Possible), when it is the state it takes once they have. Subclasses
    // decide their next step by this one.
    State requestedState() const;
    // Stops following `touch` (it no longer counts for this recogniser).
    void ignoreTouch(const TouchPtr& touch);
    const TouchSet& trackedTouches() const { return touches_; }
    // The window (root view) the recogniser's touches are in, while known.
    std::shared_ptr<View> touchWindow() const { return window_.lock(); }
    // Converts a point of the touches' window space into `view`'s bounds space (nullptr: unchanged).
    gfx::Point windowToView(gfx::Point windowPoint, const View* view) const;
    // The reverse: a point of `view`'s bounds space into the window space.
    gfx::Point viewToWindow(gfx::Point viewPoint, const View* view) const;
    // The centroid of the tracked touches in window space (the last one when there are none).
    gfx::Point centroidInWindow() const;

    // Asked before leaving Possible (after waiting for failures); by default the delegate decides.
    virtual bool shouldBegin();

private:
    friend class TouchDispatcher;
    friend struct GestureAccess;

    void applyState(State state);
    void runTargets();

    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;

    std::vector<Action> targets_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;

    // Attachment.
    std::weak_ptr<View> view_;
    View* rawView_ = nullptr;   // for a view that is not owned by a std::shared_ptr
    bool viewShared_ = false;

    // Touch following (managed by the touch delivery).
    TouchDispatcher* dispatcher_ = nullptr;
    TouchSet touches_;
    std::vector<std::uint64_t> seen_;   // serials of every touch seen since the last reset
    std::weak_ptr<View> window_;
    gfx::Point lastCentroid_;
    bool waiting_ = false;                 // recognised, waiting for others to fail
    std::vector<State> deferred_;          // the states asked for while waiting
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

}  // namespace ui
