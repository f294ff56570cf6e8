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

// Completing a new file is the last part of writing it, and fails like a
// write: no room when the data is made durable (ENOSPC, EDQUOT) is a full
// disk (61), a failing medium (EIO) 57, a read-only medium or a lock 70, any
// other refusal 75. Giving the name makes an entry like creating does: no
// room for it is a full directory (67); the temporary file gone is 53; a
// name that exists (EEXIST) 75.
ErrorNumber ErrorNumberFor(int posix_errno, FileStep step) noexcept;

}  // namespace kelda::runtime
