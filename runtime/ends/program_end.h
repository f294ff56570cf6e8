// The life of the program: the start settings, the program flow, and exactly
// one of the three ends (normal end, error report, break end), or the end
// that an ending signal asks for.
#pragma once

#include <cstdint>

#include "runtime/base/run_time_error.h"
#include "runtime/console/console.h"
#include "runtime/ends/exit_key_wait.h"
#include "runtime/files/channels.h"

namespace kelda::runtime {

using ProgramBody = void (*)(ChannelTable& channels, Console& console);

// The outcome of the run, which tells the end apart: the normal end leaves
// LastError 0, the error report the number last reported and exit code 255,
// the break end the break marker and exit code 0, and an ending signal its
// number.
struct ProgramEnd {
  ErrorNumber last_error = 0;
  std::uint8_t exit_code = 0;
  int signal_number = 0;  // 0, or the signal the program must end as
};

// Which ends close with the key wait, when standard input and standard
// output are both the console.
enum class EndKeyWaits {
  // The error report and the break end.
  kAbnormalEnds,
  // The normal end too: the program is alone in a console window that
  // closes with it, and FERTIG! would be gone before anyone read it.
  kEveryEnd,
};

// Runs `body` on the given channels and console and then the end that it
// leads to: the end steps (close all channels, the key wait at the ends that
// `waits` names when input and output are both the console, the console
// given back). A report that standard output cannot take goes to standard
// error. Nothing here touches the process's signals or exits. `pause` comes
// before the key wait (exit_key_wait.h).
ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body,
                          EndKeyWaits waits, KeyWaitPause pause = PauseBeforeKeyWait);

}  // namespace kelda::runtime
