// The control sequences of an xterm-like terminal that both the terminal and
// its renderer send.
#pragma once

#include <string>

namespace kelda::runtime {

// The cursor to `row`, `column` (from 1).
void AppendMoveTo(int row, int column, std::string& out);
// The scroll region rows 1 .. `window_rows`: the terminal's own scrolling
// stays inside it, so the key row below never moves. It also sends the
// cursor home.
void AppendScrollRegion(int window_rows, std::string& out);

}  // namespace kelda::runtime
