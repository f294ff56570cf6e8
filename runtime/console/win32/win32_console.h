// The Windows console under the console's seams.
//
// Modes: the input is read raw (no line input, no echo, no processed input,
// so Ctrl-C arrives as a key; window events on, for a new size); the output
// takes virtual-terminal sequences where the console accepts them
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING). The modes, the cursor's look and
// the code pages are given back as found at every end; the code pages are
// never changed, since every cell is written as UTF-16.
//
// Drawing takes one of two ways for the whole run, never both:
//   - with virtual-terminal sequences, the terminal and its renderer over
//     Win32TerminalDevice and Win32TerminalControl: the UTF-8 frames are
//     written as UTF-16 through WriteConsoleW. The cursor's look is also
//     set through the console's own call, which every console keeps in
//     step with what it shows.
//   - without them, the cell renderer over Win32ConsoleCells: the console's
//     calls on its screen buffer, in the window's coordinates.
//
// Keys come from ReadConsoleInputW as key events (win32_console_keys.h). A
// wait for keys ends for them, for the signal module's wake-up event and
// for a new size of the window: the console tells of a new buffer size
// with the input, but not of a window that changed inside a taller buffer,
// so the window's size is looked at every kWindowPollMs while keys are
// awaited.
//
// Every call on the console goes through Win32ConsoleCalls
// (win32_console_calls.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "runtime/console/cell_renderer.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal.h"
#include "runtime/console/win32/win32_console_calls.h"

namespace kelda::runtime {

// The console's window: its size and where the cursor stands in it.
std::optional<ScreenSize> WindowSizeOf(Win32ConsoleCalls& calls, HANDLE output) noexcept;
std::optional<CursorPosition> CursorInWindowOf(Win32ConsoleCalls& calls, HANDLE output) noexcept;

// Writes the text of `bytes` (ConsoleTextOf) to the console `output` as
// UTF-16, which it shows whatever its code page. Answers 0 or an errno-like
// value.
int WriteConsoleText(Win32ConsoleCalls& calls, HANDLE output, std::string_view bytes);

// The console's modes and the cursor's look: taken over, changed and given
// back. One at a time: a crash gives back the modes that it took (through
// the signal module's hooks).
class Win32ConsoleModes {
 public:
  // `input` is null when standard input is not the console.
  Win32ConsoleModes(Win32ConsoleCalls& calls, HANDLE input, HANDLE output) noexcept;
  ~Win32ConsoleModes();
  Win32ConsoleModes(const Win32ConsoleModes&) = delete;
  Win32ConsoleModes& operator=(const Win32ConsoleModes&) = delete;

  // Keeps the modes and the cursor as found, reads the input raw and asks
  // the output for virtual-terminal sequences. Answers 0 or an errno-like
  // value; nothing is changed then.
  int TakeOver();
  bool virtual_terminal() const noexcept { return virtual_terminal_; }
  // The cursor's look through the console's call: a one-line underline or
  // a half-height block.
  int ShapeCursor(bool visible, CursorShape shape) noexcept;
  // What a crash writes before it gives the modes back: the bytes (UTF-8)
  // that undo the terminal's changes. Cut where the buffer ends.
  void PrepareGiveBackBytes(std::string_view bytes) noexcept;
  // The modes and the cursor's look as found. Safe to call more than once.
  void GiveBack() noexcept;

 private:
  Win32ConsoleCalls& calls_;
  bool virtual_terminal_ = false;
};

class Win32ConsoleKeyboard final : public Keyboard {
 public:
  // How often the window's size is looked at while keys are awaited.
  static constexpr DWORD kWindowPollMs = 200;

  // `wake` (or null) ends a wait when it is set. `window` (or null) is the
  // screen buffer whose window is watched for a new size; `resized` is set
  // when the input brought a new buffer size or the window changed, and
  // the console takes it back.
  Win32ConsoleKeyboard(Win32ConsoleCalls& calls, HANDLE input, HANDLE wake, HANDLE window,
                       bool& resized) noexcept;

  // The keys waiting in the input, whatever ended the wait: the keys typed
  // before an interrupt come before it. Raises 57 when the console's input
  // cannot be read.
  std::vector<Key> Read() override;
  void Discard() override;

 private:
  // True, and a resize recorded, when the window has a new size.
  bool WindowChanged() noexcept;
  std::vector<Key> TakeEvents();

  Win32ConsoleCalls& calls_;
  HANDLE input_;
  HANDLE wake_;
  HANDLE window_;
  bool& resized_;
  std::optional<ScreenSize> window_size_;
};

class Win32TerminalDevice final : public TerminalDevice {
 public:
  Win32TerminalDevice(Win32ConsoleCalls& calls, HANDLE output) noexcept
      : calls_(calls), output_(output) {}

  int Write(std::string_view bytes) override { return WriteConsoleText(calls_, output_, bytes); }
  std::optional<ScreenSize> Size() override { return WindowSizeOf(calls_, output_); }
  // The keys come from the console's input, never as bytes: nothing to read.
  int Read(int, TerminalInput&) override { return 0; }
  std::optional<CursorPosition> KnownCursor() override { return CursorInWindowOf(calls_, output_); }

 private:
  Win32ConsoleCalls& calls_;
  HANDLE output_;
};

class Win32TerminalControl final : public TerminalControl {
 public:
  // The modes are taken over before the terminal is made.
  explicit Win32TerminalControl(Win32ConsoleModes& modes) noexcept : modes_(modes) {}

  // Keys typed before the program came arrive as key events all the same.
  int EnterRawMode(std::size_t& typed_before) override {
    typed_before = 0;
    return 0;
  }
  void RestoreModes() noexcept override { modes_.GiveBack(); }
  void PrepareSignalBytes(std::string_view give_back, std::string_view) noexcept override {
    modes_.PrepareGiveBackBytes(give_back);
  }

 private:
  Win32ConsoleModes& modes_;
};

// The cells of the window that the program started in, in the colours that
// the console had then: a user who scrolls the console back does not move
// the drawing with the view, and no colour of the program's own is set.
// The window is taken anew when the program takes a new size.
class Win32ConsoleCells final : public ConsoleCells {
 public:
  // The window and the colours as the console has them now.
  Win32ConsoleCells(Win32ConsoleCalls& calls, HANDLE output, Win32ConsoleModes& modes) noexcept;

  // The window's size now (nothing when the console does not tell it).
  // When the size changed, the cells are taken in the window as it stands
  // then: its top left cell and its size.
  std::optional<ScreenSize> FollowWindow() noexcept;

  int Write(int row, int column, std::string_view cells) override;
  int ScrollUp(int last_row, int count) override;
  int MoveCursor(int row, int column) override;
  int ShapeCursor(bool visible, CursorShape shape) override {
    return modes_.ShapeCursor(visible, shape);
  }
  // The bell character where the console acts on it, the kernel's beep
  // otherwise.
  void Beep() override;

 private:
  COORD CellAt(int row, int column) const noexcept;

  Win32ConsoleCalls& calls_;
  HANDLE output_;
  Win32ConsoleModes& modes_;
  SMALL_RECT window_{};
  WORD attribute_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
};

}  // namespace kelda::runtime
