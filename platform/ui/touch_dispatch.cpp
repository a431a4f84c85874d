#include "platform/ui/touch_dispatch.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

using State = GestureRecognizerState;

// Two landings count as one multi-tap when the second comes this soon after the lift, this close.
constexpr double kTapCountInterval = 0.35;
constexpr double kTapCountDistance = 45.0;

bool isSingleTap(const GestureRecognizer& g) {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

bool isFinal(State s) { return s == State::Ended || s == State::Cancelled || s == State::Failed; }
bool isRunning(State s) { return s == State::Began || s == State::Changed; }

// What the hit view sees of one touch.
enum class Raw {
    Fresh,      // the touch has just landed; not decided yet
    Held,       // touchesBegan withheld while a recogniser that delays it is undecided
    Live,       // touchesBegan delivered; the view sees the touch's steps
    EndHeld,    // lifted; touchesEnded withheld while a recogniser that delays it is undecided
    Off,        // the view sees nothing more of this touch
};

struct TouchRecord {
    int id = 0;
    std::uint64_t serial = 0;
    TouchPtr touch;
    std::vector<GestureRecognizerPtr> recognizers;   // those that took the touch, deepest first
    bool down = true;
    Raw raw = Raw::Fresh;
};

}  // namespace

struct TouchDispatcher::Impl {
    TouchDispatcher* owner = nullptr;
    RootProvider provider;
    std::weak_ptr<View> fixedRoot;
    bool hasFixedRoot = false;

    std::vector<std::unique_ptr<TouchRecord>> records;   // in landing order
    std::map<int, TouchRecord*> down;                    // fingers that are down, by id
    std::vector<GestureRecognizerPtr> engaged;           // recognisers following touches since their last reset
    std::uint64_t nextSerial = 1;
    int depth = 0;
    bool settling = false;

    double lastLiftTime = -1e9;
    gfx::Point lastLiftPoint;
    int lastTapCount = 0;

    // --- Steps ----------------------------------------------------------------------------------------

    struct Step {
        Impl& impl;
        explicit Step(Impl& i) : impl(i) { ++impl.depth; }
        ~Step() {
            if (--impl.depth == 0) impl.settle();
        }
    };

    Event makeEvent(const std::vector<TouchRecord*>& extra) const {
        TouchSet all;
        for (const auto& [id, rec] : down) all.push_back(rec->touch);
        for (TouchRecord* rec : extra) {
            if (std::find(all.begin(), all.end(), rec->touch) == all.end()) all.push_back(rec->touch);
        }
        return Event(Event::Type::Touches, base::Clock::now(), std::move(all));
    }

    static bool tracks(const GestureRecognizer& r, const TouchPtr& t) {
        return std::find(r.touches_.begin(), r.touches_.end(), t) != r.touches_.end();
    }
    static bool hasSeen(const GestureRecognizer& r, std::uint64_t serial) {
        return std::find(r.seen_.begin(), r.seen_.end(), serial) != r.seen_.end();
    }
    bool isEngaged(const GestureRecognizer& r) const { return r.dispatcher_ == owner; }

    // The recognisers of the given records, each once, in the order the touches list them.
    static std::vector<GestureRecognizerPtr> recognizersOf(const std::vector<TouchRecord*>& recs) {
        std::vector<GestureRecognizerPtr> out;
        for (TouchRecord* rec : recs) {
            for (const auto& r : rec->recognizers) {
                if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
            }
        }
        return out;
    }

    // Calls `call(r, touches)` for each recogniser still taking steps, with its own touches of `recs`.
    template <class F>
    void deliverToRecognizers(const std::vector<TouchRecord*>& recs, F call) {
        for (const auto& r : recognizersOf(recs)) {
            // Waiting recognisers go on following their touches: what they ask for is kept for later.
            if (!isEngaged(*r) || isFinal(r->state_)) continue;
            TouchSet mine;
            for (TouchRecord* rec : recs) {
                if (tracks(*r, rec->touch)) mine.push_back(rec->touch);
            }
            if (!mine.empty()) call(*r, mine);
        }
    }

    void updateCentroids() {
        for (const auto& r : engaged) {
            if (!r->touches_.empty()) r->lastCentroid_ = r->centroidInWindow();
        }
    }

