// The displays over the Windows console, and the parts of the console that
// the program stands on when standard input or standard output is the
// console: the modes taken over, the keyboard and one of the two displays
// (win32_console.h tells which one the console gets).
#pragma once

#include <windows.h>

#include <optional>
#include <utility>

#include "runtime/console/cell_renderer.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/console_events.h"
#include "runtime/console/screen.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/terminal.h"
#include "runtime/console/win32/win32_console.h"
#include "runtime/console/win32/win32_console_calls.h"

namespace kelda::runtime {

// Drawn with virtual-terminal sequences: the terminal over the console.
// The cursor's look also goes through the console's own call.
class Win32TerminalScreen : public Display {
 public:
  Win32TerminalScreen(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes);

  const Terminal& terminal() const noexcept { return terminal_; }

  std::optional<ScreenSize> Size() override { return terminal_.Size(); }
  void RedrawAll() noexcept override { terminal_.RedrawAll(); }
  void Present(const Screen& screen) override;
  void Restore(const Screen& screen) noexcept override { terminal_.GiveBack(&screen); }

 private:
  Win32TerminalDevice device_;
  Win32TerminalControl control_;
  Terminal terminal_;
  Win32ConsoleModes& modes_;
  std::optional<bool> visible_;
  std::optional<CursorShape> shape_;
};

// Drawn through the console's calls on its cells.
class Win32CellScreen : public Display {
 public:
  Win32CellScreen(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes);
  Win32CellScreen(const Win32CellScreen&) = delete;
  Win32CellScreen& operator=(const Win32CellScreen&) = delete;

  // The size found at start, and where the output begins.
  ScreenSize size() const noexcept { return found_size_; }
  CursorPosition start() const noexcept { return start_; }

  // The window's size now. When it changed, the screen is laid out again in
  // the window as it stands then.
  std::optional<ScreenSize> Size() override;
  void RedrawAll() noexcept override;
  void Present(const Screen& screen) override;
  void Restore(const Screen& screen) noexcept override;

 private:
  Win32ConsoleCells cells_;
  Win32ConsoleModes& modes_;
  ScreenSize found_size_;
  CursorPosition start_;
  std::optional<CellRenderer> renderer_;
};

// The console taken over: `keys` is the console's input (null when
// standard input is not the console), `screen` its screen buffer (null when
// there is none to show on), `wake` the signal module's event (or null).
// Throws StartupFailure when the console cannot be taken over.
class Win32ConsoleParts {
 public:
  Win32ConsoleParts(Win32ConsoleCalls& calls, HANDLE keys, HANDLE screen, HANDLE wake);
  Win32ConsoleParts(const Win32ConsoleParts&) = delete;
  Win32ConsoleParts& operator=(const Win32ConsoleParts&) = delete;

  // The keyboard, the display, the size and the start of the output.
  void AddTo(ConsoleDevices& devices);
  // True once after the input brought a new buffer size or the keyboard
  // found the window changed (console_events.h).
  bool TakeResize() noexcept { return std::exchange(resized_, false); }
  bool virtual_terminal() const noexcept { return modes_.virtual_terminal(); }

 private:
  bool resized_ = false;
  Win32ConsoleModes modes_;
  std::optional<Win32ConsoleKeyboard> keyboard_;
  std::optional<Win32TerminalScreen> terminal_screen_;
  std::optional<Win32CellScreen> cell_screen_;
};

// The console's events: those of the signal module (`signals`), and a new
// size of the console's window, which comes with its input.
class Win32ConsoleEvents final : public ConsoleEvents {
 public:
  // `console` (which may hold no parts) must outlive the events.
  Win32ConsoleEvents(ConsoleEvents& signals, std::optional<Win32ConsoleParts>& console) noexcept
      : signals_(signals), console_(console) {}

  void ThrowIfEnding() override { signals_.ThrowIfEnding(); }
  void BeginTypedLine() noexcept override { signals_.BeginTypedLine(); }
  void EndTypedLine() noexcept override { signals_.EndTypedLine(); }
  bool TakeInterrupt() noexcept override { return signals_.TakeInterrupt(); }
  bool TakeResize() noexcept override {
    const bool window_resized = console_ && console_->TakeResize();
    return signals_.TakeResize() || window_resized;
  }
  bool TakeResumed() noexcept override { return signals_.TakeResumed(); }

 private:
  ConsoleEvents& signals_;
  std::optional<Win32ConsoleParts>& console_;
};

}  // namespace kelda::runtime
