// The console of this process: standard input and output as they were found
// (each a terminal or redirected), the terminal taken over where one is used.
#pragma once

#include <memory>

#include "runtime/console/console.h"
#include "runtime/console/console_events.h"

namespace kelda::runtime {

// Decides the console flags (a file, pipe or /dev/null is redirected) and
// opens the screen: standard output when it is a terminal, otherwise the
// controlling terminal when there is one and standard input is a terminal,
// otherwise none, and then screen output goes nowhere. With both streams
// redirected the terminal is not touched at all. The keyboard is standard
// input when it is a terminal. The screen is the full screen of a terminal
// that answers like an xterm; a plain terminal (TERM=dumb, empty or not set)
// and one that does not answer are used line by line, with no escape
// sequences. Throws StartupFailure when a terminal that must be used cannot
// be set up. Interrupts, resizes, stops and requests to end reach the
// console through `events`, which must outlive it. The POSIX form is
// posix_system_console.cpp, the Windows form win32_system_console.cpp.
std::unique_ptr<Console> OpenSystemConsole(ConsoleEvents& events);

}  // namespace kelda::runtime