    // Lifted touches stop counting for their recognisers at the end of the step that lifts them.
    void dropLiftedTouches(const std::vector<TouchRecord*>& recs) {
        updateCentroids();
        for (TouchRecord* rec : recs) {
            for (const auto& r : rec->recognizers) {
                auto& ts = r->touches_;
                ts.erase(std::remove(ts.begin(), ts.end(), rec->touch), ts.end());
            }
        }
    }

    // --- Raw delivery to views ---------------------------------------------------------------------

    enum class Phase { Began, Moved, Ended, Cancelled };

    static void callView(View* view, Phase phase, const TouchSet& touches, const Event& event) {
        auto keep = view->sharedSelf();
        switch (phase) {
            case Phase::Began: view->touchesBegan(touches, &event); break;
            case Phase::Moved: view->touchesMoved(touches, &event); break;
            case Phase::Ended: view->touchesEnded(touches, &event); break;
            case Phase::Cancelled: view->touchesCancelled(touches, &event); break;
        }
    }

    // One call per hit view, with that view's touches of `recs`, in landing order.
    void deliverToViews(const std::vector<TouchRecord*>& recs, Phase phase, const Event& event) {
        std::vector<std::pair<View*, TouchSet>> groups;
        for (TouchRecord* rec : recs) {
            View* v = rec->touch->view();
            if (!v) continue;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == v; });
            if (it == groups.end()) {
                groups.push_back({v, {rec->touch}});
            } else {
                it->second.push_back(rec->touch);
            }
        }
        for (auto& [view, touches] : groups) {
            // An earlier call may have let go of the view (a handler removed it and dropped it).
            bool alive = false;
            for (const auto& t : touches) alive = alive || t->view() == view;
            if (alive) callView(view, phase, touches, event);
        }
    }

    // touchesCancelled for one touch, with the touch showing the Cancelled phase during the call.
    void cancelForView(TouchRecord& rec) {
        const Raw was = rec.raw;
        rec.raw = Raw::Off;
        if (was != Raw::Live && was != Raw::EndHeld) return;
        View* v = rec.touch->view();
        if (!v) return;
        const TouchPhase phase = rec.touch->phase();
        rec.touch->setPhase(TouchPhase::Cancelled);
        const Event event = makeEvent({&rec});
        callView(v, Phase::Cancelled, {rec.touch}, event);
        rec.touch->setPhase(phase);
    }

    // Whether a recogniser still undecided about this touch delays its touchesBegan (began) or
    // touchesEnded (!began).
    bool delayed(const TouchRecord& rec, bool began) const {
        for (const auto& r : rec.recognizers) {
            if (!isEngaged(*r) || r->state_ != State::Possible || !r->enabled_) continue;
            if (!hasSeen(*r, rec.serial)) continue;
            if (began ? r->delaysTouchesBegan_ : r->delaysTouchesEnded_) return true;
        }
        return false;
    }

    // After a lift: touchesEnded now, or held back.
    void deliverLift(TouchRecord& rec, const Event& event) {
        if (rec.raw != Raw::Live) return;
        if (delayed(rec, false)) {
            rec.raw = Raw::EndHeld;
            return;
        }
        rec.raw = Raw::Off;
        if (View* v = rec.touch->view()) callView(v, Phase::Ended, {rec.touch}, event);
    }

    // --- Settling: held deliveries, resets -------------------------------------------------------

    void settle() {
        if (settling) return;
        settling = true;
        ++depth;   // state changes made by handlers called from here do not settle again
        for (int round = 0; round < 8; ++round) {
            bool changed = false;
            const std::vector<TouchRecord*> recs = [&] {
                std::vector<TouchRecord*> v;
                for (const auto& r : records) v.push_back(r.get());
                return v;
            }();
            for (TouchRecord* rec : recs) {
                if (rec->raw == Raw::Held && !delayed(*rec, true)) {
                    changed = true;
                    rec->raw = Raw::Live;
                    if (View* v = rec->touch->view()) {
                        const TouchPhase phase = rec->touch->phase();
                        rec->touch->setPhase(TouchPhase::Began);
                        callView(v, Phase::Began, {rec->touch}, makeEvent({rec}));
                        rec->touch->setPhase(phase);
                    }
                    if (!rec->down) deliverLift(*rec, makeEvent({rec}));
                }
                if (rec->raw == Raw::EndHeld && !delayed(*rec, false)) {
                    changed = true;
                    rec->raw = Raw::Off;
                    if (View* v = rec->touch->view()) callView(v, Phase::Ended, {rec->touch}, makeEvent({rec}));
                }
            }
            // Records of lifted touches that the views are done with.
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [](const auto& r) { return !r->down && (r->raw == Raw::Off || !r->touch->view()); }),
                          records.end());
            // Recognisers that are done, with no touch left, start over.
            const std::vector<GestureRecognizerPtr> current = engaged;
            for (const auto& r : current) {
                if (isFinal(r->state_) && r->touches_.empty()) {
                    changed = true;
                    resetRecognizer(*r);
                }
            }
            if (!changed) break;
        }
        --depth;
        settling = false;
    }

    void resetRecognizer(GestureRecognizer& r) {
        engaged.erase(std::remove_if(engaged.begin(), engaged.end(), [&](const auto& p) { return p.get() == &r; }),
                      engaged.end());
        r.dispatcher_ = nullptr;
        r.touches_.clear();
        r.seen_.clear();
        r.waiting_ = false;
        r.deferred_.clear();
        r.state_ = State::Possible;
        auto keep = r.weak_from_this().lock();
        r.reset();
    }

    // --- Arbitration -----------------------------------------------------------------------------------

    static bool sharesTouch(const GestureRecognizer& a, const GestureRecognizer& b) {
        for (auto s : a.seen_) {
            if (hasSeen(b, s)) return true;
        }
        return false;
    }

    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
        if (auto d = a.delegate_.lock(); d && d->shouldRecognizeSimultaneouslyWith(&a, &b)) return true;
        if (auto d = b.delegate_.lock(); d && d->shouldRecognizeSimultaneouslyWith(&b, &a)) return true;
        return false;
    }

    // Whether `r` must wait for `o` (an engaged recogniser) to fail.
    static bool mustWaitFor(GestureRecognizer& r, GestureRecognizer& o) {
        for (const auto& w : r.requiredToFail_) {
            if (w.lock().get() == &o) return true;
        }
        if (!sharesTouch(r, o)) return false;
        if (r.shouldRequireFailureOfGestureRecognizer(&o) || o.shouldBeRequiredToFailByGestureRecognizer(&r)) return true;
        if (auto d = r.delegate_.lock(); d && d->shouldRequireFailureOf(&r, &o)) return true;
        if (auto d = o.delegate_.lock(); d && d->shouldBeRequiredToFailBy(&o, &r)) return true;
        return false;
    }

    enum class Wait { Clear, Pending, Lost };

    Wait failureRequirements(GestureRecognizer& r) {
        Wait result = Wait::Clear;
        const std::vector<GestureRecognizerPtr> current = engaged;
        for (const auto& o : current) {
            if (o.get() == &r || !mustWaitFor(r, *o)) continue;
            if (o->state_ == State::Failed || !o->enabled_) continue;
            if (o->state_ == State::Possible) {
                result = Wait::Pending;
                continue;
            }
            return Wait::Lost;   // it recognised (or is running, or was cancelled after running)
        }
        return result;
    }

    void fail(GestureRecognizer& r) {
        if (isFinal(r.state_)) return;
        r.waiting_ = false;
        r.deferred_.clear();
        r.applyState(State::Failed);
        releaseWaiters();
    }

    // Recognisers that were waiting for others to fail: go on when they all have.
    void releaseWaiters() {
        const std::vector<GestureRecognizerPtr> current = engaged;
        for (const auto& w : current) {
            if (!w->waiting_ || !isEngaged(*w)) continue;
            const Wait wait = failureRequirements(*w);
            if (wait == Wait::Pending) continue;
            if (wait == Wait::Lost) {
                fail(*w);
                continue;
            }
            w->waiting_ = false;
            std::vector<State> asked = std::move(w->deferred_);
            w->deferred_.clear();
            for (State s : asked) request(*w, s);
        }
    }

    // The recogniser `r` leaves Possible for `to` (Began or Ended).
    void tryRecognize(GestureRecognizer& r, State to) {
        if (!r.enabled_) return fail(r);
        switch (failureRequirements(r)) {
            case Wait::Lost: return fail(r);
            case Wait::Pending:
                r.waiting_ = true;
                r.deferred_ = {to};
                return;
            case Wait::Clear: break;
        }
        if (!r.shouldBegin()) return fail(r);
        const std::vector<GestureRecognizerPtr> current = engaged;
        for (const auto& o : current) {
            if (o.get() == &r || !isRunning(o->state_) || !sharesTouch(r, *o)) continue;
            if (simultaneous(r, *o)) continue;
            if (o->canPreventGestureRecognizer(&r) && r.canBePreventedByGestureRecognizer(o.get())) return fail(r);
        }

        r.applyState(to);
        for (const auto& o : current) {
            if (o.get() == &r || o->state_ != State::Possible || !isEngaged(*o)) continue;
            if (!sharesTouch(r, *o) || simultaneous(r, *o)) continue;
            if (r.canPreventGestureRecognizer(o.get()) && o->canBePreventedByGestureRecognizer(&r)) fail(*o);
        }
        // Those that waited for this one to fail cannot recognise now.
        for (const auto& o : current) {
            if (o->waiting_ && isEngaged(*o) && mustWaitFor(*o, r)) fail(*o);
        }
        if (r.cancelsTouchesInView_) {
            const std::vector<TouchRecord*> recs = [&] {
                std::vector<TouchRecord*> v;
                for (const auto& rec : records) {
                    if (hasSeen(r, rec->serial)) v.push_back(rec.get());
                }
                return v;
            }();
            for (TouchRecord* rec : recs) cancelForView(*rec);
        }
        if (r.state_ == to) r.runTargets();
    }

    // A state asked for by the recogniser itself (setState).
    void request(GestureRecognizer& r, State asked) {
        const State from = r.state_;
        if (isFinal(from) || asked == State::Possible) return;
        if (r.waiting_) {
            // It never showed a state other than Possible, so giving up is failing.
            if (asked == State::Failed || asked == State::Cancelled) return fail(r);
            const State pending = r.requestedState();
            if (isFinal(pending)) return;
            State to = asked;
            if (isRunning(pending) && to == State::Began) to = State::Changed;
            if (pending == State::Possible && to == State::Changed) to = State::Began;
            // Keep the order of what was asked, one Changed for a run of them.
            if (!(to == State::Changed && r.deferred_.back() == State::Changed)) r.deferred_.push_back(to);
            return;
        }
        if (from == State::Possible) {
            if (asked == State::Failed || asked == State::Cancelled) return fail(r);
            return tryRecognize(r, asked == State::Changed ? State::Began : asked);
        }
        // Running.
        State to = asked;
        if (to == State::Began) to = State::Changed;
        if (to == State::Failed) to = State::Cancelled;
        r.applyState(to);
        r.runTargets();
    }

    // --- Touch steps -----------------------------------------------------------------------------------

    View* rootFor(gfx::Point p) {
        if (provider) return provider(p);
        if (hasFixedRoot) return fixedRoot.lock().get();
        std::shared_ptr<Window> top;
        Window::hitTestScreen(p, nullptr, &top);
        return top.get();
    }

    // A screen point in the root's bounds space (roots are placed by their frame, untransformed).
    static gfx::Point toRoot(const View* root, gfx::Point p) {
        if (!root) return p;
        const gfx::Rect f = root->frame();
        const gfx::Rect b = root->bounds();
        return {p.x - f.x() + b.x(), p.y - f.y() + b.y()};
    }

    void touchDown(int id, gfx::Point p) {
        if (down.count(id)) {
            base::log::warning("touch " + std::to_string(id) + " landed again before lifting; the old one is cancelled");
            lift(id, true);
        }
        Step step(*this);
        auto rec = std::make_unique<TouchRecord>();
        rec->id = id;
        rec->serial = nextSerial++;
        rec->touch = std::make_shared<Touch>();
        Touch& touch = *rec->touch;
        const double now = base::Clock::now();
        touch.setPhase(TouchPhase::Began);
        touch.setTimestamp(now);
        const bool again = now - lastLiftTime <= kTapCountInterval && gfx::distance(p, lastLiftPoint) <= kTapCountDistance;
        touch.setTapCount(again ? lastTapCount + 1 : 1);

        TouchRecord* r = rec.get();
        records.push_back(std::move(rec));
        down[id] = r;

        View* root = rootFor(p);
        ViewPtr rootShared = root ? root->sharedSelf() : nullptr;
        if (root && !rootShared) base::log::warning("touch root view is not owned by a shared_ptr; the touch is ignored");
        touch.setLocation(toRoot(rootShared.get(), p));
        View* hit = nullptr;
        if (rootShared) {
            touch.setWindow(rootShared);
            const Event probe = makeEvent({});
            hit = rootShared->hitTest(touch.windowLocation(), &probe);
        }
        ViewPtr hitShared = hit ? hit->sharedSelf() : nullptr;
        if (!hitShared) {
            r->raw = Raw::Off;
            return;
        }
        touch.setView(hitShared);
        const Event event = makeEvent({});

        // The recognisers along the chain, deepest first. A control's own tap wins over the
        // one-finger single taps of the views around it, so those do not see the touch.
        const Control* control = nullptr;
        for (View* v = hit; v && !control; v = v->superview()) {
            if (auto* c = dynamic_cast<const Control*>(v); c && c->isEnabled()) control = c;
        }
        bool aroundControl = false;
        for (View* v = hit; v; v = v->superview()) {
            const auto list = v->gestureRecognizers();
            for (const auto& g : list) {
                if (!g || !g->enabled_ || isFinal(g->state_) || g->waiting_) continue;
                if (aroundControl && isSingleTap(*g)) continue;
                if (g->dispatcher_ && g->dispatcher_ != owner) continue;   // driven by another delivery
                if (auto d = g->delegate_.lock(); d && !d->shouldReceiveTouch(g.get(), &touch)) continue;
                if (!isEngaged(*g)) {
                    g->dispatcher_ = owner;
                    engaged.push_back(g);
                }
                g->window_ = rootShared;
                g->touches_.push_back(r->touch);
                g->seen_.push_back(r->serial);
                r->recognizers.push_back(g);
            }
            if (v == control) aroundControl = true;
        }
        deliverToRecognizers({r}, [&](GestureRecognizer& g, const TouchSet& ts) { g.touchesBegan(ts, event); });
        updateCentroids();

        if (r->raw != Raw::Fresh) return;   // a recogniser took it over already
        for (const auto& other : records) {
            if (other.get() == r || !other->down) continue;
            if (other->touch->view() == hit && (other->raw == Raw::Live || other->raw == Raw::Held) &&
                !hit->isMultipleTouchEnabled()) {
                r->raw = Raw::Off;
                return;
            }
        }
        if (delayed(*r, true)) {
            r->raw = Raw::Held;
            return;
        }
        r->raw = Raw::Live;
        callView(hit, Phase::Began, {r->touch}, event);
    }

    void touchesMove(const std::vector<std::pair<int, gfx::Point>>& moves) {
        Step step(*this);
        std::vector<TouchRecord*> moved;
        const double now = base::Clock::now();
        for (const auto& [id, p] : moves) {
            auto it = down.find(id);
            if (it == down.end()) continue;
            TouchRecord* rec = it->second;
            const gfx::Point local = toRoot(rec->touch->window(), p);
            if (rec->touch->windowLocation() == local) continue;
            rec->touch->moveTo(local);
            rec->touch->setPhase(TouchPhase::Moved);
            rec->touch->setTimestamp(now);
            if (std::find(moved.begin(), moved.end(), rec) == moved.end()) moved.push_back(rec);
        }
        if (moved.empty()) return;
        const Event event = makeEvent({});
        deliverToRecognizers(moved, [&](GestureRecognizer& g, const TouchSet& ts) { g.touchesMoved(ts, event); });
        updateCentroids();
        std::vector<TouchRecord*> live;
        for (TouchRecord* rec : moved) {
            if (rec->raw == Raw::Live) live.push_back(rec);
        }
        deliverToViews(live, Phase::Moved, event);
    }

    void lift(int id, bool cancelled) {
        auto it = down.find(id);
        if (it == down.end()) return;
        Step step(*this);
        TouchRecord* rec = it->second;
        down.erase(it);
        rec->down = false;
        const double now = base::Clock::now();
        rec->touch->setPhase(cancelled ? TouchPhase::Cancelled : TouchPhase::Ended);
        rec->touch->setTimestamp(now);
        const Event event = makeEvent({rec});
        if (cancelled) {
            deliverToRecognizers({rec}, [&](GestureRecognizer& g, const TouchSet& ts) { g.touchesCancelled(ts, event); });
        } else {
            deliverToRecognizers({rec}, [&](GestureRecognizer& g, const TouchSet& ts) { g.touchesEnded(ts, event); });
            lastLiftTime = now;
            lastLiftPoint = rec->touch->windowLocation();
            lastTapCount = rec->touch->tapCount();
        }
        if (cancelled) {
            if (rec->raw == Raw::Live) {
                rec->raw = Raw::Off;
                if (View* v = rec->touch->view()) callView(v, Phase::Cancelled, {rec->touch}, event);
            } else if (rec->raw == Raw::Held || rec->raw == Raw::Fresh) {
                rec->raw = Raw::Off;
            }
        } else {
            deliverLift(*rec, event);
        }
        dropLiftedTouches({rec});
    }

    void ignore(GestureRecognizer& r, const TouchPtr& touch) {
        Step step(*this);
        r.lastCentroid_ = r.centroidInWindow();
        r.touches_.erase(std::remove(r.touches_.begin(), r.touches_.end(), touch), r.touches_.end());
        for (const auto& rec : records) {
            if (rec->touch != touch) continue;
            r.seen_.erase(std::remove(r.seen_.begin(), r.seen_.end(), rec->serial), r.seen_.end());
            auto& list = rec->recognizers;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &r; }), list.end());
        }
        if (!r.touches_.empty()) r.lastCentroid_ = r.centroidInWindow();
    }

    void forget(GestureRecognizer& r) {
        if (r.dispatcher_ != owner) return;
        Step step(*this);
        for (const auto& rec : records) {
            auto& list = rec->recognizers;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &r; }), list.end());
        }
        resetRecognizer(r);
        // Those that waited for it to fail need not wait any more.
        releaseWaiters();
    }
};

