// The terminal under the console: a display that shows a screen model and a
// keyboard that gives the bytes typed. The forms over the terminal sit in
// system_console.cpp; tests use doubles in memory.
#pragma once

#include <string>

namespace kelda::runtime {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // The model that the display shows.
  virtual Screen& screen() = 0;
  // Brings the terminal up to date with the model, in one write.
  virtual void Present() = 0;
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
