/*
 * Builds a character set from two functions that keep the number unchanged, with an empty string
 * as the answer for a code point of 0x100 or more.
 */
#include "testing/latin1_charset.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelda::testing {

runtime::TerminalCharset Latin1Charset() {
  return runtime::TerminalCharset::OneBytePerCharacter(
      [](char32_t code_point) {
        return code_point < 0x100 ? std::string(1, static_cast<char>(code_point)) : std::string();
      },
      [](std::uint8_t byte) { return std::optional<char32_t>(byte); });
}

}  // namespace kelda::testing
