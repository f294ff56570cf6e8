/*
 * Checks LineTerminalBytes with the UTF-8 and ASCII character sets, first on sample texts, then on
 * every byte value except the four control codes that pass unchanged.
 */
#include "runtime/console/line_terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelda::runtime {
namespace {

TEST(LineTerminalBytesTest, LineEndsBackspaceAndBellGoAsTheyAreTextInTheCharacterSet) {
  const TerminalCharset utf8 = TerminalCharset::Utf8();
  EXPECT_EQ(LineTerminalBytes("? j\b \b\r\n\a", utf8), "? j\b \b\r\n\a");
  EXPECT_EQ(LineTerminalBytes("Eintr\x84gen dr\x81"
                              "cken",
                              utf8),
            "Eintr\xc3\xa4gen dr\xc3\xbc"
            "cken");
  // In ASCII each accented letter becomes one plain letter, so the columns stay the same.
  EXPECT_EQ(LineTerminalBytes("Eintr\x84gen \x9a", TerminalCharset::Ascii()), "Eintragen U");
  EXPECT_EQ(LineTerminalBytes("", utf8), "");
}

// Whatever the text holds, the terminal gets no control code but the four
// that the console means: no escape, no C1 code, no DEL.
TEST(LineTerminalBytesTest, NoOtherControlCodeReachesTheTerminal) {
  std::string every_byte;
  for (int byte = 0; byte < 0x100; ++byte) {
    if (byte != '\a' && byte != '\b' && byte != '\n' && byte != '\r') {
      every_byte += static_cast<char>(byte);
    }
  }
  for (const TerminalCharset& charset : {TerminalCharset::Utf8(), TerminalCharset::Ascii()}) {
    const std::string sent = LineTerminalBytes(every_byte, charset);
    for (char c : sent) {
      // As a signed char, bytes from 0x80 up would be negative and count as below 0x20.
      const auto value = static_cast<std::uint8_t>(c);
      EXPECT_FALSE(value < 0x20 || value == 0x7f) << int{value};
      // UTF-8 is exempt because its continuation bytes use these values: \x9a, shown as U with
      // dots, is sent as c3 9c.
      EXPECT_FALSE(!charset.utf8() && value >= 0x80 && value <= 0x9f) << int{value};
    }
  }
}

}  // namespace
}  // namespace kelda::runtime
