// The one place where operating-system failures (errno values) become
// run-time error numbers.
#pragma once

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The file-system call that failed; some errno values mean different errors
// at different steps.
enum class FileStep {
  kOpenForReading,  // opening an existing file read-only
  kOpenForWriting,  // the first, write-only opening of an existing file
  kCreate,          // creating the file (also the exclusive creation)
  kOpenAgain,       // opening a just-created file again
  kRead,
  kWrite,
  kClose,
  kDirectory,      // finding the current directory or reading it
  kDirectoryPart,  // reading a directory that the file name names
  kTerminal,       // reading or writing the terminal
};

ErrorNumber ErrorNumberFor(int posix_errno, FileStep step) noexcept;

}  // namespace kelda::runtime
