// Shows the screen model on a console that is drawn through calls on its
// cells (the Windows console without virtual-terminal sequences), as the
// terminal renderer does with a terminal's bytes: each frame is the
// difference to the one before. A clearing of the screen rewrites every
// row, scrolls of the text window become the console's own scroll of rows
// 1 .. R-1 (so the key row never moves), changed cells are written in one
// run a row, and the cursor is placed, shaped and shown or hidden.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/console/screen.h"
#include "runtime/console/shown_screen.h"

namespace kelda::runtime {

// The calls of a console drawn cell by cell. Rows and columns count from 1
// in the console's window; cells are code page 850 bytes, written in the
// normal attribute. Every call answers 0 or an errno-like value.
class ConsoleCells {
 public:
  virtual ~ConsoleCells() = default;
  // Writes `cells` from `row`, `column` on; the cursor does not move.
  virtual int Write(int row, int column, std::string_view cells) = 0;
  // Moves rows `count` + 1 .. `last_row` up by `count` rows; the rows that
  // come free at the bottom are blanked. The rows below `last_row` stay.
  virtual int ScrollUp(int last_row, int count) = 0;
  virtual int MoveCursor(int row, int column) = 0;
  virtual int ShapeCursor(bool visible, CursorShape shape) = 0;
  virtual void Beep() = 0;
};

class CellRenderer {
 public:
  // The console is taken to show `initial` already, the cursor where the
  // model has it; its cursor's look is not known, so the first frame sets it.
  CellRenderer(ConsoleCells& cells, const Screen& initial);

  // Brings the console from the last frame to `screen`. Answers the first
  // failure of a call; what follows it is drawn again at the next frame.
  int Render(const Screen& screen);
  // The next frame draws every cell and sets the cursor again.
  void RequestFullRedraw() noexcept;

 private:
  int ScrollLikeTheModel(const Screen& screen, std::uint64_t scrolls);
  int DrawCursor(const Screen& screen);

  ConsoleCells& cells_;
  ShownScreen shown_;
};

}  // namespace kelda::runtime
