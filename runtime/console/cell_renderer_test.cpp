/*
 * Checks which console calls each frame makes, and that the cells end up as the model has them. A
 * test changes the model, renders, and compares the log of a console kept in memory. Taking the
 * log also empties it, so tests render and take once to put the setup frame behind them before the
 * frame they check. Where calls alone would not prove the result, the cells are compared with the
 * model's rows too.
 */
#include "runtime/console/cell_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelda::runtime {
namespace {

// A console of cells in memory that logs each call.
class MemoryCells : public ConsoleCells {
 public:
  // Dots stand for what the console showed before the program; the blanks a clearing writes can be
  // told apart from them.
  explicit MemoryCells(ScreenSize size)
      : rows_(static_cast<std::size_t>(size.rows),
              std::string(static_cast<std::size_t>(size.columns), '.')) {}

  int Write(int row, int column, std::string_view cells) override {
    calls_.push_back("write " + std::to_string(row) + "," + std::to_string(column) + " " +
                     std::string(cells));
    // The failing write is logged but changes no cell, and the exchange resets the failure, so
    // only one write fails.
    if (fail_next_write_) return std::exchange(fail_next_write_, 0);
    rows_[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1),
                                                     cells.size(), cells);
    return 0;
  }
  int ScrollUp(int last_row, int count) override {
    calls_.push_back("scroll " + std::to_string(last_row) + " by " + std::to_string(count));
    const auto end = rows_.begin() + last_row;
    // With last_row 3 and count 2, rows 1, 2, 3 become 3, 1, 2, and the last two are then blanked.
    // Row 4 lies behind `end` and stays.
    std::rotate(rows_.begin(), rows_.begin() + count, end);
    std::fill(end - count, end, std::string(rows_.front().size(), ' '));
    return 0;
  }
  int MoveCursor(int row, int column) override {
    calls_.push_back("cursor " + std::to_string(row) + "," + std::to_string(column));
    return 0;
  }
  int ShapeCursor(bool visible, CursorShape shape) override {
    calls_.push_back(std::string(visible ? "shown " : "hidden ") +
                     (shape == CursorShape::kBlock ? "block" : "underline"));
    return 0;
  }
  void Beep() override { calls_.push_back("beep"); }

  void FailNextWrite(int failure) { fail_next_write_ = failure; }
  // The calls since the last look.
  std::vector<std::string> TakeCalls() { return std::exchange(calls_, {}); }
  std::vector<std::string> Rows() const { return rows_; }

 private:
  std::vector<std::string> rows_;
  std::vector<std::string> calls_;
  int fail_next_write_ = 0;
};

void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

// Five columns, a text window of three rows and the key row.
class CellRendererTest : public ::testing::Test {
 protected:
  CellRendererTest() : screen_({5, 4}), renderer_(cells_, screen_) {}

  int Render() { return renderer_.Render(screen_); }

  MemoryCells cells_{{5, 4}};
  Screen screen_;
  // Declared last because it is built from the two members above, and members are initialized in
  // the order of their declaration.
  CellRenderer renderer_;
};

TEST_F(CellRendererTest, NothingIsWrittenBeforeTheModelChangesAndTheCursorLookIsSetOnce) {
  EXPECT_EQ(Render(), 0);
  // The cells and the cursor position count as shown already; only the cursor's look is unknown,
  // so it is the one call.
  EXPECT_EQ(cells_.TakeCalls(), (std::vector<std::string>{"hidden underline"}));
  EXPECT_EQ(Render(), 0);
  EXPECT_TRUE(cells_.TakeCalls().empty());
  EXPECT_EQ(cells_.Rows()[0], ".....") << "what stood there before the program stays";
}

TEST_F(CellRendererTest, ClearingWritesEveryRowWhole) {
  screen_.Clear();
  Show(screen_, "ab");
  Render();
  // Rows 2 to 4 are written although they are blank, since the console still holds dots there.
  EXPECT_EQ(cells_.TakeCalls(),
            (std::vector<std::string>{"write 1,1 ab   ", "write 2,1      ", "write 3,1      ",
                                      "write 4,1      ", "cursor 1,3", "hidden underline"}));
  EXPECT_EQ(cells_.Rows(), screen_.Rows());
}

TEST_F(CellRendererTest, ChangedCellsOfARowAreOneRun) {
  screen_.Clear();
  Render();
  cells_.TakeCalls();
  screen_.PutCell(2, 2, 'x');
  screen_.PutCell(2, 4, 'y');
  Render();
  // The run spans columns 2 to 4, so the unchanged blank between the two cells is written along
  // with them.
  EXPECT_EQ(cells_.TakeCalls(), (std::vector<std::string>{"write 2,2 x y"}));
}

