// Texts: strings of 8-bit bytes in code page 850.
#pragma once

#include <cstddef>
#include <string>

namespace kelda::runtime {

using Text = std::string;

// The longest text the text store holds.
inline constexpr std::size_t kMaxTextLength = 32767;

// The longest line that a channel reads; a longer one is error 5.
inline constexpr std::size_t kLongestLine = kMaxTextLength - 1;

}  // namespace kelda::runtime
