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

// The first step of the process, before anything allocates. The C++
// run-time needs memory to throw the std::bad_alloc of a failed allocation,
// and with very little memory it has none of its own: a reserve is put by,
// and the first allocation that fails gives it back before it throws, so
// that the exception and the report of the failure have their memory.
// False when not even the reserve can be had: the start has failed.
bool ReserveMemoryForTheReport() noexcept;

// Reports the start-up failure `number` without allocating and returns the
// exit code, 255.
int FailedStart(int number) noexcept;

}  // namespace kelda::runtime
