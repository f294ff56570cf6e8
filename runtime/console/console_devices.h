// The terminal under the console: a display that shows the console's screen
// model and a keyboard that gives the keys typed. The console owns its
// screen; the display tells it of a new size, and the console resizes the
// model and lays out what it drew again. The forms over a terminal sit in
// posix_system_console.cpp (a keyboard that decodes the terminal's bytes,
// decoding_keyboard.h), those over the Windows console in
// win32_system_console.cpp; tests use doubles in memory.
#pragma once

#include <optional>
#include <vector>

#include "runtime/console/key.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

class Display {
 public:
  virtual ~Display() = default;
  // The display's new size, once after it changed (the terminal was
  // resized). A resize also ends a wait for keys, so that the console asks
  // at once.
  virtual std::optional<ScreenSize> TakeNewSize() = 0;
  // Brings the display up to date with `screen`, in one write.
  virtual void Present(const Screen& screen) = 0;
  // Shows `screen` a last time and gives the terminal back as it was found.
  // Safe to call more than once.
  virtual void Restore(const Screen& screen) noexcept = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits at most `timeout_ms` milliseconds (without limit when negative)
  // and returns the keys of one read: none when the time ran out, when a
  // signal or a resize woke the wait, or when what came is only the start
  // of a key.
  virtual std::vector<Key> Read(int timeout_ms) = 0;
  // Discards every key that waits, and what has come of one.
  virtual void Discard() = 0;
};

}  // namespace kelda::runtime
