// The stack template's resize handler: the 5-point threshold on either side, the kept centre, and
// the content rule per layout.
#include "editor/lab_stack_resize.h"
#include "editor/lab_setup_rules.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace vl;

TEST(LabStackResize, ResizesOnlyFromFivePoints) {
    const gfx::Rect frame{10, 20, 300, 400};
    struct Case {
        double width, height;
        bool resized;
    };
    const Case cases[] = {{300, 400, false}, {304, 400, false}, {300, 404, false}, {304.9, 395.1, false},
                          {305, 400, true},  {300, 395, true},  {296, 406, true}, {200, 400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto next = stackResizedFrame(frame, {c.width, c.height});
        ASSERT_EQ(next.has_value(), c.resized);
        if (!next) continue;
        EXPECT_DOUBLE_EQ(next->width(), c.width);
        EXPECT_DOUBLE_EQ(next->height(), c.height);
        EXPECT_DOUBLE_EQ(next->midX(), 160);
        EXPECT_DOUBLE_EQ(next->midY(), 220);
    }
    EXPECT_FALSE(stackResizedFrame(frame, {std::numeric_limits<double>::quiet_NaN(), 400}).has_value());
}

// Stack content grown by 4 points keeps the canvas; by 5 it moves about the same centre.
TEST(LabStackResize, FollowsTheContentRule) {
    size_rules::Input in;
    in.minWidth = 390;
    in.maxHeight = 500;
    const gfx::Rect frame{0, 0, 390, 450};
    EXPECT_FALSE(stackResizedFrame(frame, size_rules::stackContent(in, 1, 900, 454, 414).size()));
    const auto grown = stackResizedFrame(frame, size_rules::stackContent(in, 1, 900, 455, 414).size());
    ASSERT_TRUE(grown);
    EXPECT_DOUBLE_EQ(grown->y(), -2.5);
    EXPECT_DOUBLE_EQ(grown->height(), 455);
    // Past Hmax the canvas stops at Hmax.
    EXPECT_DOUBLE_EQ(stackResizedFrame(frame, size_rules::stackContent(in, 1, 900, 800, 414).size())->height(), 500);
}

}  // namespace
