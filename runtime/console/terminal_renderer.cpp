/*
 * Compares the screen model with a record of what the terminal shows and returns the escape
 * sequences and cell bytes that close the gap. Render first lets the record follow the model, then
 * takes one of three paths: whole redraw, erase, or scroll. The cell drawing, the cursor and the
 * bells come after that in a fixed order. The helpers update the record as they append bytes, so a
 * returned frame has to reach the terminal or later differences start from a wrong picture.
 */
#include "runtime/console/terminal_renderer.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "runtime/console/terminal_sequences.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderlineCursor = "\x1b[4 q";
constexpr std::string_view kBlockCursor = "\x1b[2 q";
constexpr char kBell = '\a';

void AppendCells(std::string_view cells, const TerminalCharset& charset, std::string& out) {
  for (char cell : cells) out += charset.Shown(static_cast<std::uint8_t>(cell));
}

}  // namespace

TerminalRenderer::TerminalRenderer(const Screen& initial, const TerminalCharset& charset)
    : charset_(charset), shown_(initial) {}

void TerminalRenderer::RequestFullRedraw() noexcept {
  full_redraw_ = true;
  shown_.ForgetCursorLook();
}

std::string TerminalRenderer::Render(const Screen& screen) {
  std::string drawing;
  const ShownScreen::News news = shown_.Follow(screen);
  if (full_redraw_ || news.resized) {
    // Every row is written whole, which covers what stood there before.
    // A window of one row has no scroll region, and none that a terminal
    // kept from a larger size may stay.
    drawing += kResetAttributes;
    if (CanScroll(screen.window_rows())) {
      AppendScrollRegion(screen.window_rows(), drawing);
    } else {
      drawing += kNoScrollRegion;
    }
    // With no row known, DrawChangedCells finds them all changed and writes blanks too.
    shown_.ForgetRows();
    full_redraw_ = false;
  } else if (news.cleared) {
    // Whatever scrolled before or after the clearing, the erased terminal is
    // blank and the changed cells bring it to the model.
    drawing += kEraseScreen;
    shown_.BlankRows();
  } else {
    ScrollLikeTheModel(screen, news.scrolls, drawing);
  }
  DrawChangedCells(screen, drawing);
  std::string frame;
  // An unset visibility also differs from false, so an unknown cursor is hidden as well.
  if (!drawing.empty() && shown_.cursor_visible != false) {
    // A visible cursor would run along with the drawing.
    frame += kHideCursor;
    shown_.cursor_visible = false;
  }
  frame += drawing;
  DrawCursor(screen, !drawing.empty(), frame);
  frame.append(static_cast<std::size_t>(news.beeps), kBell);
  return frame;
}

void TerminalRenderer::ScrollLikeTheModel(const Screen& screen, std::uint64_t scrolls,
                                          std::string& out) {
  // Leaving the record unscrolled makes DrawChangedCells write the moved text as ordinary changes.
  if (scrolls == 0 || !CanScroll(screen.window_rows())) return;
  const int window_rows = screen.window_rows();
  // Three scrolls of a two-row window are sent as 2, which already empties it; the bound also
  // keeps the cast in range.
  const int lines =
      static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(window_rows)));
  out += "\x1b[" + std::to_string(lines) + 'S';
  // The record moves with the terminal, so only cells that differ after the scroll are written.
  shown_.Scroll(window_rows, lines);
}

void TerminalRenderer::DrawChangedCells(const Screen& screen, std::string& out) {
  const int rows = std::min(screen.rows(), terminal_rows_);
  shown_.DrawChangedRows(screen, rows, [&](int row, int column, std::string_view cells) {
    AppendMoveTo(row, column, out);
    AppendCells(cells, charset_, out);
    return 0;
  });
}

void TerminalRenderer::DrawCursor(const Screen& screen, bool moved_by_drawing, std::string& out) {
  if (!screen.cursor_visible() && shown_.cursor_visible != false) {
    out += kHideCursor;
    shown_.cursor_visible = false;
  }
  const CursorPosition wanted = screen.visible_cursor();
  // Drawing moves the terminal's cursor, so the place is sent even when the model's cursor stayed
  // where it was.
  if (moved_by_drawing || wanted != shown_.cursor) {
    AppendMoveTo(wanted.row, wanted.column, out);
    shown_.cursor = wanted;
  }
  // A shape change made while the cursor is hidden waits for the frame that shows it.
  if (!screen.cursor_visible()) return;
  if (shown_.cursor_shape != screen.cursor_shape()) {
    out += screen.cursor_shape() == CursorShape::kBlock ? kBlockCursor : kUnderlineCursor;
    shown_.cursor_shape = screen.cursor_shape();
  }
  if (shown_.cursor_visible != true) {
    out += kShowCursor;
    shown_.cursor_visible = true;
  }
}

}  // namespace kelda::runtime
