#pragma once
// Process-wide random numbers, safe to draw from any thread. Tests seed them to make a draw
// repeatable.

#include <cstdint>

namespace base {

// A uniformly distributed 32-bit number.
std::uint32_t random32();
// A uniformly distributed number in [0, upperBound), without modulo bias; 0 when upperBound is 0.
std::uint32_t randomUniform(std::uint32_t upperBound);
// Restarts the sequence from `seed`: the same seed gives the same draws.
void seedRandom(std::uint64_t seed);

}  // namespace base
