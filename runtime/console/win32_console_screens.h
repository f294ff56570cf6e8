// The displays over the Windows console, and the parts of the console that
// the program stands on when standard input or standard output is the
// console: the modes taken over, the keyboard and one of the two displays
// (win32_console.h tells which one the console gets).
#pragma once

#include <windows.h>

#include <optional>

#include "runtime/console/cell_renderer.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/screen.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/terminal.h"
#include "runtime/console/win32_console.h"
#include "runtime/console/win32_console_calls.h"

namespace kelda::runtime {

// Drawn with virtual-terminal sequences: the terminal over the console.
// The cursor's look also goes through the console's own call.
class Win32TerminalScreen : public Display {
 public:
  Win32TerminalScreen(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes,
                      ResizeNotice& resize);

  const Terminal& terminal() const noexcept { return terminal_; }

  std::optional<ScreenSize> TakeNewSize() override { return terminal_.TakeNewSize(); }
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
  Win32CellScreen(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes,
                  ResizeNotice& resize);
  ~Win32CellScreen() override { modes_.GiveBack(); }
  Win32CellScreen(const Win32CellScreen&) = delete;
  Win32CellScreen& operator=(const Win32CellScreen&) = delete;

  ScreenSize size() const noexcept { return size_; }
  CursorPosition start() const noexcept { return start_; }

  std::optional<ScreenSize> TakeNewSize() override;
  void Present(const Screen& screen) override;
  void Restore(const Screen& screen) noexcept override;

 private:
  Win32ConsoleCalls& calls_;
  HANDLE output_;
  Win32ConsoleCells cells_;
  Win32ConsoleModes& modes_;
  ResizeNotice& resize_;
  ScreenSize size_;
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
  bool virtual_terminal() const noexcept { return modes_.virtual_terminal(); }

 private:
  ResizeNotice resize_;
  Win32ConsoleModes modes_;
  std::optional<Win32ConsoleKeyboard> keyboard_;
  std::optional<Win32TerminalScreen> terminal_screen_;
  std::optional<Win32CellScreen> cell_screen_;
};

}  // namespace kelda::runtime