// -------------------------------------------------------------------------------------------------

TouchDispatcher& TouchDispatcher::shared() {
    static auto* d = new TouchDispatcher();
    return *d;
}

TouchDispatcher::TouchDispatcher() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

TouchDispatcher::~TouchDispatcher() {
    const std::vector<GestureRecognizerPtr> current = impl_->engaged;
    for (const auto& r : current) impl_->resetRecognizer(*r);
}

void TouchDispatcher::setRootProvider(RootProvider provider) {
    impl_->provider = std::move(provider);
    impl_->hasFixedRoot = false;
}

void TouchDispatcher::setRootView(const std::shared_ptr<View>& root) {
    impl_->provider = nullptr;
    impl_->fixedRoot = root;
    impl_->hasFixedRoot = true;
}

void TouchDispatcher::touchDown(int id, gfx::Point point) { impl_->touchDown(id, point); }

void TouchDispatcher::touchMove(int id, gfx::Point point) { impl_->touchesMove({{id, point}}); }

void TouchDispatcher::touchesMove(const std::vector<std::pair<int, gfx::Point>>& moves) { impl_->touchesMove(moves); }

void TouchDispatcher::touchUp(int id, gfx::Point point) {
    impl_->touchesMove({{id, point}});
    impl_->lift(id, false);
}

void TouchDispatcher::touchCancel(int id) { impl_->lift(id, true); }

void TouchDispatcher::cancelAllTouches() {
    std::vector<int> ids;
    for (const auto& [id, rec] : impl_->down) ids.push_back(id);
    for (int id : ids) impl_->lift(id, true);
}

std::size_t TouchDispatcher::activeTouchCount() const { return impl_->down.size(); }

TouchPtr TouchDispatcher::touchForId(int id) const {
    auto it = impl_->down.find(id);
    return it == impl_->down.end() ? nullptr : it->second->touch;
}

void TouchDispatcher::recognizerRequestedState(GestureRecognizer& recognizer, int state) {
    Impl::Step step(*impl_);
    impl_->request(recognizer, static_cast<State>(state));
}

void TouchDispatcher::forget(GestureRecognizer& recognizer) { impl_->forget(recognizer); }

void TouchDispatcher::ignore(GestureRecognizer& recognizer, const TouchPtr& touch) { impl_->ignore(recognizer, touch); }

}  // namespace ui