TEST_F(CellRendererTest, ScrollsOfTheWindowAreTheConsolesOwnAndTheKeyRowStays) {
  screen_.Clear();
  screen_.SetKeyLabels(true);
  Show(screen_, "1");
  screen_.EndLine();
  Show(screen_, "2");
  screen_.EndLine();
  Show(screen_, "3");
  Render();
  cells_.TakeCalls();
  screen_.EndLine();
  Show(screen_, "4");
  screen_.EndLine();
  Render();
  // The window showed 1, 2, 3. The two line ends scroll it twice, leaving 3, 4 and a blank row.
  // The console's scroll by 2 already gives 3 and two blank rows, so only row 2 differs.
  EXPECT_EQ(cells_.TakeCalls(),
            (std::vector<std::string>{"scroll 3 by 2", "write 2,1 4", "cursor 3,1"}));
  EXPECT_EQ(cells_.Rows(), screen_.Rows());
  EXPECT_EQ(cells_.Rows()[3], "1    ");
}

TEST_F(CellRendererTest, MoreScrollsThanTheWindowHasRowsDrawItAgain) {
  screen_.Clear();
  Render();
  cells_.TakeCalls();
  // The first two line ends only move down to rows 2 and 3; the other four scroll. Four is not
  // below the three window rows, so the rows are written instead.
  for (const char* row : {"a", "b", "c", "d", "e", "f"}) {  // four scrolls
    Show(screen_, row);
    screen_.EndLine();
  }
  Render();
  const std::vector<std::string> calls = cells_.TakeCalls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("scroll"); }),
            0);
  EXPECT_EQ(cells_.Rows(), screen_.Rows());
}

TEST_F(CellRendererTest, CursorIsPlacedShapedAndShownOnlyWhenItChanges) {
  screen_.Clear();
  Show(screen_, "abcde");  // past the margin: the cursor shows in the last column
  screen_.SetCursorVisible(true);
  Render();
  // The look is the last call of a frame without a beep, behind the row writes and the cursor's
  // move.
  EXPECT_EQ(cells_.TakeCalls().back(), "shown underline");
  screen_.SetCursorShape(CursorShape::kBlock);
  Render();
  EXPECT_EQ(cells_.TakeCalls(), (std::vector<std::string>{"shown block"}));
  screen_.MoveCursor({2, 3});
  Render();
  // Position and look are compared separately, so a move alone does not send the shape again.
  EXPECT_EQ(cells_.TakeCalls(), (std::vector<std::string>{"cursor 2,3"}));
}

TEST_F(CellRendererTest, PastTheMarginTheCursorStandsInTheLastColumn) {
  screen_.Clear();
  Show(screen_, "abcde");
  Render();
  const std::vector<std::string> calls = cells_.TakeCalls();
  // Five characters fill the row; the console has no column 6, so the cursor is placed in column
  // 5.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "cursor 1,5"), calls.end());
}

TEST_F(CellRendererTest, BeepsOncePerFrameThatAskedForOne) {
  Render();
  cells_.TakeCalls();
  screen_.Beep();
  screen_.Beep();
  Render();
  // The frame before has already set the cursor's look, which leaves the beep as the only call.
  EXPECT_EQ(cells_.TakeCalls(), (std::vector<std::string>{"beep"}));
  Render();
  EXPECT_TRUE(cells_.TakeCalls().empty());
}

TEST_F(CellRendererTest, FailedWriteIsAnsweredAndTheRowIsWrittenAgainNextTime) {
  screen_.Clear();
  Render();
  cells_.TakeCalls();
  Show(screen_, "ab");
  cells_.FailNextWrite(5);
  EXPECT_EQ(Render(), 5);
  cells_.TakeCalls();
  EXPECT_EQ(Render(), 0);
  // The whole row is written, not just the two changed cells, because after a failed write it is
  // unknown what the row shows.
  EXPECT_EQ(cells_.TakeCalls().front(), "write 1,1 ab   ");
  EXPECT_EQ(cells_.Rows(), screen_.Rows());
}

TEST_F(CellRendererTest, NewSizeDrawsEverythingAgain) {
  screen_.Clear();
  Show(screen_, "abc");
  Render();
  cells_.TakeCalls();
  // Three columns and four rows: the same number of rows, but each one narrower. The memory
  // console keeps its five columns, so the calls are checked here and not the cells.
  screen_.Resize({3, 4});
  Render();
  const std::vector<std::string> calls = cells_.TakeCalls();
  EXPECT_EQ(calls[0], "write 1,1 abc");
  EXPECT_EQ(calls[3], "write 4,1    ");
  // The look was set in the frame before and has not changed; it is sent again because a resize
  // makes the renderer forget the cursor.
  EXPECT_EQ(calls.back(), "hidden underline");
}

}  // namespace
}  // namespace kelda::runtime
