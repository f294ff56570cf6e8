// The one place where operating-system failures (errno values) become
// run-time error numbers.
#pragma once

#include <cerrno>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// Medium failures that errno has no value for on every system. A backend
// that tells them apart answers these in place of an errno value; where the
// system has an errno value of that meaning, it is that value.
namespace os_failure {
inline constexpr int kFirstOwnValue = 0x10000;  // above every errno value
#if defined(ENOMEDIUM) && defined(EMEDIUMTYPE)
inline constexpr int kNoMedium = ENOMEDIUM;
inline constexpr int kUnknownMedium = EMEDIUMTYPE;
#else
inline constexpr int kNoMedium = kFirstOwnValue + 1;
inline constexpr int kUnknownMedium = kFirstOwnValue + 2;
#endif
inline constexpr int kWriteFault = kFirstOwnValue + 3;  // the device failed to take the data
}  // namespace os_failure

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
  kTerminal,       // reading or writing the terminal
};

// Completing a new file is the last part of writing it, and fails like a
// write: no room when the data is made durable (ENOSPC, EDQUOT) is a full
// disk (61), a failing medium (EIO) 57, a read-only medium or a lock 70, any
// other refusal 75. Giving the name makes an entry like creating does: no
// room for it is a full directory (67); the temporary file gone is 53; a
// name that exists (EEXIST) 75.
ErrorNumber ErrorNumberFor(int posix_errno, FileStep step) noexcept;

}  // namespace kelda::runtime
