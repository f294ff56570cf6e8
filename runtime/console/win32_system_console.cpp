// The console of this process on Windows: standard input and output as
// they were found (each the console or redirected), the console taken over
// where it is used. A handle is the console when the console says what its
// mode is; a file, a pipe or NUL (which is a character device too) is
// redirected. The rules of the screen and the keyboard are those of the
// POSIX form: the screen is standard output when it is the console,
// otherwise the console's own output (CONOUT$) when standard input is the
// console; the keyboard is standard input when it is the console; with
// both redirected the console is not touched at all.
#include <windows.h>

#include <memory>
#include <optional>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/console/cell_renderer.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/system_console.h"
#include "runtime/console/terminal.h"
#include "runtime/console/terminal_charset.h"
#include "runtime/console/win32_console.h"
#include "runtime/console/win32_console_streams.h"
#include "runtime/signals/win32_signal_wake.h"

namespace kelda::runtime {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The console's own output, for as long as it is used.
class ConsoleOutput {
 public:
  ConsoleOutput()
      : handle_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
  ~ConsoleOutput() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  HANDLE handle() const noexcept { return handle_ == INVALID_HANDLE_VALUE ? nullptr : handle_; }

 private:
  HANDLE handle_;
};

// Drawn with virtual-terminal sequences: the terminal over the console.
// The cursor's look also goes through the console's own call.
class TerminalScreen : public Display {
 public:
  TerminalScreen(HANDLE output, Win32ConsoleModes& modes, ResizeNotice& resize)
      : device_(output, resize),
        control_(modes),
        terminal_(device_, control_, TerminalCharset::Utf8()),
        modes_(modes) {}

  const Terminal& terminal() const noexcept { return terminal_; }

  std::optional<ScreenSize> TakeNewSize() override { return terminal_.TakeNewSize(); }
  void Present(const Screen& screen) override {
    terminal_.Present(screen);
    if (visible_ == screen.cursor_visible() && shape_ == screen.cursor_shape()) return;
    modes_.ShapeCursor(screen.cursor_visible(), screen.cursor_shape());
    visible_ = screen.cursor_visible();
    shape_ = screen.cursor_shape();
  }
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
class CellScreen : public Display {
 public:
  CellScreen(HANDLE output, Win32ConsoleModes& modes, ResizeNotice& resize)
      : output_(output),
        cells_(output, modes),
        modes_(modes),
        resize_(resize),
        size_(WindowSizeOf(output).value_or(Terminal::kFallbackSize)) {
    Screen found(size_);
    CursorPosition start = CursorInWindowOf(output).value_or(CursorPosition{1, 1});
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
  ~CellScreen() override { modes_.GiveBack(); }
  CellScreen(const CellScreen&) = delete;
  CellScreen& operator=(const CellScreen&) = delete;

  ScreenSize size() const noexcept { return size_; }
  CursorPosition start() const noexcept { return start_; }

  std::optional<ScreenSize> TakeNewSize() override {
    if (!renderer_ || !resize_.Take()) return std::nullopt;
    const std::optional<ScreenSize> size = WindowSizeOf(output_);
    if (!size || *size == size_) return std::nullopt;
    size_ = *size;
    return size_;
  }
  void Present(const Screen& screen) override {
    if (!renderer_) return;
    if (const int failure = renderer_->Render(screen)) {
      RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kTerminal));
    }
  }
  void Restore(const Screen& screen) noexcept override {
    if (renderer_) renderer_->Render(screen);
    renderer_.reset();
    modes_.GiveBack();
  }

 private:
  HANDLE output_;
  Win32ConsoleCells cells_;
  Win32ConsoleModes& modes_;
  ResizeNotice& resize_;
  ScreenSize size_;
  CursorPosition start_;
  std::optional<CellRenderer> renderer_;
};

// Everything the console stands on, made before the console itself.
struct SystemDevices {
  SystemDevices();

  ConsoleDevices Devices();

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  bool input_is_console = IsConsole(input);
  bool output_is_console = IsConsole(output);
  HandleInput standard_input{input};
  HandleOutput standard_output{output};
  HandleOutput standard_error{GetStdHandle(STD_ERROR_HANDLE)};
  std::optional<ConsoleOutput> console_output;
  ResizeNotice resize;
  std::optional<Win32ConsoleModes> modes;
  std::optional<Win32ConsoleKeyboard> keyboard;
  std::optional<TerminalScreen> terminal_screen;
  std::optional<CellScreen> cell_screen;
};

SystemDevices::SystemDevices() {
  // With both streams redirected the program is run by a script: the
  // console it may still have is left alone.
  if (!input_is_console && !output_is_console) return;
  HANDLE screen = output;
  if (!output_is_console) {
    console_output.emplace();
    screen = console_output->handle();
    if (!IsConsole(screen)) screen = nullptr;
  }
  HANDLE keys = input_is_console ? input : nullptr;
  if (keys != nullptr) keyboard.emplace(keys, SignalWakeEvent(), resize);
  modes.emplace(keys, screen);
  if (modes->TakeOver() != 0) throw StartupFailure{startup::kTerminalSetup};
  // Without a screen to show it on, the typing is read all the same.
  if (screen == nullptr) return;
  try {
    if (modes->virtual_terminal()) {
      terminal_screen.emplace(screen, *modes, resize);
    } else {
      cell_screen.emplace(screen, *modes, resize);
    }
  } catch (const RunTimeError&) {
    throw StartupFailure{startup::kTerminalSetup};
  }
}

ConsoleDevices SystemDevices::Devices() {
  ConsoleDevices devices;
  devices.input_is_console = input_is_console;
  devices.output_is_console = output_is_console;
  devices.standard_input = &standard_input;
  devices.standard_output = &standard_output;
  devices.standard_error = &standard_error;
  if (keyboard) devices.keyboard = &*keyboard;
  if (terminal_screen) {
    devices.size = terminal_screen->terminal().size();
    devices.cursor = terminal_screen->terminal().start();
    devices.display = &*terminal_screen;
  } else if (cell_screen) {
    devices.size = cell_screen->size();
    devices.cursor = cell_screen->start();
    devices.display = &*cell_screen;
  }
  return devices;
}

// The devices come first, so that they outlive the console that uses them.
class SystemConsole : private SystemDevices, public StandardConsole {
 public:
  SystemConsole() : StandardConsole(Devices()) {}
};

}  // namespace

std::unique_ptr<Console> OpenSystemConsole() {
  return std::make_unique<SystemConsole>();
}

}  // namespace kelda::runtime
