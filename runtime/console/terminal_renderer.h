// Turns the screen model into the bytes that an xterm-like terminal needs to
// show it. Each frame is the difference to the frame before: a clearing of
// the screen becomes the terminal's own erase, scrolls of the text window its
// own scroll inside the scroll region (rows 1 .. R-1), so the key row never
// moves; changed cells are written in runs, each cell in the terminal's
// character set; the cursor is hidden, shaped, placed and shown; beeps ring
// the bell. A frame is one string, so that it reaches the terminal in one write.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/console/screen.h"
#include "runtime/console/shown_screen.h"
#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

class TerminalRenderer {
 public:
  // The terminal is taken to show `initial` already, the cursor where the
  // model has it. A terminal is not cleared at start, so a blank cell of the
  // model may still show what stood there before the program: only a
  // clearing of the screen erases it. Visibility and shape are not known, so
  // the first frame sets them. Each cell is sent in `charset`.
  TerminalRenderer(const Screen& initial, const TerminalCharset& charset);

  // The bytes of one frame that bring the terminal from the last frame to
  // `screen`; empty when nothing changed.
  std::string Render(const Screen& screen);
  // The next frame sets the scroll region, draws every cell and sets the
  // cursor's visibility and shape again, as after a resize or when the
  // terminal was given away for a while.
  void RequestFullRedraw() noexcept;
  // The terminal has `rows` rows. A screen of more rows (the smallest
  // screen has two, a terminal may have one) shows its top rows, as many as
  // the terminal has: the text window comes first, the key row is left out.
  void FitRows(int rows) noexcept { terminal_rows_ = rows; }

 private:
  void ScrollLikeTheModel(const Screen& screen, std::uint64_t scrolls, std::string& out);
  void DrawChangedCells(const Screen& screen, std::string& out);
  void DrawCursor(const Screen& screen, bool moved_by_drawing, std::string& out);

  TerminalCharset charset_;
  ShownScreen shown_;
  bool full_redraw_ = false;
  // Until told otherwise, the terminal has the rows of every screen.
  int terminal_rows_ = std::numeric_limits<int>::max();
};

}  // namespace kelda::runtime
