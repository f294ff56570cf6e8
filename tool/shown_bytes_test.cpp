#include "tool/shown_bytes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelda::tool {
namespace {

struct ShownCase {
  const char* name;
  std::string_view bytes;
  TextEncoding encoding;
  std::string_view shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
  *out << c.name;
}

class ShownBytesTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownBytesTest, EscapesWhatATerminalWouldObey) {
  EXPECT_EQ(ShownBytes(GetParam().bytes, GetParam().encoding), GetParam().shown);
}

constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kCp850 = TextEncoding::kCp850;

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownBytesTest,
    ::testing::Values(
        ShownCase{"Utf8Plain", "SCENERY.NEW", kUtf8, "SCENERY.NEW"},
        ShownCase{"Utf8Empty", "", kUtf8, ""},
        ShownCase{"Utf8C0", "a\x01\tb\nc\x1b[2J\x1f", kUtf8, "a\\x01\\x09b\\x0Ac\\x1B[2J\\x1F"},
        ShownCase{"Utf8Nul", std::string_view("a\0b", 3), kUtf8, "a\\x00b"},
        ShownCase{"Utf8Del", "\x7f", kUtf8, "\\x7F"},
        ShownCase{"Utf8SpaceAndTildeStay", " ~", kUtf8, " ~"},
        // C1 as two bytes, its first and last, and the characters around it.
        ShownCase{"Utf8C1", "x\xc2\x9b" "2J", kUtf8, "x\\xC2\\x9B2J"},
        ShownCase{"Utf8C1Ends", "\xc2\x80\xc2\x9f", kUtf8, "\\xC2\\x80\\xC2\\x9F"},
        ShownCase{"Utf8NoBreakSpaceStays", "\xc2\xa0", kUtf8, "\xc2\xa0"},
        ShownCase{"Utf8LettersStay", "M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x98\x80", kUtf8,
                  "M\xc3\xbcnchen \xe2\x82\xac \xf0\x9f\x98\x80"},
        // What is no UTF-8: a lone C1 byte, a Latin-1 letter, a cut
        // character, an overlong form, a surrogate, a byte past U+10FFFF.
        ShownCase{"Utf8LoneC1Byte", "\x9b" "31m", kUtf8, "\\x9B31m"},
        ShownCase{"Utf8Latin1Letter", "M\xfcnchen", kUtf8, "M\\xFCnchen"},
        ShownCase{"Utf8CutCharacter", "a\xc3", kUtf8, "a\\xC3"},
        ShownCase{"Utf8CutBeforeAscii", "\xe2\x82x", kUtf8, "\\xE2\\x82x"},
        ShownCase{"Utf8Overlong", "\xc1\x9b", kUtf8, "\\xC1\\x9B"},
        ShownCase{"Utf8Surrogate", "\xed\xa0\x80", kUtf8, "\\xED\\xA0\\x80"},
        ShownCase{"Utf8PastLast", "\xf4\x90\x80\x80", kUtf8, "\\xF4\\x90\\x80\\x80"},
        // Code page 850: ASCII stays; C0 and DEL as in UTF-8; every byte
        // from 0x80 up, the letters 0x80 to 0x9F that are C1 on an 8-bit
        // terminal among them, as its byte.
        ShownCase{"Cp850Plain", "[Area.001] Layer=1", kCp850, "[Area.001] Layer=1"},
        ShownCase{"Cp850C0AndDel", "a\tb\x1b\x7f", kCp850, "a\\x09b\\x1B\\x7F"},
        ShownCase{"Cp850C1Bytes", "\x80\x81\x9b\x9f", kCp850, "\\x80\\x81\\x9B\\x9F"},
        ShownCase{"Cp850Letters", "M\x81nchen \xe1\xa0\xff", kCp850, "M\\x81nchen \\xE1\\xA0\\xFF"},
        // The same bytes in UTF-8 are one character, in code page 850 two.
        ShownCase{"Cp850TwoBytesOfUtf8", "\xc3\xbc", kCp850, "\\xC3\\xBC"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelda::tool
