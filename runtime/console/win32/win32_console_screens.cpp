/*
 * Shows the program's screen on a Windows console, either through terminal sequences or by writing
 * cells. The console's modes are taken over first, because that decides whether sequences can be
 * used, and the answer picks the one display that is built. A failure in either step surfaces as a
 * startup failure. AddTo then hands out pointers to the parts, with the size and cursor position
 * found at start.
 */
#include "runtime/console/win32/win32_console_screens.h"

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

// --- Win32TerminalScreen ---

Win32TerminalScreen::Win32TerminalScreen(Win32ConsoleCalls& calls, HANDLE output,
                                         Win32ConsoleModes& modes)
    : device_(calls, output),
      control_(modes),
      terminal_(device_, control_, TerminalCharset::Utf8()),
      modes_(modes) {}

void Win32TerminalScreen::Present(const Screen& screen) {
  terminal_.Present(screen);
  // Both fields start empty, and an empty optional equals no value, so the first call passes the
  // cursor's look on.
  if (visible_ == screen.cursor_visible() && shape_ == screen.cursor_shape()) return;
  modes_.ShapeCursor(screen.cursor_visible(), screen.cursor_shape());
  visible_ = screen.cursor_visible();
  shape_ = screen.cursor_shape();
}

// --- Win32CellScreen ---

Win32CellScreen::Win32CellScreen(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes)
    : cells_(calls, output, modes),
      modes_(modes),
      found_size_(WindowSizeOf(calls, output).value_or(Terminal::kFallbackSize)) {
  Screen found(found_size_);
  CursorPosition start = CursorInWindowOf(calls, output).value_or(CursorPosition{1, 1});
  // In a window of 25 rows the text has 24: a cursor found on row 25 starts on row 24.
  if (start.row > found.window_rows()) {
    // The cursor stands on the key row: everything moves up one row, so
    // that the output begins on the bottom row of the text window.
    cells_.ScrollUp(found.rows(), 1);
    start.row = found.window_rows();
  }
  found.MoveCursor(start);
  start_ = found.cursor();
  renderer_.emplace(cells_, found);
}

std::optional<ScreenSize> Win32CellScreen::Size() {
  if (!renderer_) return std::nullopt;
  return cells_.FollowWindow();
}

void Win32CellScreen::RedrawAll() noexcept {
  if (renderer_) renderer_->RequestFullRedraw();
}

void Win32CellScreen::Present(const Screen& screen) {
  if (!renderer_) return;
  if (const int failure = renderer_->Render(screen)) {
    RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kTerminal));
  }
}

void Win32CellScreen::Restore(const Screen& screen) noexcept {
  // The result is dropped, since a failed last drawing must not keep the modes from being given
  // back. With the renderer gone, a later Size answers nothing and a later Present draws nothing.
  if (renderer_) renderer_->Render(screen);
  renderer_.reset();
  modes_.GiveBack();
}

// --- Win32ConsoleParts ---

Win32ConsoleParts::Win32ConsoleParts(Win32ConsoleCalls& calls, HANDLE keys, HANDLE screen,
                                     HANDLE wake)
    : modes_(calls, keys, screen) {
  if (keys != nullptr) keyboard_.emplace(calls, keys, wake, screen, resized_);
  if (modes_.TakeOver() != 0) throw StartupFailure{startup::kTerminalSetup};
  // Without a screen to show it on, the typing is read all the same.
  if (screen == nullptr) return;
  try {
    if (modes_.virtual_terminal()) {
      terminal_screen_.emplace(calls, screen, modes_);
    } else {
      cell_screen_.emplace(calls, screen, modes_);
    }
  } catch (const RunTimeError&) {
    throw StartupFailure{startup::kTerminalSetup};
  }
}

// The pointers lead into this object, so it must outlive their use. Without a screen, the size,
// cursor and display stay as they came.
void Win32ConsoleParts::AddTo(ConsoleDevices& devices) {
  if (keyboard_) devices.keyboard = &*keyboard_;
  if (terminal_screen_) {
    devices.size = terminal_screen_->terminal().size();
    devices.cursor = terminal_screen_->terminal().start();
    devices.display = &*terminal_screen_;
  } else if (cell_screen_) {
    devices.size = cell_screen_->size();
    devices.cursor = cell_screen_->start();
    devices.display = &*cell_screen_;
  }
}

}  // namespace kelda::runtime
