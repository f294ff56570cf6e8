// The life of the program: the start settings, the program flow, and exactly
// one of the three ends (normal end, error report, break end).
#pragma once

#include <cstdint>

#include "runtime/console/console.h"
#include "runtime/files/channels.h"

namespace kelda::runtime {

using ProgramBody = void (*)(ChannelTable& channels, Console& console);

// How the program ended: the exit code, or the termination signal to end with.
struct ProgramEnd {
  std::uint8_t exit_code = 0;
  int signal_number = 0;  // 0, or the signal the program must end as
};

// Runs `body` on the given channels and console and then the end that it
// leads to: the end steps (close all channels, the key wait after an abnormal
// end when input and output are both the console, the console given back).
// Nothing here touches the process's signals or exits.
ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body);

// The same with the pause before the key wait given; tests pass one that
// does not sleep. The real pause lasts about 300 ms, so that keys typed
// while the end is shown are discarded before the key wait.
using KeyWaitPause = void (*)();
ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body,
                          KeyWaitPause pause);

}  // namespace kelda::runtime
