// The POSIX form's own parts beside signals.h: the pipe through which a
// signal handler wakes the program up, and which signals the handlers take.
#pragma once

#include <vector>

#include "runtime/base/posix_waking_read.h"  // DrainWakeUpPipe

namespace kelda::runtime {

// Opens a pipe whose ends are both non-blocking and close-on-exec: writing
// never blocks a handler, draining never blocks the program, and no child
// inherits it. False, with nothing left open, when that fails.
bool OpenWakeUpPipe(int (&fds)[2]) noexcept;

// The read end of the signal handlers' wake-up pipe, -1 before
// InstallSignalHandlers: it becomes readable whenever a handler recorded an
// event or an ending signal. Whoever waits on it drains it, then takes the
// events (signals.h). After an ending signal it stays readable, drained or
// not: no wait of the program lasts from then on.
int SignalWakeFd() noexcept;

// Every signal whose default action ends the process without a core dump,
// and SIGQUIT: recorded as an ending. Signals 32 and 33 are not among them:
// the C library keeps them for itself (below SIGRTMIN) and refuses handlers
// for them, so they end the program as the system does.
std::vector<int> EndingSignals();
// The signals whose default action dumps core: the terminal is given back
// and the file named by RemoveOnEndingSignal removed before the default
// action follows.
std::vector<int> CrashSignals();
// The stops that a handler can catch: the terminal is given back before
// the stop.
std::vector<int> StopSignals();

}  // namespace kelda::runtime
