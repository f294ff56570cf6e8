// The control sequences of an xterm-like terminal that both the terminal and
// its renderer send.
#pragma once

#include <string>
#include <string_view>

namespace kelda::runtime {

// Whether a text window of `window_rows` rows can be a scroll region: a
// window of one row cannot, and its scrolls are drawn as cell changes.
constexpr bool CanScroll(int window_rows) noexcept {
  return window_rows >= 2;
}

// The cursor to `row`, `column` (from 1).
void AppendMoveTo(int row, int column, std::string& out);
// The scroll region rows 1 .. `window_rows`: the terminal's own scrolling
// stays inside it, so the key row below never moves. It also sends the
// cursor home.
void AppendScrollRegion(int window_rows, std::string& out);
inline constexpr std::string_view kNoScrollRegion = "\x1b[r";

}  // namespace kelda::runtime
