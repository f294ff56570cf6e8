// The typed line on a terminal without escape sequences (line_terminal.h):
// what was echoed behind the prompt, and the bytes that bring it up to date
// with the line editor. Only printable characters, spaces and BS are used:
// BS moves the cursor one column left, printing a character again moves it
// one column right, and what is left over of a longer line is blanked with
// spaces. Typing and Backspace at the end of the line thus send the
// character, and BS, space, BS. Pure: the console sends the bytes.
//
// BS does not go back over the start of a row, so a line that runs over the
// right margin can only be edited behind the margin.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelda::runtime {

class LineEcho {
 public:
  // The bytes that show `line` over what was echoed before and put the
  // cursor on the character at `position` (behind the line at its end).
  std::string Draw(std::string_view line, std::size_t position);
  // The bytes that put the cursor behind the line as last drawn.
  std::string MoveBehindText();

 private:
  // Moves the cursor to `index` in what is echoed.
  void MoveTo(std::size_t index, std::string& bytes);

  std::string shown_;
  std::size_t cursor_ = 0;
};

}  // namespace kelda::runtime
