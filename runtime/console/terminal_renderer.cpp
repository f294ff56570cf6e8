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
  for (char cell : cells) charset.AppendShown(static_cast<std::uint8_t>(cell), out);
}

}  // namespace

TerminalRenderer::TerminalRenderer(const Screen& initial, TerminalCharset charset)
    : charset_(std::move(charset)),
      size_(initial.size()),
      rows_(initial.Rows()),
      cursor_(initial.visible_cursor()),
      scrolls_seen_(initial.scroll_count()),
      clears_seen_(initial.clear_count()),
      beeps_seen_(initial.beep_count()) {}

void TerminalRenderer::RequestFullRedraw() noexcept {
  full_redraw_ = true;
  cursor_visible_.reset();
  cursor_shape_.reset();
}

std::string TerminalRenderer::Render(const Screen& screen) {
  std::string drawing;
  if (full_redraw_ || screen.size() != size_) {
    DrawEverything(screen, drawing);
  } else if (screen.clear_count() != clears_seen_) {
    EraseLikeTheModel(screen, drawing);
    DrawChangedCells(screen, drawing);
  } else {
    ScrollLikeTheModel(screen, drawing);
    DrawChangedCells(screen, drawing);
  }
  std::string frame;
  if (!drawing.empty() && cursor_visible_ != false) {
    // A visible cursor would run along with the drawing.
    frame += kHideCursor;
    cursor_visible_ = false;
  }
  frame += drawing;
  DrawCursor(screen, !drawing.empty(), frame);
  for (; beeps_seen_ < screen.beep_count(); ++beeps_seen_) frame += kBell;
  return frame;
}

void TerminalRenderer::DrawEverything(const Screen& screen, std::string& out) {
  out += kResetAttributes;
  if (CanScroll(screen.window_rows())) AppendScrollRegion(screen.window_rows(), out);
  for (int row = 1; row <= screen.rows(); ++row) {
    AppendMoveTo(row, 1, out);
    AppendCells(screen.Row(row), charset_, out);
  }
  size_ = screen.size();
  rows_ = screen.Rows();
  scrolls_seen_ = screen.scroll_count();
  clears_seen_ = screen.clear_count();
  full_redraw_ = false;
}

// Whatever scrolled before or after the clearing, the erased terminal is blank
// and the changed cells bring it to the model.
void TerminalRenderer::EraseLikeTheModel(const Screen& screen, std::string& out) {
  out += kEraseScreen;
  for (std::string& row : rows_) row.assign(row.size(), ' ');
  scrolls_seen_ = screen.scroll_count();
  clears_seen_ = screen.clear_count();
}

void TerminalRenderer::ScrollLikeTheModel(const Screen& screen, std::string& out) {
  const std::uint64_t scrolls = screen.scroll_count() - scrolls_seen_;
  scrolls_seen_ = screen.scroll_count();
  if (scrolls == 0 || !CanScroll(screen.window_rows())) return;
  const int window_rows = screen.window_rows();
  const int lines =
      static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(window_rows)));
  out += "\x1b[" + std::to_string(lines) + 'S';
  const auto window_begin = rows_.begin();
  const auto window_end = rows_.begin() + window_rows;
  std::rotate(window_begin, window_begin + lines, window_end);
  std::fill(window_end - lines, window_end,
            std::string(static_cast<std::size_t>(screen.columns()), ' '));
}

void TerminalRenderer::DrawChangedCells(const Screen& screen, std::string& out) {
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::string_view wanted = screen.Row(row);
    std::string& shown = rows_[static_cast<std::size_t>(row - 1)];
    const auto first = std::mismatch(wanted.begin(), wanted.end(), shown.begin()).first;
    if (first == wanted.end()) continue;
    const auto last = std::mismatch(wanted.rbegin(), wanted.rend(), shown.rbegin()).first.base();
    const auto start = first - wanted.begin();
    AppendMoveTo(row, static_cast<int>(start) + 1, out);
    AppendCells(
        wanted.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(last - first)),
        charset_, out);
    shown = wanted;
  }
}

void TerminalRenderer::DrawCursor(const Screen& screen, bool moved_by_drawing, std::string& out) {
  if (!screen.cursor_visible() && cursor_visible_ != false) {
    out += kHideCursor;
    cursor_visible_ = false;
  }
  const CursorPosition wanted = screen.visible_cursor();
  if (moved_by_drawing || wanted != cursor_) {
    AppendMoveTo(wanted.row, wanted.column, out);
    cursor_ = wanted;
  }
  if (!screen.cursor_visible()) return;
  if (cursor_shape_ != screen.cursor_shape()) {
    out += screen.cursor_shape() == CursorShape::kBlock ? kBlockCursor : kUnderlineCursor;
    cursor_shape_ = screen.cursor_shape();
  }
  if (cursor_visible_ != true) {
    out += kShowCursor;
    cursor_visible_ = true;
  }
}

}  // namespace kelda::runtime
