// What a display shows of the screen model, as a renderer last drew it: the
// rows, the cursor and its look, and how far it has followed the screen's
// counters (scrolls, clearings, beeps). Both renderers keep their state here
// and differ only in how they bring the display up to date: the terminal
// renderer with a terminal's bytes, the cell renderer with a console's
// calls on its cells.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/screen.h"

namespace kelda::runtime {

class ShownScreen {
 public:
  // What happened on the screen since the display last followed it.
  struct News {
    bool resized = false;       // a new size
    bool cleared = false;       // a clearing, which covers the scrolls around it
    std::uint64_t scrolls = 0;  // scrolls of the text window (none after a clearing)
    std::uint64_t beeps = 0;
  };

  // The display is taken to show `initial`, the cursor where the model has
  // it; the cursor's look is not known.
  explicit ShownScreen(const Screen& initial);

  // Takes the news of `screen` and counts it as followed. A new size leaves
  // every row not known.
  News Follow(const Screen& screen);

  // Every row not known, so that the next frame writes it whole.
  void ForgetRows() noexcept;
  void ForgetWindowRows(int window_rows) noexcept;
  // Every row shown blank (the display erased itself).
  void BlankRows() noexcept;
  void ForgetCursor() noexcept;
  void ForgetCursorLook() noexcept;
  // The display scrolled rows 1 .. `window_rows` up by `lines`; the rows
  // that came free are blank.
  void Scroll(int window_rows, int lines);

  // Brings rows 1 .. `rows` of the display up to `screen`: each row that
  // differs goes to `draw(row, column, cells)` as the run from its first to
  // its last cell that differs, whole when the row is not known. `draw`
  // answers 0 or a failure; the first failure ends the drawing, leaves its
  // row not known, and is the answer.
  using DrawRun = std::function<int(int row, int column, std::string_view cells)>;
  int DrawChangedRows(const Screen& screen, int rows, const DrawRun& draw);

  std::optional<CursorPosition> cursor;
  std::optional<bool> cursor_visible;
  std::optional<CursorShape> cursor_shape;

 private:
  ScreenSize size_;
  // The rows shown, rows_[0] is row 1; a row not known is empty.
  std::vector<std::string> rows_;
  std::uint64_t scrolls_seen_;
  std::uint64_t clears_seen_;
  std::uint64_t beeps_seen_;
};

}  // namespace kelda::runtime
