#include "runtime/base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kelda::runtime {
namespace {

using Step = FileStep;

struct ErrnoCase {
  int posix_errno;
  Step step;
  ErrorNumber expected;
};

std::string Describe(const ErrnoCase& c) {
  return "errno " + std::to_string(c.posix_errno) + " at step " +
         std::to_string(static_cast<int>(c.step));
}

TEST(ErrorNumberForTest, MapsEachErrnoValueAtEachStep) {
  const ErrnoCase cases[] = {
    // A missing file, or a missing directory on the way to it.
    {ENOENT, Step::kOpenForReading, 53},
    {ENOENT, Step::kRename, 53},  // the temporary file is gone
    {ENOENT, Step::kCreate, 76},
    {ENOENT, Step::kSyncDirectory, 76},
    {ENOENT, Step::kDirectoryPart, 76},
    {ENOENT, Step::kDirectory, 68},
    {ENOTDIR, Step::kOpenForReading, 76},
    {ENOTDIR, Step::kCreate, 76},
    {ENOTDIR, Step::kDirectoryPart, 76},
    {ENOTDIR, Step::kDirectory, 68},
    // The limit on open files.
    {EMFILE, Step::kOpenForReading, 67},
    {ENFILE, Step::kCreate, 67},
    // Access denied, and what denies it for a lock or a protected medium.
    {EACCES, Step::kOpenForReading, 75},
    {EPERM, Step::kCreate, 75},
    {EISDIR, Step::kOpenForReading, 75},
    {EACCES, Step::kRename, 75},
    {EACCES, Step::kRead, 75},
    {EROFS, Step::kCreate, 70},
    {EROFS, Step::kWrite, 70},
    {ETXTBSY, Step::kOpenForReading, 70},
    {EROFS, Step::kRename, 70},
    {EAGAIN, Step::kOpenForReading, 70},
    {EWOULDBLOCK, Step::kRead, 70},
    {EBUSY, Step::kRename, 70},
    // No room: a full disk on writing, a full directory on creating.
    {ENOSPC, Step::kWrite, 61},
#ifdef EDQUOT
    {EDQUOT, Step::kWrite, 61},
#endif
    {EFBIG, Step::kWrite, 61},
    {ENOSPC, Step::kClose, 61},
    {ENOSPC, Step::kCreate, 67},
#ifdef EDQUOT
    {EDQUOT, Step::kCreate, 67},
#endif
    // Data that meets a full disk only when it is made durable, and a
    // directory without room for the new name.
    {ENOSPC, Step::kSync, 61},
#ifdef EDQUOT
    {EDQUOT, Step::kSync, 61},
#endif
    {ENOSPC, Step::kSyncDirectory, 61},
    {ENOSPC, Step::kRename, 67},
#ifdef EDQUOT
    {EDQUOT, Step::kRename, 67},
#endif
    // The medium and the device.
    {EIO, Step::kRead, 57},
    {EIO, Step::kClose, 57},
    {EIO, Step::kOpenForReading, 57},
    {os_failure::kNoMedium, Step::kOpenForReading, 71},
    {os_failure::kUnknownMedium, Step::kRead, 72},
    {os_failure::kWriteFault, Step::kWrite, 25},
    {os_failure::kWriteFault, Step::kClose, 25},
    {EIO, Step::kSync, 57},
    {EIO, Step::kRename, 57},
    {EIO, Step::kSyncDirectory, 57},
#if defined(ENOMEDIUM) && defined(EMEDIUMTYPE)
    {ENOMEDIUM, Step::kOpenForReading, 71},
    {EMEDIUMTYPE, Step::kRead, 72},
#endif
    {ENXIO, Step::kCreate, 68},
    {ENODEV, Step::kOpenForReading, 68},
    {ENAMETOOLONG, Step::kOpenForReading, 64},
    {ENAMETOOLONG, Step::kCreate, 64},
    {ENAMETOOLONG, Step::kRename, 64},
    // Any other refusal, step by step.
    {EINVAL, Step::kOpenForReading, 53},
    {EINVAL, Step::kCreate, 75},
    {EEXIST, Step::kCreate, 75},
    {EEXIST, Step::kRename, 75},
    {EXDEV, Step::kRename, 75},
    {EMLINK, Step::kRename, 75},
    {EBADF, Step::kSync, 75},
    {EBADF, Step::kSyncDirectory, 75},
    {EINVAL, Step::kRead, 75},
    {EINVAL, Step::kWrite, 75},
    {EBADF, Step::kClose, 75},
    {EINVAL, Step::kDirectory, 68},
    {EINVAL, Step::kDirectoryPart, 76},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(ErrorNumberFor(c.posix_errno, c.step), c.expected) << Describe(c);
  }
}

}  // namespace
}  // namespace kelda::runtime
