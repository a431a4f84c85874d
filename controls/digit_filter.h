#pragma once
// The digit filter of the number fields: it walks the user-perceived characters of a text and keeps
// those that are one of "0123456789", so a digit with a combining mark or a wide digit is dropped
// whole and never split into bytes.

#include <cstddef>
#include <string>

namespace vl {

// The digits of `text`, the first `maxDigits` of them.
std::string keepDigits(const std::string& text, std::size_t maxDigits);

}  // namespace vl
