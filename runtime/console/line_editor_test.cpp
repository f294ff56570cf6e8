/*
 * Runs key scripts through a LineEditor and compares the line, cursor, insert mode and effects
 * that result. Most tests are tables: KeysOf turns a script into keys, Type applies them, and
 * Picture writes the state as one string, so a row is just input and expected text. The FullLine
 * tests start from a line of a given length instead and probe the limit of 255 from both sides,
 * for single characters, tabs and groups.
 */
#include "runtime/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/key_names.h"

namespace kelda::runtime {
namespace {

using testing::KeysOf;

// The editor as a person would describe it: the line with "|" where the
// cursor stands, and " ins" while insert mode is on.
std::string Picture(const LineEditor& editor) {
  std::string picture = editor.line();
  // A position beyond the end of the line makes insert throw, so a broken position fails the test
  // instead of giving a wrong picture.
  picture.insert(editor.position(), "|");
  if (editor.insert_mode()) picture += " ins";
  return picture;
}

// Applies the keys of `script` and returns the effects of the last one.
EditEffects Type(LineEditor& editor, std::string_view script) {
  // An empty script returns these defaults, with no effect set. A beep before the last key is not
  // reported.
  EditEffects last;
  for (const Key key : KeysOf(script)) last = editor.Apply(key);
  return last;
}

std::string PictureAfter(std::string_view script) {
  LineEditor editor;
  Type(editor, script);
  return Picture(editor);
}

struct EditCase {
  std::string keys;
  std::string picture;
};

void ExpectPictures(const std::vector<EditCase>& cases) {
  // EXPECT rather than ASSERT, so that one failing row does not hide the rows after it; the
  // message names the script.
  for (const auto& [keys, picture] : cases) EXPECT_EQ(PictureAfter(keys), picture) << keys;
}

// In "abc{Left}{Left}x" the cursor goes from 3 to 1 and x replaces b. After {Home}, xyzw
// overwrites three characters and appends the fourth.
TEST(LineEditor, TypingInOverwriteAndInsertMode) {
  ExpectPictures({
      {"", "|"},
      {"abc", "abc|"},
      {"abc{Left}{Left}x", "ax|c"},
      {"abc{Home}xyzw", "xyzw|"},
      {"abc{Left}{Left}{Ins}xy", "axy|bc ins"},
      {"abc{Ins}{Ins}{Home}x", "x|bc"},
      {"\x01\x84", "\x01\x84|"},
  });
}

// Backspace at the start takes the character to its right, but does nothing on an empty line. The
// last row shows that Esc also ends insert mode, since the picture has no " ins".
TEST(LineEditor, Deleting) {
  ExpectPictures({
      {"abc{Backspace}", "ab|"},
      {"abc{Left}{Backspace}", "a|c"},
      {"abc{Home}{Backspace}", "|bc"},
      {"{Backspace}", "|"},
      {"abc{Left}{Left}{Del}", "a|c"},
      {"abc{Del}", "abc|"},
      {"abc{Home}{Del}{Del}{Del}{Del}", "|"},
      {"abcdef{Left}{Left}{Left}{Ctrl+End}", "abc|"},
      {"abc{Ctrl+End}", "abc|"},
      {"abc{Left}{Esc}", "|"},
      {"abc{Left}{Ins}{Esc}x", "x|"},
  });
}

// Right at the end types a space, so two presses after "ab" leave two blanks before the x. In the
// last row End has already switched insert mode off.
TEST(LineEditor, Moving) {
  ExpectPictures({
      {"{Left}", "|"},
      {"ab{Left}{Left}{Left}", "|ab"},
      {"ab{Home}{Right}", "a|b"},
      {"ab{Home}{End}", "ab|"},
      {"ab{Right}", "ab |"},
      {"ab{Right}{Right}x", "ab  x|"},
      {"ab{Left}{Ins}{End}{Right}", "ab |"},
  });
}

// In "Area.7]Layer=3" the first Ctrl+Right passes "Area" and the dot to stop at 5, on the 7; the
// second passes "7]" and stops at 7, on the L.
TEST(LineEditor, WordMoves) {
  ExpectPictures({
      // Ctrl+Left: the start of the word the cursor stands in, else of the one before.
      {"abc def{Ctrl+Left}", "abc |def"},
      {"abc def{Left}{Ctrl+Left}", "abc |def"},
      {"abc def{Left}{Left}{Left}{Ctrl+Left}", "|abc def"},
      {"abc def{Left}{Left}{Left}{Left}{Ctrl+Left}", "|abc def"},
      {"abc  ,.def{Left}{Left}{Left}{Left}{Ctrl+Left}", "|abc  ,.def"},
      {"x1_y2{Ctrl+Left}", "x1_|y2"},
      {"  ab{Home}{Right}{Ctrl+Left}", "|  ab"},
      {"a\x84"
       "b{Ctrl+Left}",
       "a\x84|b"},
      // Ctrl+Right: the start of the next word, the end of the line if none.
      {"abc def{Home}{Ctrl+Right}", "abc |def"},
      {"abc def{Home}{Right}{Ctrl+Right}", "abc |def"},
      {"abc def{Home}{Ctrl+Right}{Ctrl+Right}", "abc def|"},
      {"abc, {Home}{Ctrl+Right}", "abc, |"},
      {"  ab{Home}{Ctrl+Right}", "  |ab"},
      {"Area.7]Layer=3{Home}{Ctrl+Right}{Ctrl+Right}", "Area.7]|Layer=3"},
  });
}

// Tab types its spaces in the current mode: from position 1 it overwrites the seven characters b
// to h, while in insert mode it pushes "bcd" along to column 8.
TEST(LineEditor, TabEntersSpacesToTheNextMultipleOfEight) {
  ExpectPictures({
      {"{Tab}", "        |"},
      {"abc{Tab}x", "abc     x|"},
      {"abcdefg{Tab}", "abcdefg |"},
      {"abcdefgh{Tab}", "abcdefgh        |"},
      {"abcdefghij{Home}{Right}{Tab}", "a       |ij"},
      {"abcd{Home}{Right}{Ins}{Tab}", "a       |bcd ins"},
  });
}

// The cursor starts in the middle of "abcd", so the moving and deleting keys have something to act
// on.
TEST(LineEditor, KeysThatSwitchInsertModeOff) {
  struct ModeCase {
    std::string key;
    bool insert_after;
  };
  const std::vector<ModeCase> cases = {
      {"{Enter}", false},    {"{Left}", false},      {"{Right}", false},      {"{Home}", false},
      {"{End}", false},      {"{Ctrl+Left}", false}, {"{Ctrl+Right}", false}, {"{Ctrl+End}", false},
      {"{Esc}", false},      {"{Ctrl+J}", false},    {"{Ctrl+C}", false},     {"x", true},
      {"{Backspace}", true}, {"{Del}", true},        {"{Tab}", true},         {"{Ctrl+T}", true},
  };
  for (const auto& [key, insert_after] : cases) {
    LineEditor editor;
    Type(editor, "abcd{Left}{Left}{Ins}");
    // Without this check the rows that expect false would pass even if {Ins} did nothing.
    ASSERT_TRUE(editor.insert_mode());
    Type(editor, key);
    EXPECT_EQ(editor.insert_mode(), insert_after) << key;
  }
}

// The effects are compared as a whole, so a flag set in addition to the expected one fails too.
// With the cursor between a and b, {Del} has a character to take.
TEST(LineEditor, WhatEachKeyAsksOfTheConsole) {
  struct EffectCase {
    std::string key;
    EditEffects effects;
  };
  const std::vector<EffectCase> cases = {
      {"x", {}},
      {"{Enter}", {.accepted = true}},
      {"{Ctrl+C}", {.interrupted = true}},
      {"{Ctrl+T}", {.toggle_key_labels = true}},
      {"{Esc}", {}},
      {"{Refused}", {.beep = true}},
      {"{F}", {}},
      {"{Ctrl+J}", {}},
      {"{Del}", {}},
  };
  for (const auto& [key, effects] : cases) {
    LineEditor editor;
    Type(editor, "ab{Left}");
    EXPECT_EQ(Type(editor, key), effects) << key;
  }
}

TEST(LineEditor, EnterAndInterruptLeaveTheLineAsTyped) {
  // The loop variable is a std::string so that the literal below can be joined to it with +.
  for (const std::string key : {"{Enter}", "{Ctrl+C}"}) {
    LineEditor editor;
    Type(editor, "ja{Left}" + key);
    EXPECT_EQ(Picture(editor), "j|a") << key;
  }
}

// A line of `length` characters with the cursor at its end.
class FullLine : public ::testing::Test {
 protected:
  void Fill(std::size_t length) {
    // Type returns the effects of the last key only, so the length is checked as well. A failed
    // ASSERT leaves Fill but not the test that called it.
    ASSERT_FALSE(Type(editor_, std::string(length, 'a')).beep);
    ASSERT_EQ(editor_.line().size(), length);
  }
  LineEditor editor_;
};

TEST_F(FullLine, TheTwoHundredFiftySixthCharacterIsRefused) {
  Fill(255);
  EXPECT_TRUE(Type(editor_, "b").beep);
  EXPECT_EQ(editor_.line(), std::string(255, 'a'));
  EXPECT_EQ(editor_.position(), 255u);
}

// Overwriting at position 0 keeps the length at 255, so a full line can still be changed in place.
TEST_F(FullLine, OverwritingInsideAFullLineIsAllowed) {
  Fill(255);
  EXPECT_FALSE(Type(editor_, "{Home}bc").beep);
  EXPECT_EQ(editor_.line(), "bc" + std::string(253, 'a'));
}

// The same place in insert mode would need 256 characters; both the line and the position must
// stay as they were.
TEST_F(FullLine, InsertingIntoAFullLineIsRefused) {
  Fill(255);
  EXPECT_TRUE(Type(editor_, "{Home}{Ins}b").beep);
  EXPECT_EQ(editor_.line(), std::string(255, 'a'));
  EXPECT_EQ(editor_.position(), 0u);
}

// Right would type a space here, which is why it can be refused at all.
TEST_F(FullLine, RightAtTheEndOfAFullLineIsRefused) {
  Fill(255);
  EXPECT_TRUE(Type(editor_, "{Right}").beep);
  EXPECT_EQ(editor_.line().size(), 255u);
}

TEST_F(FullLine, TabStopsAtTheLimitWithOneBeep) {
  struct TabCase {
    std::size_t length;
    bool beep;
    std::size_t length_after;
  };
  // From 240 a tab needs eight spaces and ends at 248. From 248 it needs eight again but only
  // seven fit: they stay, and the tab beeps once. At 255 not even one fits.
  for (const auto& [length, beep, length_after] : std::vector<TabCase>{{240, false, 248},
                                                                       {247, false, 248},
                                                                       {248, true, 255},
                                                                       {250, true, 255},
                                                                       {255, true, 255}}) {
    LineEditor editor;
    Type(editor, std::string(length, 'a'));
    EXPECT_EQ(Type(editor, "{Tab}").beep, beep) << length;
    EXPECT_EQ(editor.line(), std::string(length, 'a') + std::string(length_after - length, ' '))
        << length;
  }
}

// The group has 16 characters: 239 + 16 is just 255, while 240 + 16 is one too many and leaves
// line and position untouched.
TEST_F(FullLine, AGroupIsTakenWholeOrNotAtAll) {
  Fill(239);
  EXPECT_FALSE(editor_.TypeGroup("0123456789abcdef").beep);
  EXPECT_EQ(editor_.line().size(), 255u);

  LineEditor one_more;
  Type(one_more, std::string(240, 'a'));
  EXPECT_TRUE(one_more.TypeGroup("0123456789abcdef").beep);
  EXPECT_EQ(one_more.line(), std::string(240, 'a'));
  EXPECT_EQ(one_more.position(), 240u);
}

// From the start the group ends at 16, well inside the line, so the length stays 255.
TEST_F(FullLine, AGroupOverwritingInsideAFullLineFits) {
  Fill(255);
  Type(editor_, "{Home}");
  EXPECT_FALSE(editor_.TypeGroup("0123456789abcdef").beep);
  EXPECT_EQ(editor_.line(), "0123456789abcdef" + std::string(239, 'a'));
  EXPECT_EQ(editor_.position(), 16u);
}

// Six characters would make 256, five make 255. The refused group leaves the cursor at the start
// and insert mode on, so the second one goes in at the front.
TEST_F(FullLine, AGroupInsertedIntoAlmostFullLineIsRefused) {
  Fill(250);
  Type(editor_, "{Home}{Ins}");
  EXPECT_TRUE(editor_.TypeGroup("xyzuvw").beep);
  EXPECT_EQ(editor_.line(), std::string(250, 'a'));
  EXPECT_FALSE(editor_.TypeGroup("xyzuv").beep);
  EXPECT_EQ(editor_.line(), "xyzuv" + std::string(250, 'a'));
  EXPECT_TRUE(editor_.insert_mode());
}

}  // namespace
}  // namespace kelda::runtime
