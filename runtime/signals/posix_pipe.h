// A pipe through which a signal handler wakes the program up.
#pragma once

namespace kelda::runtime {

// Opens a pipe whose ends are both non-blocking and close-on-exec: writing
// never blocks a handler, draining never blocks the program, and no child
// inherits it. False, with nothing left open, when that fails.
bool OpenWakeUpPipe(int (&fds)[2]) noexcept;

}  // namespace kelda::runtime
