/*
 * Checks the glyph table in both directions: chosen bytes to their glyphs, and upper glyphs back
 * to their bytes.
 */
#include "runtime/console/cp850.h"

#include <gtest/gtest.h>

namespace kelda::runtime {
namespace {

TEST(Cp850, GlyphsOfTheProgramsUmlautsAndControlCodes) {
  EXPECT_EQ(Cp850Glyph(0x84), U'ä');
  EXPECT_EQ(Cp850Glyph(0x81), U'ü');
  EXPECT_EQ(Cp850Glyph(0x94), U'ö');
  EXPECT_EQ(Cp850Glyph(0xE1), U'ß');
  EXPECT_EQ(Cp850Glyph(0x98), U'ÿ');
  EXPECT_EQ(Cp850Glyph(0x01), U'☺');
  EXPECT_EQ(Cp850Glyph(0x1A), U'→');
  EXPECT_EQ(Cp850Glyph(0x7F), U'⌂');
  EXPECT_EQ(Cp850Glyph(0x00), U' ');
  EXPECT_EQ(Cp850Glyph('A'), U'A');
}

TEST(Cp850, EveryByteFromAnUpperGlyphComesBack) {
  // The counter is wider than a byte, since a std::uint8_t would wrap to 0 after 0xFF and never
  // end the loop.
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(Cp850ByteFor(Cp850Glyph(static_cast<std::uint8_t>(byte))), byte) << byte;
  }
  EXPECT_FALSE(Cp850ByteFor(U'€').has_value());
  EXPECT_FALSE(Cp850ByteFor(U'\n').has_value());
}

}  // namespace
}  // namespace kelda::runtime
