#include "tool/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"

namespace kelda::tool {
namespace {

using namespace std::string_literals;

struct CaseRow {
  std::uint8_t from;
  std::uint8_t to;
};

// Every byte of code page 850 that changes, with its upper-case form.
const std::vector<CaseRow>& ChangingBytes() {
  static const std::vector<CaseRow> rows = [] {
    std::vector<CaseRow> all{
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
        {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
        {0x97, 0xEB}, {0x98, 'Y'},  {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
        {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 'A'},  {0xA7, 'O'},  {0xC6, 0xC7}, {0xE4, 0xE5},
        {0xE7, 0xE8}, {0xEC, 0xED},
    };
    for (int letter = 'a'; letter <= 'z'; ++letter) {
      all.push_back({static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(letter - 32)});
    }
    return all;
  }();
  return rows;
}

TEST(UpperCaseByteTest, ChangesExactlyTheTableRowsAndTheLettersAToZ) {
  std::vector<int> expected(256);
  for (int byte = 0; byte < 256; ++byte) expected[static_cast<std::size_t>(byte)] = byte;
  for (const CaseRow row : ChangingBytes()) expected[row.from] = row.to;

  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(UpperCaseByte(static_cast<std::uint8_t>(byte)),
              expected[static_cast<std::size_t>(byte)])
        << "byte 0x" << std::hex << byte;
  }
}

TEST(UpperCaseByteTest, ThreeRowsGiveAPlainLetterAndAccentedLettersKeepTheirAccent) {
  EXPECT_EQ(UpperCaseByte(0x98), 'Y');  // ÿ
  EXPECT_EQ(UpperCaseByte(0xA6), 'A');  // ª
  EXPECT_EQ(UpperCaseByte(0xA7), 'O');  // º
  for (int byte = 0x80; byte < 256; ++byte) {
    if (byte == 0x98 || byte == 0xA6 || byte == 0xA7) continue;
    EXPECT_GE(UpperCaseByte(static_cast<std::uint8_t>(byte)), 0x80)
        << "byte 0x" << std::hex << byte;
  }
  EXPECT_EQ(UpperCaseByte(0xE1), 0xE1);  // ß has no upper-case partner
}

TEST(UpperCaseTest, MapsEveryByteAndKeepsTheLength) {
  const std::string line = "Title=M\x81nchen [area.3]\r\n\0x"s;
  EXPECT_EQ(UpperCase(line),
            "TITLE=M\x9A"
            "NCHEN [AREA.3]\r\n\0X"s);
  EXPECT_EQ(UpperCase(""), "");
}

// Contains(UpperCase(text), sought) is the meaning of UpperCaseContains.
bool SlowUpperCaseContains(std::string_view text, std::string_view sought) {
  return Contains(UpperCase(text), sought);
}

TEST(ContainsTest, FindsTheBytesAtAnyPositionWithoutFoldingCase) {
  EXPECT_TRUE(Contains("[Area.1]", "[Area."));
  EXPECT_TRUE(Contains("x[Area.", "[Area."));
  EXPECT_FALSE(Contains("[area.1]", "[Area."));
  EXPECT_FALSE(Contains("[Are", "[Area."));
  EXPECT_TRUE(Contains("abc", ""));
}

TEST(UpperCaseContainsTest, AgreesWithContainsOfTheUpperCasedText) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[Area.017]", "[AREA."},
      {"[area.3]", "[AREA."},
      {"  [aReA.5] ; comment", "[AREA."},
      {"Title=My [Area.x]", "[AREA."},
      {"[\xA6rea.1]", "[AREA."},
      {"[\xA6r\x82"
       "a.1]",
       "[AREA."},
      {"[Area", "[AREA."},
      {"[[[[Area.", "[AREA."},
      {"[Area.[Area.", "[AREA."},
      {"", "[AREA."},
      {"layer=99", "LAYER="},
      {"Title=PLAYER=X", "LAYER="},
      {"Local=scenery\\layer=x", "LAYER="},
      {"la\x98"
       "er=",
       "LAYER="},
      {"Layer 1", "LAYER="},
      {"Layer==", "LAYER="},
      {"=layer", "LAYER="},
      {"LAYER=", "LAYER="},
      {"yyy", "Y"},
      {"\x98", "Y"},
      {"\xA7", "O"},
      {"abc", "a"},
      {"\x82", "\x82"},
      {"\x82", "\x90"},
      {"\xA6\xA6", "AA"},
      {"anything", ""},
  };
  for (const auto& [text, sought] : cases) {
    EXPECT_EQ(UpperCaseContains(text, sought), SlowUpperCaseContains(text, sought))
        << "text \"" << text << "\" sought \"" << sought << "\"";
  }
}

// Every byte value, in the place of each byte of each marker, at the start,
// inside and at the end of a line.
TEST(UpperCaseContainsTest, AgreesForEveryByteValueInEveryMarkerPosition) {
  for (const std::string marker : {"[AREA.", "LAYER="}) {
    for (std::size_t position = 0; position < marker.size(); ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string line = marker;
        line[position] = static_cast<char>(byte);
        for (const std::string& text : {line, "x=" + line, line + "]", "ab" + line + "cd"}) {
          ASSERT_EQ(UpperCaseContains(text, marker), SlowUpperCaseContains(text, marker))
              << "marker " << marker << " position " << position << " byte " << byte;
        }
      }
    }
  }
}

TEST(UpperCaseContainsTest, AgreesForEveryByteValueSoughtAlone) {
  for (int sought_byte = 0; sought_byte < 256; ++sought_byte) {
    const std::string sought(1, static_cast<char>(sought_byte));
    for (int byte = 0; byte < 256; ++byte) {
      const std::string text = "q" + std::string(1, static_cast<char>(byte));
      ASSERT_EQ(UpperCaseContains(text, sought), SlowUpperCaseContains(text, sought))
          << "sought " << sought_byte << " byte " << byte;
    }
  }
}

// The two UpperCaseContains answers, the area header marker first.
LineMarker SlowFindMarkers(std::string_view line) {
  if (SlowUpperCaseContains(line, "[AREA.")) return LineMarker::kAreaHeader;
  if (SlowUpperCaseContains(line, "LAYER=")) return LineMarker::kLayer;
  return LineMarker::kNone;
}

TEST(FindMarkersTest, AgreesWithBothContainmentTestsAndTheHeaderWins) {
  const std::vector<std::string> lines{
      "",
      "[Area.017]",
      "[area.3]",
      "  [aReA.5] ; comment",
      "[\xA6rea.1]",
      "[Area",
      "[[[[Area.",
      "Layer=17",
      "layer=99",
      "LAYER=",
      "AYER=",
      "=",
      "[",
      "Title=PLAYER=X",
      "la\x98"
      "er=",
      "Layer 1",
      "==Layer==",
      "Layer=1 [Area.2]",
      "[Area.2] Layer=1",
      "[Area.Layer=",
      "Layer=[Area.",
      "[AREA=LAYER.",
      "Active=TRUE",
  };
  for (const std::string& line : lines) {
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
        for (const std::string& text :
             {line, "x" + line + "]", "Layer=" + line, line + "Layer=", "[Area." + line}) {
          ASSERT_EQ(FindMarkers(text), SlowFindMarkers(text))
              << "marker " << marker << " position " << position << " byte " << byte;
        }
      }
    }
  }
}

