/*
 * Keeps the last blurred picture together with the photo and radius it came from. A load is
 * answered from that copy or starts a blur on the global queue, whose result passes through a
 * main-queue block that checks the generation before storing it and calling the hand-over. The
 * blocks hold the shared State only weakly, so the cache may be destroyed while a blur runs.
 */
#include "templates/effects/blurred_copy_cache.h"

#include <utility>

#include "platform/base/dispatch.h"
#include "toolkit/filter_helper.h"
#include "toolkit/public_function.h"

namespace vl {

struct BlurredCopyCache::State {
    gfx::ImagePtr photo;          // what the held copy, or the running blur, is made from
    std::int64_t radius = -1;
    gfx::ImagePtr copy;
    std::uint64_t generation = 0;
    bool pending = false;
    std::uint64_t started = 0;
    Done done;                    // the latest request's hand-over
};

gfx::ImagePtr BlurredCopyCache::blurred(const gfx::ImagePtr& image, std::int64_t radius, bool boxBlur) {
    if (!image) return nullptr;
    if (boxBlur) return PublicFunction::gaussianBlurFilterWithImage(image, double(radius));
    auto upright = image->upright();
    return upright ? FilterHelper::gaussianBlurFilterWithImage(upright, double(radius)) : nullptr;
}

BlurredCopyCache::BlurredCopyCache() : state_(std::make_shared<State>()) {}

gfx::ImagePtr BlurredCopyCache::copyFor(const gfx::ImagePtr& photo, std::int64_t radius) const {
    return photo && state_->copy && state_->photo == photo && state_->radius == radius ? state_->copy : nullptr;
}

gfx::ImagePtr BlurredCopyCache::image() const { return state_->copy; }
bool BlurredCopyCache::pending() const { return state_->pending; }
std::uint64_t BlurredCopyCache::blursStarted() const { return state_->started; }

void BlurredCopyCache::clear() {
    State& s = *state_;
    s.copy = nullptr;
    s.photo = nullptr;
    s.radius = -1;
    s.pending = false;
    s.done = nullptr;
    // The running blur is not stopped; its result fails the generation check on arrival.
    ++s.generation;
}

bool BlurredCopyCache::load(const gfx::ImagePtr& photo, std::int64_t radius, bool boxBlur, Done done) {
    State& s = *state_;
    if (!photo) {
        clear();
        return false;
    }
    if (gfx::ImagePtr held = copyFor(photo, radius)) {
        if (done) done(held);
        return true;
    }
    const bool same = s.pending && s.photo == photo && s.radius == radius;
    // Stored before the early return, so a repeated request replaces the earlier hand-over, which
    // then never runs.
    s.done = std::move(done);
    if (same) return false;   // the running blur answers this request too
    s.copy = nullptr;
    s.photo = photo;
    s.radius = radius;
    s.pending = true;
    ++s.started;
    // Two loads in a row for photos A and B take generations 1 and 2; A's result arrives with 1,
    // finds 2 and is dropped.
    const std::uint64_t generation = ++s.generation;
    std::weak_ptr<State> weak = state_;
    base::DispatchQueue::global().async([weak, photo, radius, boxBlur, generation] {
        gfx::ImagePtr copy = BlurredCopyCache::blurred(photo, radius, boxBlur);
        base::DispatchQueue::main().async([weak, copy, generation] {
            auto state = weak.lock();
            if (!state || state->generation != generation) return;   // cleared or asked again meanwhile
            state->pending = false;
            state->copy = copy;
            if (!copy) state->photo = nullptr;   // nothing held: the next request blurs again
            // Moved out, with pending and copy already settled, so the hand-over may itself call
            // load or clear without its new request being overwritten here.
            Done hand = std::move(state->done);
            state->done = nullptr;
            if (hand) hand(copy);
        });
    });
    return false;
}

}  // namespace vl
