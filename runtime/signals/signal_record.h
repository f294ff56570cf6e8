// What the signal handlers of every platform record, and what the program
// asks of it: the events, the first termination, the typed lines being read
// and the terminal's hooks. Every call here is lock-free, so a handler (or a
// control handler on a thread of its own) may make it.
#pragma once

#include "runtime/signals/signals.h"

namespace kelda::runtime::signal_record {

// Records `event` for the next TakeSignalEvent; the caller wakes the wait.
void Record(SignalEvent event) noexcept;
// Records an interrupt if a typed line is being read; false when none is,
// and nothing is recorded then.
bool RecordInterruptInTypedLine() noexcept;
// Records the first ending asked for; later ones change nothing.
void RecordTermination(int signal_number) noexcept;
// The terminal's hooks (SetTerminalSignalHooks), when there are any.
void GiveTerminalBack() noexcept;
bool TakeTerminalAgain() noexcept;  // false without a hook or when nothing was taken

}  // namespace kelda::runtime::signal_record
