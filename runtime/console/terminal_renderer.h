// Turns the screen model into the bytes that an xterm-like terminal needs to
// show it. Each frame is the difference to the frame before: a clearing of
// the screen becomes the terminal's own erase, scrolls of the text window its
// own scroll inside the scroll region (rows 1 .. R-1), so the key row never
// moves; changed cells are written in runs; the cursor is hidden, shaped,
// placed and shown; beeps ring the bell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/console/screen.h"

namespace kelda::runtime {

// How a cell's byte reaches the terminal: as the UTF-8 form of its code
// page 850 glyph, or as the byte itself for a terminal that shows bytes.
enum class GlyphMode : std::uint8_t { kUtf8, kBytes };

// Appends what the terminal is sent for one cell's byte. In byte mode the
// control codes would act on the terminal, so they are shown as "?" (and
// byte 0 as a blank); every other byte passes unchanged.
void AppendGlyph(std::uint8_t byte, GlyphMode mode, std::string& out);

class TerminalRenderer {
 public:
  // The terminal is taken to show `initial` already, the cursor where the
  // model has it. A terminal is not cleared at start, so a blank cell of the
  // model may still show what stood there before the program: only a
  // clearing of the screen erases it. Visibility and shape are not known, so
  // the first frame sets them.
  TerminalRenderer(const Screen& initial, GlyphMode mode);

  // The bytes of one frame that bring the terminal from the last frame to
  // `screen`; empty when nothing changed.
  std::string Render(const Screen& screen);
  // The next frame sets the scroll region, draws every cell and sets the
  // cursor's visibility and shape again, as after a resize or when the
  // terminal was given away for a while.
  void RequestFullRedraw() noexcept;

 private:
  void DrawEverything(const Screen& screen, std::string& out);
  void EraseLikeTheModel(const Screen& screen, std::string& out);
  void ScrollLikeTheModel(const Screen& screen, std::string& out);
  void DrawChangedCells(const Screen& screen, std::string& out);
  void DrawCursor(const Screen& screen, bool moved_by_drawing, std::string& out);

  GlyphMode mode_;
  ScreenSize size_;
  std::vector<std::string> rows_;  // what the terminal shows, rows_[0] is row 1
  CursorPosition cursor_;          // where the terminal's cursor stands
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
  std::uint64_t scrolls_seen_;
  std::uint64_t clears_seen_;
  std::uint64_t beeps_seen_;
  bool full_redraw_ = false;
};

}  // namespace kelda::runtime
