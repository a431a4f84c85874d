#include "platform/base/flags.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

enum class Bits : std::uint8_t { None = 0, A = 1, B = 2, C = 0x80 };
VL_FLAGS(Bits)

TEST(Flags, SetOperationsKeepTheUnderlyingNumbering) {
    static_assert((Bits::A | Bits::C) == Bits(0x81));
    static_assert(has(Bits::A | Bits::B, Bits::B));
    static_assert(!has(Bits::A, Bits::B | Bits::C));
    static_assert(!any(Bits::None) && any(Bits::C));
    // Complement stays within the underlying type's width.
    EXPECT_EQ(base::flagBits(~Bits::C), 0x7F);
    EXPECT_EQ((Bits::A | Bits::B) ^ Bits::A, Bits::B);

    Bits set = Bits::None;
    set |= Bits::A;
    set |= Bits::C;
    EXPECT_EQ(base::flagBits(set), 0x81);
    set &= ~Bits::A;
    EXPECT_EQ(set, Bits::C);
    set ^= Bits::C;
    EXPECT_FALSE(any(set));
}

}  // namespace
