#include "runtime/console/typed_line_view.h"

namespace kelda::runtime {

TypedLineView::TypedLineView(Screen& screen)
    : screen_(screen), start_(screen.cursor()), scrolls_seen_(screen.scroll_count()) {}

void TypedLineView::Draw(std::string_view line, std::size_t position) {
  screen_.MoveCursor(start_);
  for (char character : line) {
    screen_.PutCharacter(static_cast<std::uint8_t>(character));
  }
  FollowScrolling();
  // The cells of a longer line drawn before lie on rows that exist already,
  // so blanking them never scrolls.
  for (std::size_t index = line.size(); index < drawn_length_; ++index) {
    screen_.PutCharacter(Screen::kBlank);
  }
  drawn_length_ = line.size();

  CursorPosition cursor = After(position);
  if (position < line.size() && cursor.column == screen_.phantom_column()) {
    cursor = {cursor.row + 1, 1};  // on the character that begins the next row
  }
  screen_.MoveCursor(cursor);
}

void TypedLineView::MoveBehindText() {
  screen_.MoveCursor(After(drawn_length_));
}

CursorPosition TypedLineView::After(std::size_t count) const {
  if (count == 0) return start_;
  const int width = screen_.columns();
  const int last_cell =
      (start_.row - 1) * width + (start_.column - 1) + static_cast<int>(count) - 1;
  return {last_cell / width + 1, last_cell % width + 2};
}

void TypedLineView::FollowScrolling() {
  const auto scrolled = screen_.scroll_count() - scrolls_seen_;
  start_.row -= static_cast<int>(scrolled);
  scrolls_seen_ = screen_.scroll_count();
}

}  // namespace kelda::runtime
