// The terminal under the console: a display that shows the screen model and
// a keyboard that gives the bytes typed. The POSIX forms sit in
// system_console.cpp; tests use doubles in memory.
#pragma once

#include <string>

namespace kelda::runtime {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the screen model, in one write.
  virtual void Present(const Screen& screen) = 0;
  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void Restore() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits at most `timeout_ms` milliseconds (without limit when negative)
  // and returns the bytes of one read: empty when the time ran out or a
  // recorded signal woke the wait.
  virtual std::string Read(int timeout_ms) = 0;
  // Discards every byte that waits.
  virtual void Discard() = 0;
};

}  // namespace kelda::runtime
