// Code page 850: the glyph of every byte as a Unicode code point, and the way
// back from a typed Unicode character to its byte.
#pragma once

#include <cstdint>
#include <optional>

namespace kelda::runtime {

// The glyph shown for `byte`, including the control-code glyphs of code page
// 850 for 1 to 31 and 127 (a face for 1, a house for 127). Byte 0 shows as a
// blank.
char32_t Cp850Glyph(std::uint8_t byte) noexcept;

// The byte whose glyph is `code_point`, if code page 850 has one. The
// printable ASCII characters map to themselves; control characters have none.
std::optional<std::uint8_t> Cp850ByteFor(char32_t code_point) noexcept;

}  // namespace kelda::runtime
