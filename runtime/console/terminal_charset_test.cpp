#include "runtime/console/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/utf8.h"
#include "runtime/console/cp850.h"
#include "testing/latin1_charset.h"

namespace kelda::runtime {
namespace {

using testing::Latin1Charset;

bool IsPrintable(char byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  return (value >= 0x20 && value < 0x7F) || value >= 0xA0;
}

// Every cell shows as one printable byte: one column, never a control code.
void ExpectOnePrintableByteACell(const TerminalCharset& charset) {
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    const std::string_view shown = charset.Shown(static_cast<std::uint8_t>(cell));
    ASSERT_EQ(shown.size(), 1u) << "cell " << cell;
    EXPECT_TRUE(IsPrintable(shown[0])) << "cell " << cell << " shows as " << int{shown[0]};
  }
}

TEST(TerminalCharsetUtf8, ShowsTheGlyphOfEveryCellAndTypesNothingByItself) {
  const TerminalCharset charset = TerminalCharset::Utf8();
  EXPECT_TRUE(charset.utf8());
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    std::string glyph;
    utf8::Append(Cp850Glyph(static_cast<std::uint8_t>(cell)), glyph);
    EXPECT_EQ(charset.Shown(static_cast<std::uint8_t>(cell)), glyph) << cell;
  }
  EXPECT_FALSE(charset.Typed(0xE4).has_value());
}

// The cells of one frame as each set shows them.
TEST(TerminalCharsetCells, EachSetShowsTheGlyphItHasAndStandsInForTheRest) {
  struct Case {
    std::uint8_t cell;
    std::string_view utf8;
    std::string_view latin1;
    std::string_view ascii;
  };
  const Case cases[] = {
      {'A', "A", "A", "A"},
      {0x84, "\xc3\xa4", "\xe4", "a"},   // ä
      {0x8E, "\xc3\x84", "\xc4", "A"},   // Ä
      {0x81, "\xc3\xbc", "\xfc", "u"},   // ü
      {0xE1, "\xc3\x9f", "\xdf", "s"},   // ß
      {0x9A, "\xc3\x9c", "\xdc", "U"},   // Ü: 0x9A never goes out raw
      {0xD5, "\xc4\xb1", "i", "i"},      // dotless i
      {0xAB, "\xc2\xbd", "\xbd", "?"},   // one half
      {0xFF, "\xc2\xa0", "\xa0", " "},   // no-break space
      {0xDB, "\xe2\x96\x88", "#", "#"},  // full block
      {0xDA, "\xe2\x94\x8c", "+", "+"},  // box corner
      {0xC4, "\xe2\x94\x80", "-", "-"},  // box line
      {0x01, "\xe2\x98\xba", "?", "?"},  // smiley: a control code never acts
      {0x14, "\xc2\xb6", "\xb6", "?"},   // pilcrow, the glyph of 20
      {0x1B, "\xe2\x86\x90", "<", "<"},  // left arrow, never an escape
      {0x07, "\xe2\x80\xa2", "*", "*"},  // bullet, never a bell
      {0x7F, "\xe2\x8c\x82", "?", "?"},  // house
      {0x00, " ", " ", " "},
  };
  const TerminalCharset utf8 = TerminalCharset::Utf8();
  const TerminalCharset latin1 = Latin1Charset();
  const TerminalCharset ascii = TerminalCharset::Ascii();
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.Shown(c.cell), c.utf8) << int{c.cell};
    EXPECT_EQ(latin1.Shown(c.cell), c.latin1) << int{c.cell};
    EXPECT_EQ(ascii.Shown(c.cell), c.ascii) << int{c.cell};
  }
  ExpectOnePrintableByteACell(latin1);
  ExpectOnePrintableByteACell(ascii);
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    EXPECT_LT(static_cast<std::uint8_t>(ascii.Shown(static_cast<std::uint8_t>(cell))[0]), 0x80);
  }
}

