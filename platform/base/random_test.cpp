#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Random, SeededDrawsRepeatAndStayInRange) {
    auto draw = [] {
        std::vector<std::uint32_t> v;
        for (int i = 0; i < 8; ++i) v.push_back(base::random32());
        return v;
    };
    base::seedRandom(42);
    auto first = draw();
    base::seedRandom(42);
    EXPECT_EQ(draw(), first);
    base::seedRandom(43);
    EXPECT_NE(draw(), first);

    // Every one of 28 colours is reachable, and nothing outside.
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t r = base::randomUniform(28);
        ASSERT_LT(r, 28u);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 28u);
    EXPECT_EQ(base::randomUniform(0), 0u);
    EXPECT_EQ(base::randomUniform(1), 0u);
}