TEST(CuttingTest, FirstAndLastCharactersTakeAtMostTheLength) {
  EXPECT_EQ(FirstCharacters("ja", 1), "j");
  EXPECT_EQ(FirstCharacters("", 1), "");
  EXPECT_EQ(FirstCharacters("ja", 5), "ja");
  EXPECT_EQ(FirstCharacters("ja", 0), "");
  EXPECT_EQ(LastCharacters("00017", 3), "017");
  EXPECT_EQ(LastCharacters("01", 3), "01");
  EXPECT_EQ(LastCharacters("abc", 0), "");
}

TEST(RemoveLeadingBlanksTest, RemovesSpacesOnlyAndOnlyAtTheStart) {
  EXPECT_EQ(RemoveLeadingBlanks(" 12"), "12");
  EXPECT_EQ(RemoveLeadingBlanks("   a b "), "a b ");
  EXPECT_EQ(RemoveLeadingBlanks("\t1"), "\t1");
  EXPECT_EQ(RemoveLeadingBlanks("   "), "");
  EXPECT_EQ(RemoveLeadingBlanks(""), "");
}

TEST(JoinTest, PutsTheFirstBeforeTheSecond) {
  EXPECT_EQ(Join("[Area.", "001"), "[Area.001");
  EXPECT_EQ(Join("", ""), "");
  EXPECT_EQ(Join("a\0"s, "b"), "a\0b"s);
}

TEST(JoinTest, RaisesFiveOnlyBeyondTheLongestText) {
  const std::string half(16384, 'x');
  EXPECT_EQ(Join(half, std::string(16383, 'y')).size(), 32767u);
  try {
    Join(half, half);
    FAIL() << "a join of 32,768 bytes succeeded";
  } catch (const runtime::RunTimeError& failure) {
    EXPECT_EQ(failure.number(), runtime::error::kIllegalFunctionCall);
  }
}

TEST(EqualTest, NeedsSameLengthAndSameBytes) {
  EXPECT_TRUE(Equal("J", "J"));
  EXPECT_TRUE(Equal("", ""));
  EXPECT_FALSE(Equal("j", "J"));
  EXPECT_FALSE(Equal("J", "J "));
  EXPECT_FALSE(Equal("J\0"s, "J"));
}

TEST(DecimalTextTest, IsABlankThenThePlainDigits) {
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(1), " 1");
  EXPECT_EQ(DecimalText(1000), " 1000");
  EXPECT_EQ(DecimalText(10'000'000), " 10000000");
  EXPECT_EQ(DecimalText(16'777'217), " 16777217");
}

}  // namespace
}  // namespace kelda::tool
