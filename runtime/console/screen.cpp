/*
 * Text goes into a grid of equally long byte strings at a cursor that may stand one column past
 * the right margin, so a full row wraps only when the next character arrives. Rows and columns
 * count from 1 and are turned into offsets at the point of access. Scrolling and line ends leave
 * the last row alone; it is drawn from the key label state, again after each clearing or resize.
 */
#include "runtime/console/screen.h"

#include <algorithm>
#include <cstddef>

namespace kelda::runtime {
namespace {

ScreenSize Clamped(ScreenSize size) noexcept {
  return {std::max(size.columns, Screen::kMinColumns), std::max(size.rows, Screen::kMinRows)};
}

std::size_t Index(int one_based) noexcept {
  return static_cast<std::size_t>(one_based - 1);
}

std::string BlankRow(int columns) {
  return std::string(static_cast<std::size_t>(columns), static_cast<char>(Screen::kBlank));
}

}  // namespace

Screen::Screen(ScreenSize size) : size_(Clamped(size)) {
  rows_.assign(static_cast<std::size_t>(size_.rows), BlankRow(size_.columns));
}

std::string_view Screen::Row(int row) const {
  return rows_.at(Index(row));
}

std::string& Screen::MutableRow(int row) {
  return rows_.at(Index(row));
}

CursorPosition Screen::visible_cursor() const noexcept {
  return {cursor_.row, std::min(cursor_.column, size_.columns)};
}

void Screen::Clear() {
  for (int row = 1; row <= window_rows(); ++row) MutableRow(row) = BlankRow(size_.columns);
  DrawKeyRow();
  cursor_ = {1, 1};
  ++clear_count_;
}

void Screen::PutCharacter(std::uint8_t byte) {
  // The wrap must come first: in the phantom column PutCell() would index one past the row and
  // at() would throw.
  if (past_margin()) EndLine();
  PutCell(cursor_.row, cursor_.column, byte);
  ++cursor_.column;
}

void Screen::EndLine() {
  cursor_.column = 1;
  if (cursor_.row < window_rows()) {
    ++cursor_.row;
  } else {
    ScrollWindow();
  }
}

void Screen::PutCell(int row, int column, std::uint8_t byte) {
  MutableRow(row).at(Index(column)) = static_cast<char>(byte);
}

void Screen::MoveCursor(CursorPosition position) noexcept {
  cursor_.row = std::clamp(position.row, 1, window_rows());
  cursor_.column = std::clamp(position.column, 1, phantom_column());
}

void Screen::ScrollWindow() {
  const auto window_end = rows_.begin() + window_rows();
  // The old first row lands at the bottom of the window, where the next statement blanks it.
  std::rotate(rows_.begin(), rows_.begin() + 1, window_end);
  *(window_end - 1) = BlankRow(size_.columns);
  ++scroll_count_;
}

void Screen::SetKeyLabels(bool on) {
  key_labels_ = on;
  DrawKeyRow();
}

void Screen::DrawKeyRow() {
  std::string& cells = MutableRow(key_row());
  cells = BlankRow(size_.columns);
  if (!key_labels_) return;
  for (int number = 1; number <= kLabelCount; ++number) {
    const std::string label = std::to_string(number);
    const std::size_t start = static_cast<std::size_t>((number - 1) * kLabelFieldWidth);
    // With 73 columns, label 10 would start at offset 72 and need 74 cells, so it is left out
    // rather than cut.
    if (start + label.size() > cells.size()) break;
    cells.replace(start, label.size(), label);
  }
}

int Screen::Resize(ScreenSize size) {
  const ScreenSize new_size = Clamped(size);
  // With the cursor in row 4 and 3 new rows, the new window has 2 rows, so 4 - 2 = 2 rows are
  // lost.
  const int lost_above = std::max(cursor_.row - (new_size.rows - 1), 0);
  std::vector<std::string> resized(static_cast<std::size_t>(new_size.rows),
                                   BlankRow(new_size.columns));
  // size_ still holds the old size here, so window_rows() ends the copy before the old key row.
  for (int row = 1; row < new_size.rows && row + lost_above <= window_rows(); ++row) {
    std::string kept(Row(row + lost_above).substr(0, static_cast<std::size_t>(new_size.columns)));
    resized[Index(row)].replace(0, kept.size(), kept);
  }
  rows_ = std::move(resized);
  size_ = new_size;
  cursor_.row -= lost_above;
  scroll_count_ += static_cast<std::uint64_t>(lost_above);
  cursor_.column = std::min(cursor_.column, phantom_column());
  DrawKeyRow();
  return lost_above;
}

}  // namespace kelda::runtime
