// The typed line on the screen: drawn from where the prompt left the cursor,
// continued over as many rows as it needs, the window scrolling beneath it.
//
// A line may need more rows than the window has (a small window, a long
// line): its start then scrolls off the top like any other output, and the
// rows that scrolled off stay gone. The window keeps showing the line's
// characters at their places; an editing position above the window leaves
// the cursor in its column on the window's top row, since nothing scrolls
// back. A line that becomes empty there starts over on the top row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"

namespace kelda::runtime {

class TypedLineView {
 public:
  // The line starts at the screen's cursor.
  explicit TypedLineView(Screen& screen);

  // Draws `line` over the one drawn before (blanking what that left over)
  // and puts the cursor on the character at `position`. At the end of the
  // line the cursor stands behind the last character, past the margin when
  // that filled a row.
  void Draw(std::string_view line, std::size_t position);
  // Puts the cursor behind the line as last drawn.
  void MoveBehindText();
  // The screen was given a new size and lost `rows_lost_above` rows at the
  // top: what was drawn for the old width goes, and the next Draw wraps the
  // line afresh for the new width, from where it started; a start that
  // scrolled off the top begins again on the top row, in its column.
  void FollowResize(int rows_lost_above);

 private:
  // The cell of the character at `index`; its row is below 1 when it
  // scrolled off the top of the window.
  CursorPosition CellOf(std::size_t index) const;
  // Where the cursor stands for `position` in a line of `length` characters.
  CursorPosition CursorAt(std::size_t position, std::size_t length) const;
  void PutVisible(CursorPosition cell, std::uint8_t byte);
  // Blanks the characters last drawn, as far as they can still be seen.
  void Erase();
  // An empty line has nothing left above the window to keep its start for:
  // it begins again on the top row, in the column where it began.
  void StartOverOnTheTopRow();
  // Scrolls the window until the row behind a line of `length` characters exists.
  void MakeRoomFor(std::size_t length);

  Screen& screen_;
  CursorPosition start_;
  // The width the line is laid out for.
  int columns_;
  std::size_t drawn_length_ = 0;
};

}  // namespace kelda::runtime
