#include "tool/text_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/cp850.h"

namespace kelda::tool {
namespace {

using namespace std::string_literals;

// The rule of upper-casing as characters: each pair is a letter of code page
// 850 and the letter it becomes. Their bytes are found through the code
// page's glyphs, a route of their own apart from the table of the rule.
constexpr std::array<std::u32string_view, 32> kCasePairs{
    U"üÜ", U"éÉ", U"âÂ", U"äÄ", U"àÀ", U"åÅ", U"çÇ", U"êÊ", U"ëË", U"èÈ", U"ïÏ",
    U"îÎ", U"ìÌ", U"æÆ", U"ôÔ", U"öÖ", U"òÒ", U"ûÛ", U"ùÙ", U"ÿY", U"øØ", U"áÁ",
    U"íÍ", U"óÓ", U"úÚ", U"ñÑ", U"ªA", U"ºO", U"ãÃ", U"õÕ", U"þÞ", U"ýÝ",
};

std::uint8_t ByteOf(char32_t character) {
  const std::optional<std::uint8_t> byte = runtime::Cp850ByteFor(character);
  EXPECT_TRUE(byte.has_value()) << "U+" << std::hex << static_cast<std::uint32_t>(character);
  // A character without a byte has already failed the expectation above; the 0 only lets the test
  // run on and report the other pairs too.
  return byte.value_or(0);
}

// What each byte becomes: a to z their capitals, the pairs their partners,
// every other byte itself.
std::array<std::uint8_t, 256> ExpectedUpperCase() {
  std::array<std::uint8_t, 256> expected{};
  for (int byte = 0; byte < 256; ++byte) {
    expected[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    expected[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 'A');
  }
  for (const std::u32string_view pair : kCasePairs) {
    const std::uint8_t from = ByteOf(pair[0]);
    EXPECT_GE(from, 0x80) << "every pair starts above ASCII";
    // Holds only while the entry is still the identity set above, so a letter listed in two pairs
    // fails here instead of silently overwriting the first.
    EXPECT_EQ(expected[from], from) << "every byte changes by one pair only";
    expected[from] = ByteOf(pair[1]);
  }
  return expected;
}

TEST(Cp850UpperCaseTest, ChangesTheLettersAToZAndTheCodePagePairsOnly) {
  const std::array<std::uint8_t, 256> expected = ExpectedUpperCase();
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string upper = Cp850UpperCase(std::string(1, static_cast<char>(byte)));
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(upper[0]), expected[static_cast<std::size_t>(byte)])
        << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp850UpperCaseTest, MapsEveryByteAndKeepsTheLength) {
  // The s suffix keeps the NUL and the x after it; as a plain C string the line would end before
  // them.
  const std::string line = "Title=M\x81nchen [area.3]\r\n\0x"s;
  EXPECT_EQ(Cp850UpperCase(line),
            "TITLE=M\x9A"
            "NCHEN [AREA.3]\r\n\0X"s);
  EXPECT_EQ(Cp850UpperCase(""), "");
}

// The meaning of FindMarkers: the upper-cased line holds the marker's bytes
// next to each other, the area header marker first.
LineMarker SlowFindMarkers(std::string_view line) {
  // Upper-cases the whole line first, with none of the shortcuts or anchor bytes of FindMarkers.
  // The header is sought first, so "Layer=1 [Area.2]" is a header line although its layer marker
  // comes earlier.
  const std::string upper = Cp850UpperCase(line);
  if (upper.find(kAreaHeaderMarker) != std::string::npos) return LineMarker::kAreaHeader;
  if (upper.find(kLayerMarker) != std::string::npos) return LineMarker::kLayer;
  return LineMarker::kNone;
}

// Near misses stand beside real markers: 0xA6 becomes A, so "[\xA6rea.1]" is a header, while 0x83
// becomes 0xB6 and "[\x83rea.1]" is nothing. Some literals are split because a hex escape would
// swallow a following a or e as another digit.
const std::vector<std::string> kMarkerLines{
    "",
    "[Area.017]",
    "[area.3]",
    "  [aReA.5] ; comment",
    "Title=My [Area.x]",
    "[\xA6rea.1]",
    "[\xA6r\x82"
    "a.1]",
    "[\x83rea.1]",
    "[Area",
    "[Are",
    "[[[[Area.",
    "[Area.[Area.",
    "Layer=17",
    "layer=99",
    "LAYER=",
    "AYER=",
    "=",
    "[",
    "Title=PLAYER=X",
    "Local=scenery\\layer=x",
    "la\x98"
    "er=",
    "l\x85yer=5",
    "Layer 1",
    "Layer =5",
    "==Layer==",
    "=layer",
    "Layer=1 [Area.2]",
    "[Area.2] Layer=1",
    "[Area.Layer=",
    "Layer=[Area.",
    "[AREA=LAYER.",
    "Active=TRUE",
};

TEST(FindMarkersTest, AgreesWithTheUpperCasedLineAndTheHeaderWins) {
  for (const std::string& line : kMarkerLines) {
    EXPECT_EQ(FindMarkers(line), SlowFindMarkers(line)) << "line \"" << line << "\"";
  }
}

// Every byte value in the place of each byte of each marker, alone, before
// and after the other marker.
TEST(FindMarkersTest, AgreesForEveryByteValueInEveryMarkerPosition) {
  for (const std::string marker : {"[AREA.", "LAYER="}) {
    for (std::size_t position = 0; position < marker.size(); ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string line = marker;
        line[position] = static_cast<char>(byte);
        // The marker is all capitals here, so alone it misses the quick comparison with the usual
        // spelling and is searched byte by byte. The "Layer=" and "[Area." prefixes take the quick
        // paths, and "Layer=" must still find a header behind it.
        for (const std::string& text :
             {line, "x" + line + "]", "Layer=" + line, line + "Layer=", "[Area." + line}) {
          ASSERT_EQ(FindMarkers(text), SlowFindMarkers(text))
              << "marker " << marker << " position " << position << " byte " << byte;
        }
      }
    }
  }
}

TEST(UpperCaseTest, BytesUpperCasingToALetterAreItsSources) {
  EXPECT_EQ(BytesUpperCasingTo('A'), "Aa\xA6");
  EXPECT_EQ(BytesUpperCasingTo('R'), "Rr");
  EXPECT_EQ(BytesUpperCasingTo('['), "[");
  EXPECT_EQ(BytesUpperCasingTo('='), "=");
  EXPECT_EQ(BytesUpperCasingTo('Y'), "Yy\x98");
  // The lower-case a itself becomes A, so no byte is left that maps to it.
  EXPECT_EQ(BytesUpperCasingTo('a'), "");
}

}  // namespace
}  // namespace kelda::tool
