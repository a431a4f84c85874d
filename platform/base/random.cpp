#include "platform/base/random.h"

#include <mutex>
#include <random>

namespace base {

namespace {

struct Generator {
    std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};
};

Generator& generator() {
    static Generator g;
    return g;
}

}  // namespace

std::uint32_t random32() {
    auto& g = generator();
    std::lock_guard lock(g.mutex);
    return static_cast<std::uint32_t>(g.engine());
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the low values that would make some remainders more likely than others.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-upperBound) % upperBound;
    for (;;) {
        std::uint32_t r = random32();
        if (r >= threshold) return r % upperBound;
    }
}

void seedRandom(std::uint64_t seed) {
    auto& g = generator();
    std::lock_guard lock(g.mutex);
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
    g.engine.seed(seq);
}

}  // namespace base
