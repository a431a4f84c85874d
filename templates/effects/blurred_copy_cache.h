#pragma once
// BlurredCopyCache: the blurred copy of one photo at one radius that the text templates fill their
// letters with. The copy is made on a global queue (the processor's box blur for thumbnails, the
// Gaussian otherwise) and handed over on the main queue. Every request is tagged with its photo,
// its radius and a generation: a result that arrives after the cache was cleared, or after a
// request for another photo or radius, is dropped, so a late blur never replaces a newer one.
//
// Main thread only; the blur itself reads only the picture it was given.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/image.h"

namespace vl {

class BlurredCopyCache {
public:
    using Done = std::function<void(const gfx::ImagePtr& copy)>;

    BlurredCopyCache();

    // The blurred copy itself: the processor's box blur, or the Gaussian of the upright bitmap
    // (sigma `radius` pixels). Any thread; null when it cannot be made.
    static gfx::ImagePtr blurred(const gfx::ImagePtr& image, std::int64_t radius, bool boxBlur);

    // The copy when it was made from `photo` at `radius`; null otherwise.
    gfx::ImagePtr copyFor(const gfx::ImagePtr& photo, std::int64_t radius) const;
    // The copy held now, whatever it was made from (null when none).
    gfx::ImagePtr image() const;
    // A copy of `photo` at `radius`: when it is held, `done` runs at once with it and true is
    // returned. Otherwise the held copy is dropped, a blur starts (unless the same one is already
    // running) and `done` runs on the main queue with its result, unless the cache was cleared or
    // asked for something else meanwhile. A null photo clears the cache and returns false.
    bool load(const gfx::ImagePtr& photo, std::int64_t radius, bool boxBlur, Done done);
    // Drops the copy and makes any running blur's result stale.
    void clear();
    bool pending() const;
    // How many blurs were started since this cache was made (each one counted once).
    std::uint64_t blursStarted() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vl
