// The event through which the control handler wakes the program up on
// Windows: it is set whenever the handler recorded an interrupt or an
// ending. A wait for keys waits on it beside the console's input; the event
// resets itself when the wait takes it, and the waiter then takes the
// events (signals.h).
#pragma once

#include <windows.h>

namespace kelda::runtime {

// Null before InstallSignalHandlers.
HANDLE SignalWakeEvent() noexcept;

}  // namespace kelda::runtime
