// The one place where operating-system failures (errno values) become
// run-time error numbers.
#pragma once

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The file-system call that failed; some errno values mean different errors
// at different steps.
enum class FileStep {
  kOpenForReading,  // opening an existing file read-only
  kCreate,          // creating a new file exclusively
  kRead,
  kWrite,
  kSync,  // making a new file's data durable before it gets its name
  kClose,
  kRename,         // giving a new file its name, without replacing anything
  kSyncDirectory,  // making the new name durable in its directory
  kDirectory,      // finding the current directory or reading it
  kDirectoryPart,  // reading a directory that the file name names
};

ErrorNumber ErrorNumberFor(int posix_errno, FileStep step) noexcept;

}  // namespace kelda::runtime
