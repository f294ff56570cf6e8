/*
 * Remembers what a display last showed, so that a renderer sends only the differences. Follow
 * turns the screen's growing counters into news since the last call, the Forget methods, BlankRows
 * and Scroll keep the remembered state true to the display, and DrawChangedRows compares the rows
 * with the screen and draws what differs.
 */
#include "runtime/console/shown_screen.h"

#include <algorithm>

namespace kelda::runtime {

ShownScreen::ShownScreen(const Screen& initial)
    : cursor(initial.visible_cursor()),
      size_(initial.size()),
      rows_(initial.Rows()),
      scrolls_seen_(initial.scroll_count()),
      clears_seen_(initial.clear_count()),
      beeps_seen_(initial.beep_count()) {}

ShownScreen::News ShownScreen::Follow(const Screen& screen) {
  News news;
  if (screen.size() != size_) {
    news.resized = true;
    size_ = screen.size();
    rows_.assign(static_cast<std::size_t>(screen.rows()), std::string());
  }
  if (screen.clear_count() != clears_seen_) {
    news.cleared = true;
  } else {
    news.scrolls = screen.scroll_count() - scrolls_seen_;
  }
  news.beeps = screen.beep_count() - beeps_seen_;
  clears_seen_ = screen.clear_count();
  scrolls_seen_ = screen.scroll_count();
  beeps_seen_ = screen.beep_count();
  return news;
}

void ShownScreen::ForgetRows() noexcept {
  for (std::string& row : rows_) row.clear();
}

void ShownScreen::ForgetWindowRows(int window_rows) noexcept {
  std::for_each(rows_.begin(), rows_.begin() + window_rows, [](std::string& row) { row.clear(); });
}

void ShownScreen::BlankRows() noexcept {
  for (std::string& row : rows_) {
    row.assign(static_cast<std::size_t>(size_.columns), static_cast<char>(Screen::kBlank));
  }
}

void ShownScreen::ForgetCursor() noexcept {
  cursor.reset();
  ForgetCursorLook();
}

void ShownScreen::ForgetCursorLook() noexcept {
  cursor_visible.reset();
  cursor_shape.reset();
}

void ShownScreen::Scroll(int window_rows, int lines) {
  const auto window_begin = rows_.begin();
  const auto window_end = rows_.begin() + window_rows;
  // Needs `lines` between 0 and `window_rows`. With 24 rows and 2 lines, row 3 becomes row 1 and
  // the two old top rows land at the bottom, where the fill blanks them.
  std::rotate(window_begin, window_begin + lines, window_end);
  std::fill(
      window_end - lines, window_end,
      std::string(static_cast<std::size_t>(size_.columns), static_cast<char>(Screen::kBlank)));
}

int ShownScreen::DrawChangedRows(const Screen& screen, int rows, const DrawRun& draw) {
  for (int row = 1; row <= rows; ++row) {
    const std::string_view wanted = screen.Row(row);
    std::string& shown = rows_[static_cast<std::size_t>(row - 1)];
    auto first = wanted.begin();
    auto end = wanted.end();
    // A row not known is empty and so differs in length: it is drawn whole. For shown `aXYd` and
    // wanted `abcd` the run is `bc` at column 2.
    if (shown.size() == wanted.size()) {
      first = std::mismatch(wanted.begin(), wanted.end(), shown.begin()).first;
      if (first == wanted.end()) continue;
      end = std::mismatch(wanted.rbegin(), wanted.rend(), shown.rbegin()).first.base();
    }
    const int column = static_cast<int>(first - wanted.begin()) + 1;
    if (const int failure = draw(row, column, std::string_view(first, end))) {
      // How much of the run arrived is unknown, so the next frame must draw the row whole.
      shown.clear();
      return failure;
    }
    shown = wanted;
  }
  return 0;
}

}  // namespace kelda::runtime
