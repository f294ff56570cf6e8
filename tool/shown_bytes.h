// Bytes from outside the program (a file name, a command-line argument, a
// line of a library) as a message shows them to a person: on one line, with
// nothing in them that a terminal would obey.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelda::tool {

// What the bytes are.
enum class TextEncoding : std::uint8_t {
  // A name as the system gives it: UTF-8, or bytes that are none.
  kUtf8,
  // A line of a library: code page 850.
  kCp850,
};

// `bytes` with each control written as \xHH (upper-case hexadecimal digits),
// one escape per byte: C0 (0x00 to 0x1F) and DEL (0x7F) in both encodings.
// UTF-8 keeps its characters as they are, except the C1 controls U+0080 to
// U+009F, which a UTF-8 terminal obeys; a byte that is no part of a
// well-formed character is escaped too (a lone surrogate counts as none). A
// line of code page 850 is shown in plain ASCII: each byte from 0x80 up is
// escaped, so that the message stays the same whatever the terminal's
// character set, and no byte reaches an 8-bit terminal as a C1 control.
std::string ShownBytes(std::string_view bytes, TextEncoding encoding);

}  // namespace kelda::tool
