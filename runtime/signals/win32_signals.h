// The Windows form's own parts beside signals.h: the event through which the
// control handler wakes the program up, and what the handler does once the
// console is closed, the user logs off or the system shuts down.
#pragma once

#include <windows.h>

namespace kelda::runtime {

// Set whenever the control handler recorded an interrupt or an ending; null
// before InstallSignalHandlers. A wait for keys waits on it beside the
// console's input; the event resets itself when the wait takes it, and the
// waiter then takes the events (signals.h).
HANDLE SignalWakeEvent() noexcept;

// After recording the ending and waking the program, the handler does not
// return: the system ends the process about five seconds after such an
// event, or as soon as the handler returns. It gives the program a bounded
// time to end as asked (closing its channels, removing the file being made,
// giving the console back; it ends the process itself then). A program
// still held up after that (in the flush of a slow drive, in a write that
// waits) is ended by the handler, which first gives the console back and
// removes the file being made, as the ending signals of POSIX do.

// Less than the system's time, with room for the removal.
inline constexpr unsigned long kConsoleEndingGraceMs = 3000;

// The steps, each a call of the system in the program (SystemConsoleEndingSteps).
struct ConsoleEndingSteps {
  void (*wait)(unsigned long milliseconds);
  void (*give_back)();
  void (*remove_file)();
  void (*exit)(unsigned int code);
};

const ConsoleEndingSteps& SystemConsoleEndingSteps() noexcept;

// Waits kConsoleEndingGraceMs for the program to end; if it is still there,
// gives the console back, removes the file being made and ends the process
// with the exit code of a program that its console ended.
void FinishConsoleEnding(const ConsoleEndingSteps& steps) noexcept;

}  // namespace kelda::runtime
