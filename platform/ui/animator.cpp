#include "platform/ui/animator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"

namespace ui {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// End ticks are scheduled this much early: a deadline computed as now + (end - now) can land a
// rounding step after the end, beyond the time a test advances to. Animations count as ended
// within a nanosecond of their end, so the early tick ends them.
constexpr double kEndLead = 0.5e-9;
}

Animator& Animator::shared() {
    static auto* animator = new Animator();
    return *animator;
}

void Animator::track(std::shared_ptr<LayerAnimation> animation) {
    const auto end = animation->endTime().value_or(kInf);
    {
        std::lock_guard lock(mutex_);
        running_.push_back(std::move(animation));
    }
    scheduleTick(std::min(base::Clock::now() + frameInterval, end - kEndLead));
}

void Animator::untrack(const LayerAnimation* animation) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [animation](const std::shared_ptr<LayerAnimation>& a) { return a.get() == animation; }),
                   running_.end());
}

std::size_t Animator::runningCount() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

bool Animator::isTicking() const {
    std::lock_guard lock(mutex_);
    return pendingTickAt_ < kInf;
}

std::vector<std::shared_ptr<LayerAnimation>> Animator::snapshot() const {
    std::lock_guard lock(mutex_);
    return running_;   // in the order they started
}

void Animator::scheduleTick(double at) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (at >= pendingTickAt_) return;   // an earlier tick is already on its way
        pendingTickAt_ = at;
        generation = ++generation_;
    }
    base::DispatchQueue::main().asyncAfter(at - base::Clock::now(), [this, generation] { tick(generation); });
}

void Animator::finish(const std::shared_ptr<LayerAnimation>& animation) {
    animation->reachedEnd_.store(true);
    auto layer = animation->layer();
    if (layer) {
        layer->setNeedsDisplay();
        if (animation->removedOnCompletion) {
            // Removal calls didRemove, which leaves the report to us: the completion runs after the
            // animation is off the layer, and outside the layer's own bookkeeping.
            animation->finishing_.store(true);
            layer->removeAnimation(animation->key());
        }
    }
    animation->reportStop(layer != nullptr, true);
}

void Animator::tick(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;   // superseded by an earlier tick
        pendingTickAt_ = kInf;
    }
    const double now = base::Clock::now();
    for (const auto& a : snapshot()) {
        if (a->isStopped()) continue;
        auto layer = a->layer();
        if (!layer || !a->isOnLayer(*layer)) {
            // The layer went away, or dropped the animation, without telling it.
            a->reportStop(false, true);
            continue;
        }
        if (a->hasEndedAt(now))
            finish(a);
        else if (a->passFractionAt(now))
            layer->setNeedsDisplay();
    }
    double next = kInf;
    for (const auto& a : snapshot()) next = std::min(next, a->endTime().value_or(kInf));
    if (runningCount() > 0) scheduleTick(std::min(base::Clock::now() + frameInterval, next - kEndLead));
}

void Animator::completeAllNow() {
    auto& self = shared();
    const double now = base::Clock::now();
    for (int round = 0; round < 1000; ++round) {
        bool any = false;
        for (const auto& a : self.snapshot()) {
            if (a->isStopped() || !std::isfinite(a->activeDuration()) || !(a->speed > 0)) continue;
            any = true;
            // Jump the local time to the end of the active time.
            const double behind = a->activeDuration() - a->localTime(now);
            if (behind > 0) a->skip_.store(a->skip_.load() + behind);
            auto layer = a->layer();
            if (layer && a->isOnLayer(*layer))
                self.finish(a);
            else
                a->reportStop(false, true);
        }
        if (!any) break;
    }
}

}  // namespace ui
