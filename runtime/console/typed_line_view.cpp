#include "runtime/console/typed_line_view.h"

#include <algorithm>

namespace kelda::runtime {

TypedLineView::TypedLineView(Screen& screen)
    : screen_(screen), start_(screen.cursor()), columns_(screen.columns()) {}

void TypedLineView::Draw(std::string_view line, std::size_t position) {
  if (line.empty() && CellOf(0).row < 1) StartOverOnTheTopRow();
  MakeRoomFor(line.size());
  const std::size_t cells = std::max(line.size(), drawn_length_);
  for (std::size_t index = 0; index < cells; ++index) {
    const char character = index < line.size() ? line[index] : Screen::kBlank;
    PutVisible(CellOf(index), static_cast<std::uint8_t>(character));
  }
  drawn_length_ = line.size();
  // Above the window the row is clamped to the top row, the column kept.
  screen_.MoveCursor(CursorAt(position, line.size()));
}

void TypedLineView::MoveBehindText() {
  screen_.MoveCursor(CursorAt(drawn_length_, drawn_length_));
}

CursorPosition TypedLineView::CellOf(std::size_t index) const {
  const std::ptrdiff_t width = columns_;
  const std::ptrdiff_t offset =
      (start_.row - 1) * width + (start_.column - 1) + static_cast<std::ptrdiff_t>(index);
  // Cells above the window have negative offsets: the division rounds down.
  std::ptrdiff_t rows_down = offset / width;
  if (offset % width < 0) --rows_down;
  return {static_cast<int>(rows_down) + 1, static_cast<int>(offset - rows_down * width) + 1};
}

CursorPosition TypedLineView::CursorAt(std::size_t position, std::size_t length) const {
  if (position < length) return CellOf(position);
  if (length == 0) return start_;
  const CursorPosition last = CellOf(length - 1);
  return {last.row, last.column + 1};
}

void TypedLineView::PutVisible(CursorPosition cell, std::uint8_t byte) {
  if (cell.row < 1 || cell.row > screen_.window_rows() || cell.column > screen_.columns()) return;
  screen_.PutCell(cell.row, cell.column, byte);
}

void TypedLineView::FollowResize(int rows_lost_above) {
  start_.row -= rows_lost_above;
  // The cells kept from the old size still hold the line as wrapped for the
  // old width; they go before it is wrapped for the new one.
  Erase();
  columns_ = screen_.columns();
  start_.column = std::min(start_.column, screen_.phantom_column());
  // A start that scrolled off the top (a window too small for the line)
  // comes back to the top row, so that the new window shows the line from
  // its start as far as it fits; a line still too long scrolls its start
  // away again when it is drawn.
  if (start_.row < 1) start_.row = 1;
}

void TypedLineView::Erase() {
  for (std::size_t index = 0; index < drawn_length_; ++index) {
    PutVisible(CellOf(index), Screen::kBlank);
  }
  drawn_length_ = 0;
}

void TypedLineView::StartOverOnTheTopRow() {
  const int column = CellOf(0).column;
  Erase();
  start_ = {1, column};
}

void TypedLineView::MakeRoomFor(std::size_t length) {
  for (int row = CursorAt(length, length).row; row > screen_.window_rows(); --row) {
    screen_.ScrollWindow();
    --start_.row;
  }
}

}  // namespace kelda::runtime
