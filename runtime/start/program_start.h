// The real program: the start settings over the process's own terminal,
// streams and files, then the run and its end.
#pragma once

#include "runtime/ends/program_end.h"

namespace kelda::runtime {

// Start settings (console flags, signals, the system console and the file
// system), then RunProgramWith, then the exit. A failure while starting
// writes a line end, "Laufzeitfehler " and a numbered message and ends with
// 255.
int RunProgram(ProgramBody body);

}  // namespace kelda::runtime
