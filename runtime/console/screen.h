// The console's screen as the program sees it: a grid of code page 850 bytes,
// the text window above the key row, the cursor with its past-the-margin
// state, the cursor's visibility and shape, the key labels and the beeps.
// Pure: nothing here touches a terminal. The terminal renderer turns the
// model into bytes for the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::runtime {

struct ScreenSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// Rows and columns count from 1. The column may be the phantom column
// (columns + 1): the cursor is past the right margin.
struct CursorPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// Underline in overwrite mode, block in insert mode.
enum class CursorShape : std::uint8_t { kUnderline, kBlock };

// The line-fit rule, before a shown item of `length` characters: the item
// begins a new row when the cursor is not in column 1 and the item is longer
// than the cells left on a row of `columns` cells. An empty item never does.
constexpr bool StartsANewRow(int column, int columns, std::size_t length) noexcept {
  return column != 1 && length > 0 && static_cast<std::ptrdiff_t>(length) > columns - column + 1;
}

class Screen {
 public:
  // The smallest screen: one column, a text window of one row and the key row.
  static constexpr int kMinColumns = 1;
  static constexpr int kMinRows = 2;
  // Key labels: the numbers 1 to 10, each at the start of an 8-column field.
  static constexpr int kLabelCount = 10;
  static constexpr int kLabelFieldWidth = 8;
  static constexpr std::uint8_t kBlank = ' ';

  // A blank screen of the given size (clamped to the smallest screen), the
  // cursor at row 1, column 1, hidden, underline, key labels off.
  explicit Screen(ScreenSize size = {});

  ScreenSize size() const noexcept { return size_; }
  int columns() const noexcept { return size_.columns; }
  int rows() const noexcept { return size_.rows; }
  // The text window is rows 1 .. window_rows(); the key row is the last row.
  int window_rows() const noexcept { return size_.rows - 1; }
  int key_row() const noexcept { return size_.rows; }
  // The column that stands for "past the right margin".
  int phantom_column() const noexcept { return size_.columns + 1; }

  // A whole row, columns() bytes.
  std::string_view Row(int row) const;
  // Every row, the first one first.
  const std::vector<std::string>& Rows() const noexcept { return rows_; }

  CursorPosition cursor() const noexcept { return cursor_; }
  bool past_margin() const noexcept { return cursor_.column == phantom_column(); }
  // Where the terminal shows the cursor: in column W while past the margin.
  CursorPosition visible_cursor() const noexcept;
  bool cursor_visible() const noexcept { return cursor_visible_; }
  CursorShape cursor_shape() const noexcept { return cursor_shape_; }
  bool key_labels() const noexcept { return key_labels_; }

  // Counters that only grow, so that a renderer can tell what happened since
  // its last frame: beeps asked for, scrolls of the text window by one row,
  // and clearings of the screen.
  std::uint64_t beep_count() const noexcept { return beep_count_; }
  std::uint64_t scroll_count() const noexcept { return scroll_count_; }
  std::uint64_t clear_count() const noexcept { return clear_count_; }

  // --- Text output ---

  // Blanks the text window, blanks the key row or draws the labels again
  // while they are on; the cursor goes to row 1, column 1.
  void Clear();
  // Places `byte` at the cursor and moves one column right. Past the margin
  // the cursor first goes to column 1 of the next row (scrolling at the
  // bottom of the text window).
  void PutCharacter(std::uint8_t byte);
  // Column 1 of the next row; at the bottom of the text window the window
  // scrolls instead. Past the margin the cursor moves only one row.
  void EndLine();
  // Column 1 of the cursor's row (a carriage return).
  void ReturnToColumnOne() noexcept { cursor_.column = 1; }

  // --- Drawing, as the line editor needs it ---

  // Places `byte` in a cell; the cursor does not move.
  void PutCell(int row, int column, std::uint8_t byte);
  // Moves the cursor; the row is clamped to the text window, the column to
  // 1 .. phantom_column().
  void MoveCursor(CursorPosition position) noexcept;
  // Scrolls the text window up by one row: row 1 is lost, the bottom row of
  // the window is blanked, the key row stays. The cursor does not move.
  void ScrollWindow();

  // --- Cursor, key row, beep ---

  void SetCursorVisible(bool visible) noexcept { cursor_visible_ = visible; }
  void SetCursorShape(CursorShape shape) noexcept { cursor_shape_ = shape; }
  // Draws the key labels (on) or blanks the key row (off).
  void SetKeyLabels(bool on);
  void Beep() noexcept { ++beep_count_; }

  // A new size (clamped to the smallest screen): what follows uses it. The
  // cells that both sizes hold are kept; when the text window loses rows
  // below the cursor's row the window scrolls, so that the cursor's row
  // stays visible; each row lost at the top counts as a scroll. The key row
  // is drawn again; the cursor column is clamped to the new phantom column.
  // Returns the number of rows lost at the top.
  int Resize(ScreenSize size);

 private:
  std::string& MutableRow(int row);
  void DrawKeyRow();

  ScreenSize size_;
  std::vector<std::string> rows_;  // rows_[0] is row 1
  CursorPosition cursor_;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
  bool key_labels_ = false;
  std::uint64_t beep_count_ = 0;
  std::uint64_t scroll_count_ = 0;
  std::uint64_t clear_count_ = 0;
};

}  // namespace kelda::runtime
