#pragma once
// Bit-set enums. An enum class whose enumerators are bits declares its set operations with one line
// after it, in its own namespace:
//
//     enum class RectEdge : unsigned { None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15 };
//     VL_FLAGS(RectEdge)
//
//     RectEdge edges = RectEdge::Top | RectEdge::Left;
//     if (has(edges, RectEdge::Left)) ...      // some bit of the second in the first
//     if (any(edges & RectEdge::Bottom)) ...   // the set is not empty
//
// The operations work on the enum's underlying type, so a set keeps its platform numbering.

#include <type_traits>

namespace base {

template <class E>
constexpr std::underlying_type_t<E> flagBits(E value) {
    static_assert(std::is_enum_v<E>, "flags are enums");
    return static_cast<std::underlying_type_t<E>>(value);
}

}  // namespace base

#define VL_FLAGS(E)                                                                                   \
    constexpr E operator|(E a, E b) { return static_cast<E>(::base::flagBits(a) | ::base::flagBits(b)); } \
    constexpr E operator&(E a, E b) { return static_cast<E>(::base::flagBits(a) & ::base::flagBits(b)); } \
    constexpr E operator^(E a, E b) { return static_cast<E>(::base::flagBits(a) ^ ::base::flagBits(b)); } \
    constexpr E operator~(E a) { return static_cast<E>(~::base::flagBits(a)); }                       \
    constexpr E& operator|=(E& a, E b) { return a = a | b; }                                          \
    constexpr E& operator&=(E& a, E b) { return a = a & b; }                                          \
    constexpr E& operator^=(E& a, E b) { return a = a ^ b; }                                          \
    /* True when the set is not empty. */                                                             \
    constexpr bool any(E a) { return ::base::flagBits(a) != 0; }                                      \
    /* True when `set` holds some bit of `flags`. */                                                  \
    constexpr bool has(E set, E flags) { return (::base::flagBits(set) & ::base::flagBits(flags)) != 0; }
