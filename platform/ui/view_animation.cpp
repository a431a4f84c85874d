#include "platform/ui/view_animation.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"

namespace ui {

namespace {

// The animation a block adds for one changed value.
class BlockAnimation : public BasicAnimation {
public:
    static std::shared_ptr<BlockAnimation> make(std::string keyPath) {
        std::shared_ptr<BlockAnimation> a(new BlockAnimation());
        a->keyPath = std::move(keyPath);
        return a;
    }
    std::shared_ptr<LayerAnimation> copy() const override {
        return std::shared_ptr<BlockAnimation>(new BlockAnimation(*this));
    }
    bool allowsUserInteraction = false;

private:
    BlockAnimation() = default;
    BlockAnimation(const BlockAnimation&) = default;
};

// One completion shared by the animations of one block.
struct CompletionGroup {
    int pending = 0;
    bool finished = true;
    AnimationCompletion completion;

    void stopped(bool f) {
        finished = finished && f;
        if (--pending == 0 && completion) {
            auto done = std::move(completion);
            completion = nullptr;
            done(finished);
        }
    }
};

struct Record {
    std::weak_ptr<Layer> layer;
    std::string keyPath;
    AnimationValue from;
};

struct Block {
    bool animating = true;   // false for performWithoutAnimation
    double duration = 0;
    double delay = 0;
    TimingFunction timing;
    AnimationOptions options = AnimationOptions::None;
    std::vector<Record> records;
};

thread_local std::vector<Block> tBlocks;
thread_local bool tEnabled = true;

void completeSoon(AnimationCompletion completion) {
    if (completion) base::DispatchQueue::main().async([c = std::move(completion)] { c(true); });
}

TimingFunction curveFor(AnimationOptions options) {
    switch ((unsigned(options) >> 16) & 0xF) {
        case 1: return TimingFunction::easeIn();
        case 2: return TimingFunction::easeOut();
        case 3: return TimingFunction::linear();
        default: return TimingFunction::easeInEaseOut();
    }
}

bool animationsActive() {
    if (!tEnabled) return false;
    for (const auto& b : tBlocks)
        if (!b.animating) return false;
    return true;
}

// Adds the animations for what the block changed; returns how many.
int commit(const Block& block, const std::shared_ptr<CompletionGroup>& group) {
    int added = 0;
    const double now = base::Clock::now();
    for (const auto& r : block.records) {
        auto layer = r.layer.lock();
        if (!layer) continue;
        const auto to = valueForKeyPath(*layer, r.keyPath);
        if (!to || *to == r.from) continue;
        auto a = BlockAnimation::make(r.keyPath);
        a->fromValue = r.from;
        a->toValue = *to;
        a->duration = block.duration;
        if (block.delay > 0) {
            a->beginTime = now + block.delay;
            a->fillMode = FillMode::Backwards;   // shows the old value until it starts
        }
        a->timingFunction = block.timing;
        if (has(block.options, AnimationOptions::Repeat)) a->repeatCount = std::numeric_limits<double>::infinity();
        a->autoreverses = has(block.options, AnimationOptions::Autoreverse);
        a->allowsUserInteraction = has(block.options, AnimationOptions::AllowUserInteraction);
        a->completion = [group](bool finished) { group->stopped(finished); };
        ++group->pending;
        ++added;
        startAnimation(*layer, a, r.keyPath);
    }
    return added;
}

void run(double duration, double delay, std::optional<Spring> spring, AnimationOptions options,
         const std::function<void()>& animations, AnimationCompletion completion) {
    if (!animationsActive()) {
        if (animations) animations();
        completeSoon(std::move(completion));
        return;
    }
    Block block;
    block.duration = duration;
    block.delay = delay > 0 ? delay : 0;
    block.options = options;
    if (spring)
        block.timing = TimingFunction::spring(SpringCurve::make(duration, spring->dampingRatio, spring->initialVelocity));
    else
        block.timing = curveFor(options);
    if (!tBlocks.empty()) {
        const Block& outer = tBlocks.back();
        if (!has(options, AnimationOptions::OverrideInheritedDuration)) {
            block.duration = outer.duration;
            block.delay = outer.delay;
        }
        if (!has(options, AnimationOptions::OverrideInheritedCurve)) block.timing = outer.timing;
    }
    if (!(block.duration > 0)) {
        // Nothing animates: the changes apply at once, also inside an enclosing block.
        performWithoutAnimation(animations);
        completeSoon(std::move(completion));
        return;
    }
    // A spring's shape is tied to its duration: one that runs for another duration is solved again.
    if (const auto curve = block.timing.springCurve(); curve && curve->duration != block.duration)
        block.timing = TimingFunction::spring(SpringCurve::make(block.duration, curve->dampingRatio, curve->initialVelocity));
    tBlocks.push_back(std::move(block));
    if (animations) animations();
    Block done = std::move(tBlocks.back());
    tBlocks.pop_back();

    auto group = std::make_shared<CompletionGroup>();
    group->completion = std::move(completion);
    // Holds the count above zero while the animations are added, so that a replaced animation of
    // the same block cannot finish the group early.
    group->pending = 1;
    if (commit(done, group) == 0) {
        group->pending = 0;
        completeSoon(std::move(group->completion));
        return;
    }
    group->stopped(true);
}

}  // namespace

void animate(double duration, const std::function<void()>& animations, AnimationCompletion completion) {
    run(duration, 0, std::nullopt, AnimationOptions::None, animations, std::move(completion));
}

void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
             AnimationCompletion completion) {
    run(duration, delay, std::nullopt, options, animations, std::move(completion));
}

void animate(double duration, double delay, Spring spring, AnimationOptions options,
             const std::function<void()>& animations, AnimationCompletion completion) {
    run(duration, delay, spring, options, animations, std::move(completion));
}

void performWithoutAnimation(const std::function<void()>& actions) {
    Block block;
    block.animating = false;
    tBlocks.push_back(std::move(block));
    if (actions) actions();
    tBlocks.pop_back();
}

bool areAnimationsEnabled() { return tEnabled; }
void setAnimationsEnabled(bool enabled) { tEnabled = enabled; }

bool isInsideAnimationBlock() { return !tBlocks.empty() && animationsActive(); }

void willChangeAnimatableValue(Layer& layer, std::string_view keyPath) {
    if (tBlocks.empty() || !animationsActive()) return;
    Block& block = tBlocks.back();
    for (const auto& r : block.records)
        if (r.keyPath == keyPath && r.layer.lock().get() == &layer) return;
    auto from = presentationValue(layer, keyPath);
    if (!from) return;
    block.records.push_back({layer.weak_from_this(), std::string(keyPath), std::move(*from)});
}

bool animationBlocksInteraction(const Layer& layer) {
    for (const auto& key : layer.animationKeys()) {
        const auto a = std::dynamic_pointer_cast<BlockAnimation>(layer.animation(key));
        if (a && !a->allowsUserInteraction && !a->isStopped()) return true;
    }
    return false;
}

}  // namespace ui
