/*
 * Keeps a record of what the console shows and turns each new screen into the calls that close the
 * gap. A frame clears or scrolls first, then writes changed rows, then sets the cursor; a failure
 * skips the drawing steps after it.
 */
#include "runtime/console/cell_renderer.h"

namespace kelda::runtime {

CellRenderer::CellRenderer(ConsoleCells& cells, const Screen& initial)
    : cells_(cells), shown_(initial) {}

void CellRenderer::RequestFullRedraw() noexcept {
  shown_.ForgetRows();
  shown_.ForgetCursor();
}

int CellRenderer::Render(const Screen& screen) {
  const ShownScreen::News news = shown_.Follow(screen);
  if (news.resized) shown_.ForgetCursor();
  int failure = 0;
  if (news.cleared) {
    // Every row is written whole: the clearing blanks what stood there
    // before the program too.
    shown_.ForgetRows();
  } else {
    failure = ScrollLikeTheModel(screen, news.scrolls);
  }
  if (failure == 0) {
    failure = shown_.DrawChangedRows(
        screen, screen.rows(),
        [&](int row, int column, std::string_view run) { return cells_.Write(row, column, run); });
  }
  if (failure == 0) failure = DrawCursor(screen);
  // Stands outside the failure checks, so a frame that failed still beeps, once however many beeps
  // it holds.
  if (news.beeps > 0) cells_.Beep();
  return failure;
}

int CellRenderer::ScrollLikeTheModel(const Screen& screen, std::uint64_t scrolls) {
  if (scrolls == 0) return 0;
  const int window_rows = screen.window_rows();
  // Compared in 64 bits before the narrowing to int, so a huge count cannot wrap to a small one.
  if (scrolls >= static_cast<std::uint64_t>(window_rows)) {
    // Nothing of the window is left: every row is drawn again.
    shown_.ForgetWindowRows(window_rows);
    return 0;
  }
  const int lines = static_cast<int>(scrolls);
  if (const int failure = cells_.ScrollUp(window_rows, lines)) {
    shown_.ForgetWindowRows(window_rows);
    return failure;
  }
  // The record shifts with the console: with 24 window rows and 3 scrolls, old row 4 is now row 1.
  shown_.Scroll(window_rows, lines);
  return 0;
}

int CellRenderer::DrawCursor(const Screen& screen) {
  const CursorPosition wanted = screen.visible_cursor();
  if (shown_.cursor != wanted) {
    if (const int failure = cells_.MoveCursor(wanted.row, wanted.column)) return failure;
    // Recorded only after success, so the next frame tries a failed move again.
    shown_.cursor = wanted;
  }
  if (shown_.cursor_visible == screen.cursor_visible() &&
      shown_.cursor_shape == screen.cursor_shape()) {
    return 0;
  }
  if (const int failure = cells_.ShapeCursor(screen.cursor_visible(), screen.cursor_shape())) {
    return failure;
  }
  shown_.cursor_visible = screen.cursor_visible();
  shown_.cursor_shape = screen.cursor_shape();
  return 0;
}

}  // namespace kelda::runtime
