// Which POSIX signals the handlers of signals.h take, and as what.
#pragma once

#include <vector>

namespace kelda::runtime {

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
