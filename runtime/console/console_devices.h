// The terminal under the console: a display that shows the console's screen
// model and a keyboard that gives the bytes typed. The console owns its
// screen; the display tells it of a new size, and the console resizes the
// model and lays out what it drew again. The forms over the terminal sit in
// posix_system_console.cpp; tests use doubles in memory.
#pragma once

#include <optional>
#include <string>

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
  // and returns the bytes of one read: empty when the time ran out or a
  // signal or a resize woke the wait.
  virtual std::string Read(int timeout_ms) = 0;
  // Discards every byte that waits.
  virtual void Discard() = 0;
};

}  // namespace kelda::runtime
