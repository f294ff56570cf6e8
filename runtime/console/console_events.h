// What reaches the console from outside while it works: an interrupt while a
// typed line is read (Ctrl-Break), a new size of the terminal, the terminal
// given back to the program after a stop, and a request to end the program.
// The program's start hands the console the signal module's record of them
// (runtime/start); tests hand it a script.
#pragma once

namespace kelda::runtime {

class ConsoleEvents {
 public:
  virtual ~ConsoleEvents() = default;

  // Raises TerminationRequest once the program was asked to end. It stays
  // asked: every later call raises again.
  virtual void ThrowIfEnding() = 0;
  // A typed line is being read from the first call to the second: an
  // interrupt counts only in between, and one left over from before the
  // first is forgotten.
  virtual void BeginTypedLine() noexcept = 0;
  virtual void EndTypedLine() noexcept = 0;
  // Each is true once for each time its event came since it was last taken.
  virtual bool TakeInterrupt() noexcept = 0;
  virtual bool TakeResize() noexcept = 0;
  // The terminal was given away during a stop and is the program's again:
  // what it shows is not known any more.
  virtual bool TakeResumed() noexcept = 0;
};

}  // namespace kelda::runtime
