#include "platform/ui/gesture.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view.h"

namespace ui {

// Between views and recognisers: View::addGestureRecognizer / removeGestureRecognizer report here.
struct GestureAccess {
    static void viewChanged(View& view, GestureRecognizer& r, bool added) {
        if (added) {
            View* old = r.view();
            if (old == &view) return;
            if (r.dispatcher_) r.dispatcher_->forget(r);
            auto shared = view.sharedSelf();
            if (!shared) base::log::warning("gesture recogniser added to a view not owned by a shared_ptr; view() stays empty");
            r.view_ = shared;
            // A recogniser belongs to one view: the old one lets go (its hook call sees that the
            // recogniser is no longer its own and changes nothing else).
            if (old) old->removeGestureRecognizer(&r);
        } else {
            if (r.view() != &view) return;
            if (r.dispatcher_) r.dispatcher_->forget(r);
            r.view_.reset();
        }
    }
};

namespace {

void installViewHook() {
    static const bool installed = [] {
        View::setGestureRecognizerHook(&GestureAccess::viewChanged);
        return true;
    }();
    (void)installed;
}

}  // namespace

const char* toString(GestureRecognizerState state) {
    switch (state) {
        case GestureRecognizerState::Possible: return "possible";
        case GestureRecognizerState::Began: return "began";
        case GestureRecognizerState::Changed: return "changed";
        case GestureRecognizerState::Ended: return "ended";
        case GestureRecognizerState::Cancelled: return "cancelled";
        case GestureRecognizerState::Failed: return "failed";
    }
    return "unknown";
}

GestureRecognizer::GestureRecognizer() { installViewHook(); }

GestureRecognizer::GestureRecognizer(Action action) : GestureRecognizer() { addTarget(std::move(action)); }

GestureRecognizer::~GestureRecognizer() {
    // The touch delivery holds the recognisers it follows, so one that is being destroyed follows
    // nothing; it may still be known to a delivery whose bookkeeping holds only weak references.
    if (dispatcher_) dispatcher_->forget(*this);
}

void GestureRecognizer::addTarget(Action action) {
    if (action) targets_.push_back(std::move(action));
}

void GestureRecognizer::removeAllTargets() { targets_.clear(); }

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled && (state_ == State::Began || state_ == State::Changed || dispatcher_)) setState(State::Cancelled);
}

View* GestureRecognizer::view() const { return view_.lock().get(); }

gfx::Point GestureRecognizer::windowToView(gfx::Point p, const View* view) const {
    if (!view) return p;
    auto window = window_.lock();
    return view->convertPointFrom(p, window.get());
}

gfx::Point GestureRecognizer::viewToWindow(gfx::Point p, const View* view) const {
    if (!view) return p;
    auto window = window_.lock();
    return view->convertPointTo(p, window.get());
}

gfx::Point GestureRecognizer::centroidInWindow() const {
    if (touches_.empty()) return lastCentroid_;
    gfx::Point sum;
    for (const auto& t : touches_) {
        const gfx::Point p = t->windowLocation();
        sum.x += p.x;
        sum.y += p.y;
    }
    const double n = static_cast<double>(touches_.size());
    return {sum.x / n, sum.y / n};
}

gfx::Point GestureRecognizer::locationInView(const View* view) const { return windowToView(centroidInWindow(), view); }

gfx::Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
    if (index >= touches_.size()) return locationInView(view);
    return windowToView(touches_[index]->windowLocation(), view);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    for (const auto& w : requiredToFail_) {
        if (w.lock() == other) return;
    }
    requiredToFail_.push_back(other);
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    // A running gesture is cancelled; an undecided one fails (setState adjusts Cancelled to Failed).
    setState(State::Cancelled);
}

bool GestureRecognizer::shouldBegin() {
    if (auto d = delegate_.lock()) return d->gestureRecognizerShouldBegin(this);
    return true;
}

void GestureRecognizer::setState(State state) {
    auto keep = weak_from_this().lock();   // a target may drop the last other owner
    if (dispatcher_) {
        dispatcher_->recognizerRequestedState(*this, static_cast<int>(state));
        return;
    }
    // Not following touches (a recogniser driven by hand): the transition rules without arbitration.
    const State from = state_;
    State to = state;
    if (from == State::Ended || from == State::Cancelled || from == State::Failed) return;
    if (to == State::Possible) return;
    if (from == State::Possible) {
        if (to == State::Changed) to = State::Began;
        if (to == State::Cancelled) to = State::Failed;
        if (to == State::Began || to == State::Ended) {
            if (!enabled_ || !shouldBegin()) to = State::Failed;
        }
    } else {
        if (to == State::Began) to = State::Changed;
        if (to == State::Failed) to = State::Cancelled;
    }
    applyState(to);
    if (to != State::Failed) runTargets();
}

GestureRecognizer::State GestureRecognizer::requestedState() const {
    if (!waiting_) return state_;
    State s = state_;
    for (State d : deferred_) {
        if (s == State::Possible) {
            s = d;
        } else if (s == State::Began || s == State::Changed) {
            s = d == State::Began ? State::Changed : d;
        }
    }
    return s;
}

void GestureRecognizer::ignoreTouch(const TouchPtr& touch) {
    if (dispatcher_) {
        dispatcher_->ignore(*this, touch);
        return;
    }
    auto it = std::find(touches_.begin(), touches_.end(), touch);
    if (it == touches_.end()) return;
    lastCentroid_ = centroidInWindow();
    touches_.erase(it);
}

void GestureRecognizer::applyState(State state) { state_ = state; }

void GestureRecognizer::runTargets() {
    // A target may add targets; those run from the next change on.
    const std::vector<Action> targets = targets_;
    for (const auto& t : targets) t(*this);
}

}  // namespace ui
