// The life of the program: the start settings, the program flow, and exactly
// one of the three ends (normal end, error report, break end), or the end
// that an ending signal asks for.
#pragma once

#include <cstdint>

#include "runtime/base/run_time_error.h"
#include "runtime/console/console.h"
#include "runtime/files/channels.h"

namespace kelda::runtime {

using ProgramBody = void (*)(ChannelTable& channels, Console& console);

// The outcome of the run, which tells the end apart: the normal end leaves
// LastError 0, the error report the number reported and exit code 255, the
// break end the break marker and exit code 0, and an ending signal its number.
struct ProgramEnd {
  // LastError as the end leaves it: 0 after the normal end, the number of
  // the last error reported, the break marker after a break end.
  ErrorNumber last_error = 0;
  std::uint8_t exit_code = 0;
  int signal_number = 0;  // 0, or the signal the program must end as
};

// Runs `body` on the given channels and console and then the end that it
// leads to: the end steps (close all channels, the key wait after an abnormal
// end when input and output are both the console, the console given back).
// A report that standard output cannot take goes to standard error. Nothing
// here touches the process's signals or exits.
ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body);

// The same with the pause before the key wait given; tests pass one that
// does not sleep. The real pause lasts about 300 ms, so that keys typed
// while the end is shown are discarded before the key wait.
using KeyWaitPause = void (*)();
ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body,
                          KeyWaitPause pause);

}  // namespace kelda::runtime