TEST(TerminalCharsetTyped, EveryLatin1CharacterIsTypedAsItsCodePage850ByteAndShownBack) {
  const TerminalCharset latin1 = Latin1Charset();
  EXPECT_FALSE(latin1.utf8());
  EXPECT_EQ(latin1.Typed(0xE4), 0x84);  // ä
  EXPECT_EQ(latin1.Typed(0xDF), 0xE1);  // ß
  EXPECT_EQ(latin1.Typed(0xFF), 0x98);  // ÿ
  EXPECT_EQ(latin1.Typed(0xA0), 0xFF);  // no-break space
  EXPECT_EQ(latin1.Typed(0xB6), 0xF4);  // pilcrow: the character, not the control code 20
  // Code page 850 holds every character of ISO-8859-1.
  for (unsigned byte = 0xA0; byte < 0x100; ++byte) {
    const auto typed = latin1.Typed(static_cast<std::uint8_t>(byte));
    ASSERT_TRUE(typed.has_value()) << byte;
    EXPECT_EQ(latin1.Shown(*typed), std::string(1, static_cast<char>(byte))) << byte;
  }
  // The C1 codes are no characters.
  for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
    EXPECT_FALSE(latin1.Typed(static_cast<std::uint8_t>(byte)).has_value()) << byte;
  }
  EXPECT_FALSE(latin1.Typed('a').has_value());  // ASCII is the key decoder's own
}

TEST(TerminalCharsetTyped, AsciiTypesNothingFrom0x80Up) {
  const TerminalCharset ascii = TerminalCharset::Ascii();
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_FALSE(ascii.Typed(static_cast<std::uint8_t>(byte)).has_value()) << byte;
  }
}

// What a set says is taken only where it is one printable byte of its own:
// a C1 or C0 code, a stand-in "?", several bytes or nothing give way to the
// plain form, and "?" when there is none.
TEST(TerminalCharsetRules, WhatASetSaysIsTakenOnlyAsOnePrintableByte) {
  struct Case {
    std::string in_set;  // what the set gives for every glyph
    std::uint8_t cell;
    std::string_view shown;
  };
  const Case cases[] = {
      {"\xe9", 0x84, "\xe9"},                      // taken as it is
      {"\x9a", 0x84, "a"},                         // a C1 code
      {"\x84", 0x01, "?"},                         // a C1 code for a glyph without a plain form
      {"\x1b", 0x84, "a"},                         // a C0 code
      {"\x7f", 0x84, "a"},     {"?", 0x84, "a"},   // the set's stand-in
      {"?", 0xAB, "?"},        {"ae", 0x84, "a"},  // a longer transliteration
      {"\xa4\xa4", 0xAB, "?"},                     // a character of two bytes
      {"", 0xE1, "s"},                             // nothing
      {"\xe9", 'x', "x"},                          // printable ASCII is never asked
  };
  for (const Case& c : cases) {
    const TerminalCharset charset = TerminalCharset::OneBytePerCharacter(
        [&c](char32_t) { return c.in_set; }, [](std::uint8_t) { return std::nullopt; });
    EXPECT_EQ(charset.Shown(c.cell), c.shown) << int{c.cell};
    ExpectOnePrintableByteACell(charset);
  }
}

TEST(TerminalCharsetRules, ATypedByteWhoseCharacterCodePage850LacksIsNone) {
  const TerminalCharset charset =
      TerminalCharset::OneBytePerCharacter([](char32_t) { return std::string(); },
                                           [](std::uint8_t byte) -> std::optional<char32_t> {
                                             switch (byte) {
                                               case 0x80:
                                                 return U'€';  // not in code page 850
                                               case 0x81:
                                                 return U'\n';  // a control code
                                               case 0x82:
                                                 return U'\x85';  // a C1 code
                                               case 0x83:
                                                 return U'░';
                                               default:
                                                 return std::nullopt;
                                             }
                                           });
  EXPECT_FALSE(charset.Typed(0x80).has_value());
  EXPECT_FALSE(charset.Typed(0x81).has_value());
  EXPECT_FALSE(charset.Typed(0x82).has_value());
  EXPECT_EQ(charset.Typed(0x83), 0xB0);
  EXPECT_FALSE(charset.Typed(0x84).has_value());
}

}  // namespace
}  // namespace kelda::runtime
