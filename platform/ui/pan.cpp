#include "platform/ui/pan.h"

#include <cmath>

#include "platform/base/clock.h"
#include "platform/ui/view.h"

namespace ui {

namespace {

constexpr double kVelocityWindow = 0.1;

bool isDown(const TouchPtr& t) { return t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled; }

gfx::Point sub(gfx::Point a, gfx::Point b) { return {a.x - b.x, a.y - b.y}; }
gfx::Point add(gfx::Point a, gfx::Point b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

gfx::Point PanGestureRecognizer::fingersCentroid() const {
    gfx::Point sum;
    double n = 0;
    for (const auto& t : trackedTouches()) {
        if (!isDown(t)) continue;
        sum = add(sum, t->windowLocation());
        n += 1;
    }
    return n > 0 ? gfx::Point{sum.x / n, sum.y / n} : current_;
}

void PanGestureRecognizer::rebase(gfx::Point c) {
    const gfx::Point jump = sub(c, current_);
    reference_ = add(reference_, jump);
    landing_ = add(landing_, jump);
    for (auto& s : samples_) s.point = add(s.point, jump);
    current_ = c;
}

void PanGestureRecognizer::sample(double time) {
    samples_.push_back({time, current_});
    // Keep the last kVelocityWindow seconds and one sample before them, as the velocity's base.
    std::size_t firstKept = 0;
    while (firstKept + 1 < samples_.size() && samples_[firstKept + 1].time <= time - kVelocityWindow) ++firstKept;
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(firstKept));
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    for (const auto& t : touches) {
        std::size_t down = 0;
        for (const auto& x : trackedTouches()) down += isDown(x) ? 1 : 0;
        if (down > maximumTouches_) ignoreTouch(t);
    }
    const gfx::Point c = fingersCentroid();
    if (!tracking_) {
        tracking_ = true;
        current_ = landing_ = reference_ = c;
        samples_.clear();
        sample(base::Clock::now());
        return;
    }
    rebase(c);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    current_ = fingersCentroid();
    sample(base::Clock::now());
    std::size_t down = 0;
    for (const auto& t : trackedTouches()) down += isDown(t) ? 1 : 0;
    if (requestedState() == State::Possible) {
        if (down < minimumTouches_) return;
        const gfx::Point moved = sub(current_, landing_);
        if (std::hypot(moved.x, moved.y) < kHysteresis) return;
        setState(shouldBeginWithMovement(moved) ? State::Began : State::Failed);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    std::size_t down = 0;
    for (const auto& t : trackedTouches()) down += isDown(t) ? 1 : 0;
    if (down == 0) {
        sample(base::Clock::now());
        setState(requestedState() == State::Possible ? State::Failed : State::Ended);
        return;
    }
    rebase(fingersCentroid());
    if (down < minimumTouches_ && requestedState() != State::Possible) setState(State::Ended);
}

void PanGestureRecognizer::reset() {
    tracking_ = false;
    samples_.clear();
    current_ = landing_ = reference_ = {};
}

gfx::Point PanGestureRecognizer::translationInView(const View* view) const {
    return sub(windowToView(current_, view), windowToView(reference_, view));
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View* view) {
    reference_ = viewToWindow(sub(windowToView(current_, view), translation), view);
}

gfx::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (samples_.size() < 2) return {};
    const Sample& a = samples_.front();
    const Sample& b = samples_.back();
    const double dt = b.time - a.time;
    if (!(dt > 0)) return {};
    const gfx::Point v{(b.point.x - a.point.x) / dt, (b.point.y - a.point.y) / dt};
    return sub(windowToView(add(current_, v), view), windowToView(current_, view));
}

// --- Screen edge ---------------------------------------------------------------------------------

void ScreenEdgePanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (startEdge_ == RectEdge::None && requestedState() == State::Possible) {
        // The first finger decides.
        auto window = touchWindow();
        const TouchPtr& t = touches.front();
        if (window && t) {
            const gfx::Rect b = window->bounds();
            const gfx::Point p = t->windowLocation();
            if (has(edges_, RectEdge::Left) && p.x - b.minX() <= kEdgeZone) startEdge_ = RectEdge::Left;
            else if (has(edges_, RectEdge::Right) && b.maxX() - p.x <= kEdgeZone) startEdge_ = RectEdge::Right;
            else if (has(edges_, RectEdge::Top) && p.y - b.minY() <= kEdgeZone) startEdge_ = RectEdge::Top;
            else if (has(edges_, RectEdge::Bottom) && b.maxY() - p.y <= kEdgeZone) startEdge_ = RectEdge::Bottom;
        }
        if (startEdge_ == RectEdge::None) return setState(State::Failed);
    }
    PanGestureRecognizer::touchesBegan(touches, event);
}

bool ScreenEdgePanGestureRecognizer::shouldBeginWithMovement(gfx::Point m) {
    switch (startEdge_) {
        case RectEdge::Left: return m.x > std::fabs(m.y);
        case RectEdge::Right: return -m.x > std::fabs(m.y);
        case RectEdge::Top: return m.y > std::fabs(m.x);
        case RectEdge::Bottom: return -m.y > std::fabs(m.x);
        default: return false;
    }
}

void ScreenEdgePanGestureRecognizer::reset() {
    PanGestureRecognizer::reset();
    startEdge_ = RectEdge::None;
}

}  // namespace ui
