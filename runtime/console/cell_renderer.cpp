#include "runtime/console/cell_renderer.h"

#include <algorithm>
#include <cstddef>

namespace kelda::runtime {

CellRenderer::CellRenderer(ConsoleCells& cells, const Screen& initial)
    : cells_(cells),
      size_(initial.size()),
      rows_(initial.Rows()),
      cursor_(initial.visible_cursor()),
      scrolls_seen_(initial.scroll_count()),
      clears_seen_(initial.clear_count()),
      beeps_seen_(initial.beep_count()) {}

void CellRenderer::RequestFullRedraw() noexcept {
  for (std::string& row : rows_) row.clear();
  cursor_.reset();
  cursor_visible_.reset();
  cursor_shape_.reset();
}

int CellRenderer::Render(const Screen& screen) {
  if (screen.size() != size_) {
    size_ = screen.size();
    rows_.assign(static_cast<std::size_t>(screen.rows()), std::string());
    RequestFullRedraw();
  }
  if (screen.clear_count() != clears_seen_) {
    // Every row is written whole: the clearing blanks what stood there
    // before the program too.
    for (std::string& row : rows_) row.clear();
    clears_seen_ = screen.clear_count();
    scrolls_seen_ = screen.scroll_count();
  }
  int failure = ScrollLikeTheModel(screen);
  if (failure == 0) failure = DrawChangedCells(screen);
  if (failure == 0) failure = DrawCursor(screen);
  if (beeps_seen_ < screen.beep_count()) cells_.Beep();
  beeps_seen_ = screen.beep_count();
  return failure;
}

int CellRenderer::ScrollLikeTheModel(const Screen& screen) {
  const std::uint64_t scrolls = screen.scroll_count() - scrolls_seen_;
  scrolls_seen_ = screen.scroll_count();
  if (scrolls == 0) return 0;
  const int window_rows = screen.window_rows();
  const auto window_begin = rows_.begin();
  const auto window_end = rows_.begin() + window_rows;
  if (scrolls >= static_cast<std::uint64_t>(window_rows)) {
    // Nothing of the window is left: every row is drawn again.
    std::for_each(window_begin, window_end, [](std::string& row) { row.clear(); });
    return 0;
  }
  const int lines = static_cast<int>(scrolls);
  if (const int failure = cells_.ScrollUp(window_rows, lines)) {
    std::for_each(window_begin, window_end, [](std::string& row) { row.clear(); });
    return failure;
  }
  std::rotate(window_begin, window_begin + lines, window_end);
  std::fill(window_end - lines, window_end,
            std::string(static_cast<std::size_t>(screen.columns()), ' '));
  return 0;
}

int CellRenderer::DrawChangedCells(const Screen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::string_view wanted = screen.Row(row);
    std::string& shown = rows_[static_cast<std::size_t>(row - 1)];
    std::size_t first = 0;
    std::size_t end = wanted.size();
    if (shown.size() == wanted.size()) {
      first = static_cast<std::size_t>(
          std::mismatch(wanted.begin(), wanted.end(), shown.begin()).first - wanted.begin());
      if (first == wanted.size()) continue;
      end = static_cast<std::size_t>(
          std::mismatch(wanted.rbegin(), wanted.rend(), shown.rbegin()).first.base() -
          wanted.begin());
    }
    if (const int failure =
            cells_.Write(row, static_cast<int>(first) + 1, wanted.substr(first, end - first))) {
      shown.clear();
      return failure;
    }
    shown = wanted;
  }
  return 0;
}

int CellRenderer::DrawCursor(const Screen& screen) {
  const CursorPosition wanted = screen.visible_cursor();
  if (cursor_ != wanted) {
    if (const int failure = cells_.MoveCursor(wanted.row, wanted.column)) return failure;
    cursor_ = wanted;
  }
  if (cursor_visible_ == screen.cursor_visible() && cursor_shape_ == screen.cursor_shape()) {
    return 0;
  }
  if (const int failure = cells_.ShapeCursor(screen.cursor_visible(), screen.cursor_shape())) {
    return failure;
  }
  cursor_visible_ = screen.cursor_visible();
  cursor_shape_ = screen.cursor_shape();
  return 0;
}

}  // namespace kelda::runtime
