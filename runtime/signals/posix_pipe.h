// A pipe through which a signal handler wakes the program up.
#pragma once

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

}  // namespace kelda::runtime
