#include "runtime/console/typed_line_view.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/screen_picture.h"

namespace kelda::runtime {
namespace {

using testing::Picture;

// The digits 0 to 9 over and over, so that every cell tells which
// character of the line it shows.
std::string Digits(std::size_t count) {
  std::string digits;
  for (std::size_t index = 0; index < count; ++index) {
    digits += static_cast<char>('0' + index % 10);
  }
  return digits;
}

Screen WithPrompt(ScreenSize size) {
  Screen screen(size);
  for (char c : std::string_view("? ")) screen.PutCharacter(static_cast<std::uint8_t>(c));
  return screen;
}

// A screen of 4 columns and 4 rows, a text window of three rows, with a
// prompt "? " on the top row.
class TypedLineViewTest : public ::testing::Test {
 protected:
  Screen screen_ = WithPrompt({4, 4});
  TypedLineView view_{screen_};
};

TEST_F(TypedLineViewTest, LineRunsOverTheRowsAndTheCursorStandsOnItsPosition) {
  view_.Draw("abcdef", 2);
  EXPECT_EQ(Picture(screen_),
            "|? ab|\n"
            "|cdef|\n"
            "|    |\n"
            "|    |\n"
            "@2,1");
  view_.Draw("abcdef", 6);  // behind a character in the last column: past the margin
  EXPECT_EQ(screen_.cursor(), (CursorPosition{2, 5}));
  view_.Draw("ab", 2);  // a shorter line blanks what the longer one left
  EXPECT_EQ(Picture(screen_),
            "|? ab|\n"
            "|    |\n"
            "|    |\n"
            "|    |\n"
            "@1,5");
}

TEST_F(TypedLineViewTest, LineLongerThanTheWindowScrollsItsStartAway) {
  view_.Draw(Digits(15), 15);
  // 2 + 15 cells need five rows of four: the two top rows scrolled off.
  EXPECT_EQ(Picture(screen_),
            "|6789|\n"
            "|0123|\n"
            "|4   |\n"
            "|    |\n"
            "@3,2");
  view_.Draw(Digits(15), 7);  // on a row that can still be seen
  EXPECT_EQ(screen_.cursor(), (CursorPosition{1, 2}));
  // A character typed in the part still seen changes only its own cell.
  view_.Draw("01234567X901234", 9);
  EXPECT_EQ(Picture(screen_),
            "|67X9|\n"
            "|0123|\n"
            "|4   |\n"
            "|    |\n"
            "@1,4");
}

// An editing position above the window cannot be shown: the cursor stays in
// its column on the top row, and the rows keep the characters they hold.
TEST_F(TypedLineViewTest, PositionAboveTheWindowPutsTheCursorOnTheTopRow) {
  view_.Draw(Digits(15), 15);
  view_.Draw(Digits(15), 0);  // Home
  EXPECT_EQ(Picture(screen_),
            "|6789|\n"
            "|0123|\n"
            "|4   |\n"
            "|    |\n"
            "@1,3");
  view_.Draw(Digits(15).substr(1), 0);  // Backspace there: the rest moves one cell left
  EXPECT_EQ(Picture(screen_),
            "|7890|\n"
            "|1234|\n"
            "|    |\n"
            "|    |\n"
            "@1,3");
}

TEST_F(TypedLineViewTest, EmptyLineWhoseStartScrolledOffStartsOverOnTheTopRow) {
  view_.Draw(Digits(15), 15);
  view_.Draw("", 0);  // Esc
  EXPECT_EQ(Picture(screen_),
            "|    |\n"
            "|    |\n"
            "|    |\n"
            "|    |\n"
            "@1,3");
  view_.Draw("xyz", 3);
  EXPECT_EQ(Picture(screen_),
            "|  xy|\n"
            "|z   |\n"
            "|    |\n"
            "|    |\n"
            "@2,2");
}

TEST_F(TypedLineViewTest, MoveBehindTextLeavesTheCursorBehindTheLastCharacter) {
  view_.Draw(Digits(15), 0);
  view_.MoveBehindText();
  EXPECT_EQ(screen_.cursor(), (CursorPosition{3, 2}));
}

TEST_F(TypedLineViewTest, NarrowerScreenWrapsTheLineAgainFromItsStart) {
  view_.Draw("abcdef", 6);
  view_.FollowResize(screen_.Resize({3, 4}));
  view_.Draw("abcdef", 6);
  EXPECT_EQ(Picture(screen_),
            "|? a|\n"
            "|bcd|\n"
            "|ef |\n"
            "|   |\n"
            "@3,3");
}

TEST_F(TypedLineViewTest, WiderScreenLeavesNothingOfTheOldRows) {
  view_.Draw("abcdef", 3);
  view_.FollowResize(screen_.Resize({8, 4}));
  view_.Draw("abcdef", 3);
  EXPECT_EQ(Picture(screen_),
            "|? abcdef|\n"
            "|        |\n"
            "|        |\n"
            "|        |\n"
            "@1,6");
}

TEST_F(TypedLineViewTest, ShorterScreenKeepsTheLineWhereTheWindowScrolled) {
  view_.Draw("abcdef", 6);
  const int rows_lost = screen_.Resize({4, 2});  // a window of one row: the cursor's row stays
  EXPECT_EQ(screen_.Row(1), "cdef");
  view_.FollowResize(rows_lost);
  view_.Draw("abcdef", 2);  // its start scrolled off with the top row
  EXPECT_EQ(Picture(screen_),
            "|cdef|\n"
            "|    |\n"
            "@1,1");
}

TEST_F(TypedLineViewTest, StartPastTheNewMarginBeginsOnTheNextRow) {
  view_.FollowResize(screen_.Resize({2, 4}));  // the prompt fills the row: the line begins below it
  view_.Draw("abc", 3);
  EXPECT_EQ(Picture(screen_),
            "|? |\n"
            "|ab|\n"
            "|c |\n"
            "|  |\n"
            "@3,2");
}

// A window of one row scrolls the start of the line away; a larger window
// afterwards shows the whole line again, from the top row, and what is typed
// next stands behind it.
TEST(TypedLineViewResizeTest, StartScrolledOffByATinyWindowComesBackOnTheTopRow) {
  Screen screen = WithPrompt({4, 4});
  for (char c : std::string_view("??")) screen.PutCharacter(static_cast<std::uint8_t>(c));
  TypedLineView view(screen);  // the line begins past the margin of row 1
  view.Draw("j", 1);
  EXPECT_EQ(Picture(screen),
            "|? ??|\n"
            "|j   |\n"
            "|    |\n"
            "|    |\n"
            "@2,2");

  view.FollowResize(screen.Resize({3, 2}));
  view.Draw("j", 1);
  EXPECT_EQ(Picture(screen),
            "|j  |\n"
            "|   |\n"
            "@1,2");

  view.FollowResize(screen.Resize({8, 4}));
  view.Draw("j", 1);
  view.Draw("jabc", 4);
  EXPECT_EQ(Picture(screen),
            "|   jabc |\n"
            "|        |\n"
            "|        |\n"
            "|        |\n"
            "@1,8");
}

}  // namespace
}  // namespace kelda::runtime
