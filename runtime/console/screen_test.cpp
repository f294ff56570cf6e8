/*
 * Drives the screen model with text, cell writes, cursor moves and resizes, and compares the
 * outcome with a picture: each row between bars, then the cursor as @row,column. Most of the cases
 * sit on the edges where a mistake of one would show: the column past the margin, the last row of
 * the text window, the key row below it and the smallest size. The small fixture keeps whole
 * pictures readable, while the key label and resize tests build screens of their own.
 */
#include "runtime/console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/screen_picture.h"

namespace kelda::runtime {
namespace {

using testing::Picture;

// Each byte becomes a cell, control characters included, so rows change here only by wrapping at
// the margin.
void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

void ShowLine(Screen& screen, std::string_view text) {
  Show(screen, text);
  screen.EndLine();
}

// A screen of 6 columns and 4 rows: a text window of three rows above the key row.
class SmallScreenTest : public ::testing::Test {
 protected:
  Screen screen_{ScreenSize{6, 4}};
};

TEST_F(SmallScreenTest, StartsBlankWithTheCursorHomeHiddenAndUnderlined) {
  EXPECT_EQ(Picture(screen_),
            "|      |\n"
            "|      |\n"
            "|      |\n"
            "|      |\n"
            "@1,1");
  EXPECT_FALSE(screen_.cursor_visible());
  EXPECT_EQ(screen_.cursor_shape(), CursorShape::kUnderline);
  EXPECT_FALSE(screen_.key_labels());
}

TEST_F(SmallScreenTest, CharactersUpToTheMarginLeaveTheCursorPastIt) {
  struct Case {
    std::string_view text;
    const char* picture;
  };
  const Case cases[] = {
      {"abcde",  // column W-1 filled: the cursor stands in column W
       "|abcde |\n|      |\n|      |\n|      |\n@1,6"},
      {"abcdef",  // column W filled: past the margin, still on row 1
       "|abcdef|\n|      |\n|      |\n|      |\n@1,7"},
      {"abcdefg",  // one more: it goes to column 1 of the next row
       "|abcdef|\n|g     |\n|      |\n|      |\n@2,2"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh screen, or the text of the case before would shift its cursor.
    Screen screen{ScreenSize{6, 4}};
    Show(screen, c.text);
    EXPECT_EQ(Picture(screen), c.picture) << c.text;
  }
}

TEST_F(SmallScreenTest, PastTheMarginTheVisibleCursorStaysInTheLastColumn) {
  Show(screen_, "abcdef");
  EXPECT_TRUE(screen_.past_margin());
  EXPECT_EQ(screen_.visible_cursor(), (CursorPosition{1, 6}));
}

TEST_F(SmallScreenTest, RowOfExactlyWCharactersThenLineEndLeavesNoEmptyRow) {
  // Six characters leave the cursor in column 7 of row 1. The line end then moves it straight to
  // row 2, with no wrap before it, so "x" stands directly below.
  ShowLine(screen_, "abcdef");
  ShowLine(screen_, "x");
  EXPECT_EQ(Picture(screen_),
            "|abcdef|\n"
            "|x     |\n"
            "|      |\n"
            "|      |\n"
            "@3,1");
}

TEST_F(SmallScreenTest, EmptyLineEndsLeaveEmptyRows) {
  screen_.EndLine();
  ShowLine(screen_, "ab");
  EXPECT_EQ(Picture(screen_),
            "|      |\n"
            "|ab    |\n"
            "|      |\n"
            "|      |\n"
            "@3,1");
}

TEST_F(SmallScreenTest, LineEndOnTheLastWindowRowScrollsAndKeepsTheKeyRow) {
  // In 6 columns only label 1 fits, as label 2 would start at offset 8.
  screen_.SetKeyLabels(true);
  ShowLine(screen_, "one");
  ShowLine(screen_, "two");
  // The cursor is in row 3, the last of the window, so this line end scrolls "one" away and leaves
  // the cursor in row 3.
  ShowLine(screen_, "three");
  EXPECT_EQ(Picture(screen_),
            "|two   |\n"
            "|three |\n"
            "|      |\n"
            "|1     |\n"
            "@3,1");
  EXPECT_EQ(screen_.scroll_count(), 1u);
}

TEST_F(SmallScreenTest, MarginOnTheLastWindowRowScrollsBeforeTheNextCharacter) {
  ShowLine(screen_, "one");
  ShowLine(screen_, "two");
  Show(screen_, "abcdef");
  // Filling the last cell of the window must not scroll yet; the scroll belongs to the next
  // character.
  EXPECT_EQ(screen_.scroll_count(), 0u);
  Show(screen_, "g");
  EXPECT_EQ(Picture(screen_),
            "|two   |\n"
            "|abcdef|\n"
            "|g     |\n"
            "|      |\n"
            "@3,2");
  EXPECT_EQ(screen_.scroll_count(), 1u);
}

TEST_F(SmallScreenTest, LineEndPastTheMarginOnTheLastWindowRowScrollsOnce) {
  ShowLine(screen_, "one");
  ShowLine(screen_, "two");
  // The pending wrap and the line end must not add up: from column 7 of row 3 the window scrolls
  // by one row, not two.
  ShowLine(screen_, "abcdef");
  EXPECT_EQ(Picture(screen_),
            "|two   |\n"
            "|abcdef|\n"
            "|      |\n"
            "|      |\n"
            "@3,1");
}

TEST_F(SmallScreenTest, ClearBlanksWindowAndKeyRowOrDrawsTheLabelsAgain) {
  ShowLine(screen_, "abc");
  // Row 4 is the key row, which text output does not reach, so the cell is written directly to
  // prove that Clear() blanks it with the labels off.
  screen_.PutCell(4, 3, 'x');
  screen_.Clear();
  EXPECT_EQ(Picture(screen_),
            "|      |\n"
            "|      |\n"
            "|      |\n"
            "|      |\n"
            "@1,1");

  screen_.SetKeyLabels(true);
  Show(screen_, "abc");
  screen_.Clear();
  EXPECT_EQ(Picture(screen_),
            "|      |\n"
            "|      |\n"
            "|      |\n"
            "|1     |\n"
            "@1,1");

  screen_.SetKeyLabels(false);
  screen_.Clear();
  EXPECT_EQ(screen_.Row(4), "      ");
  // One for each Clear() above; switching the labels does not count as a clearing.
  EXPECT_EQ(screen_.clear_count(), 3u);
}

TEST(KeyLabelsTest, EightyColumnsShowOneToTenInEightColumnFields) {
  Screen screen{ScreenSize{80, 25}};
  screen.SetKeyLabels(true);
  // Label 10 starts at offset 72 and takes two cells, which leaves six blanks up to column 80.
  EXPECT_EQ(screen.Row(25),
            "1       2       3       4       5       6       7       8       9       10      ");
  screen.SetKeyLabels(false);
  EXPECT_EQ(screen.Row(25), std::string(80, ' '));
}

TEST(KeyLabelsTest, NarrowScreensShowOnlyTheLabelsThatFit) {
  struct Case {
    int columns;
    std::string_view key_row;
  };
  // At 40 columns label 6 would start at offset 40, just outside the row. Label 10 needs 72 + 2 =
  // 74 cells, so 73 columns drop it whole and 74 hold it exactly.
  const Case cases[] = {
      {40, "1       2       3       4       5       "},
      {73, "1       2       3       4       5       6       7       8       9        "},
      {74, "1       2       3       4       5       6       7       8       9       10"},
  };
  for (const Case& c : cases) {
    Screen screen{ScreenSize{c.columns, 25}};
    screen.SetKeyLabels(true);
    EXPECT_EQ(screen.Row(25), c.key_row) << c.columns;
  }
}

TEST(FortyColumnsTest, MarginAndScrollUseTheNarrowWidth) {
  Screen screen{ScreenSize{40, 3}};
  Show(screen, std::string(40, 'a'));
  EXPECT_EQ(screen.cursor(), (CursorPosition{1, 41}));
  Show(screen, "b");
  // The "b" has wrapped to row 2, and these 39 bytes fill columns 2 to 40 behind it. Row 2 is the
  // last of the window, so the "d" scrolls the row of "a" away before it is placed.
  Show(screen, std::string(39, 'c'));
  Show(screen, "d");
  EXPECT_EQ(Picture(screen), "|b" + std::string(39, 'c') + "|\n" +      //
                                 "|d" + std::string(39, ' ') + "|\n" +  //
                                 "|" + std::string(40, ' ') + "|\n@2,2");
}

TEST_F(SmallScreenTest, DrawingCellsLeavesTheCursorWhereItIs) {
  screen_.MoveCursor({2, 3});
  screen_.PutCell(1, 6, 'x');
  screen_.PutCell(3, 1, 'y');
  EXPECT_EQ(Picture(screen_),
            "|     x|\n"
            "|      |\n"
            "|y     |\n"
            "|      |\n"
            "@2,3");
}

TEST_F(SmallScreenTest, MoveCursorStaysInsideTheWindowAndThePhantomColumn) {
  struct Case {
    CursorPosition wanted;
    CursorPosition got;
  };
  const Case cases[] = {
      {{2, 7}, {2, 7}},  // the phantom column is allowed
      {{2, 9}, {2, 7}},
      {{4, 1}, {3, 1}},  // never onto the key row
      {{0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    screen_.MoveCursor(c.wanted);
    EXPECT_EQ(screen_.cursor(), c.got) << c.wanted.row << ',' << c.wanted.column;
  }
}

TEST_F(SmallScreenTest, ScrollWindowKeepsTheCursorAndTheKeyRow) {
  ShowLine(screen_, "one");
  Show(screen_, "two");
  // A mark in the key row shows that the scroll stops above row 4.
  screen_.PutCell(4, 1, 'k');
  screen_.ScrollWindow();
  // The cursor keeps row 2 although "two" has moved up to row 1, so a caller that wants to stay
  // with its text must move the cursor itself.
  EXPECT_EQ(Picture(screen_),
            "|two   |\n"
            "|      |\n"
            "|      |\n"
            "|k     |\n"
            "@2,4");
}

TEST_F(SmallScreenTest, BeepsAreCounted) {
  screen_.Beep();
  screen_.Beep();
  EXPECT_EQ(screen_.beep_count(), 2u);
}

TEST(ResizeTest, NarrowerAndShorterKeepsTheCursorRowVisible) {
  Screen screen{ScreenSize{6, 5}};
  screen.SetKeyLabels(true);
  ShowLine(screen, "one");
  ShowLine(screen, "two");
  ShowLine(screen, "three");
  Show(screen, "four");
  // The cursor is in row 4 and the new window has two rows, so 4 - 2 = 2 rows go at the top.
  // Column 5 is the phantom column of the new width, so the cursor is still past the margin and
  // the "x" below has to wrap and scroll.
  EXPECT_EQ(screen.Resize({4, 3}), 2);
  EXPECT_EQ(Picture(screen),
            "|thre|\n"
            "|four|\n"
            "|1   |\n"
            "@2,5");
  // The window had four rows for four lines, so the text itself caused no scroll.
  EXPECT_EQ(screen.scroll_count(), 2u);  // the rows lost at the top
  Show(screen, "x");
  EXPECT_EQ(Picture(screen),
            "|four|\n"
            "|x   |\n"
            "|1   |\n"
            "@2,2");
}

TEST(ResizeTest, WiderAndTallerKeepsTheCellsAndTheCursor) {
  Screen screen{ScreenSize{4, 3}};
  ShowLine(screen, "ab");
  Show(screen, "cd");
  // No row is lost, since the cursor's row 2 fits in the new window of three rows.
  EXPECT_EQ(screen.Resize({6, 4}), 0);
  EXPECT_EQ(Picture(screen),
            "|ab    |\n"
            "|cd    |\n"
            "|      |\n"
            "|      |\n"
            "@2,3");
  // Four more characters fill columns 3 to 6, which shows that the margin has moved from column 4
  // to column 6.
  Show(screen, "efgh");
  EXPECT_EQ(screen.Row(2), "cdefgh");
}

TEST(ResizeTest, TinySizesAreClampedToTheSmallestScreen) {
  Screen screen{ScreenSize{0, 0}};
  EXPECT_EQ(screen.size(), (ScreenSize{1, 2}));
  // With one column and one window row, "a" already leaves the cursor past the margin, so "b"
  // scrolls it away and takes its place.
  Show(screen, "ab");
  EXPECT_EQ(Picture(screen), "|b|\n| |\n@1,2");
}

}  // namespace
}  // namespace kelda::runtime
