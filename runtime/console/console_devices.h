// The terminal under the console: a display that shows the console's screen
// model and a keyboard that gives the keys typed. A terminal is both
// (terminal.h, its keys decoded by decoding_keyboard.h); the forms over the
// Windows console are in win32_system_console.cpp; tests use doubles in memory.
#pragma once

#include <optional>
#include <vector>

#include "runtime/console/console_events.h"
#include "runtime/console/console_streams.h"
#include "runtime/console/key.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

class Display {
 public:
  virtual ~Display() = default;
  // The size the display has now, when it can tell. The console asks after
  // a resize and after a stop (console_events.h).
  virtual std::optional<ScreenSize> Size() = 0;
  // The display was given away for a while: the next frame draws it whole.
  virtual void RedrawAll() noexcept = 0;
  // Brings the display up to date with `screen`, in one write.
  virtual void Present(const Screen& screen) = 0;
  // Shows `screen` a last time and gives the terminal back as it was found.
  // Safe to call more than once.
  virtual void Restore(const Screen& screen) noexcept = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the keys of one read: none when a signal or a resize woke the
  // wait, or when what came is only the start of a key.
  virtual std::vector<Key> Read() = 0;
  // Discards every key that waits, and what has come of one.
  virtual void Discard() = 0;
};

// What the console works on, as found at start. A device that is not there
// is null: without a display the console keeps a screen that is shown
// nowhere. The keyboard is needed while standard input is the console, the
// streams while they are redirected; standard error takes what standard
// output could not.
struct ConsoleDevices {
  bool input_is_console = true;
  bool output_is_console = true;
  // The screen as found: its size, and where the output begins.
  ScreenSize size;
  CursorPosition cursor;
  Display* display = nullptr;
  // Instead of the screen, a terminal without escape sequences
  // (line_terminal.h): what the screen would show goes to it as to a
  // redirected standard output, and typed lines are echoed on it. Its
  // display shows nothing and gives it back at the end.
  ByteOutput* line_terminal = nullptr;
  Keyboard* keyboard = nullptr;
  ByteInput* standard_input = nullptr;
  ByteOutput* standard_output = nullptr;
  ByteOutput* standard_error = nullptr;
};

}  // namespace kelda::runtime
