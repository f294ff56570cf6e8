#include "runtime/base/os_error.h"

#include <cerrno>

namespace kelda::runtime {
namespace {

// What a refusal that has no meaning of its own raises at each step.
ErrorNumber OtherRefusal(FileStep step) noexcept {
  if (step == FileStep::kOpenForReading) return error::kFileNotFound;
  if (step == FileStep::kDirectory) return error::kDeviceUnavailable;
  if (step == FileStep::kDirectoryPart) return error::kPathNotFound;
  return error::kPathFileAccessError;
}

// A name that is missing: the file itself when it is opened as an existing
// file or named, otherwise a directory on the way to it.
ErrorNumber NotFound(FileStep step) noexcept {
  if (step == FileStep::kRename) return error::kFileNotFound;
  if (step == FileStep::kCreate || step == FileStep::kSyncDirectory) return error::kPathNotFound;
  return OtherRefusal(step);
}

bool IsLockRefusal(int posix_errno) noexcept {
  return posix_errno == ETXTBSY || posix_errno == EBUSY || posix_errno == EAGAIN ||
         posix_errno == EWOULDBLOCK;
}

// Linux tells a drive without a medium, or with one of an unknown kind;
// other POSIX systems report these as EIO. Windows also tells a write fault.
ErrorNumber MediumFailure(int posix_errno) noexcept {
  if (posix_errno == os_failure::kNoMedium) return error::kDiskNotReady;
  if (posix_errno == os_failure::kUnknownMedium) return error::kDiskMediaError;
  if (posix_errno == os_failure::kWriteFault) return error::kDeviceFault;
  return posix_errno == EIO ? error::kDeviceIoError : 0;
}

bool IsNoRoom(int posix_errno) noexcept {
#ifdef EDQUOT
  if (posix_errno == EDQUOT) return true;
#endif
  return posix_errno == ENOSPC || posix_errno == EFBIG;
}

// Steps that make a new entry in a directory: no room there is a full
// directory, not a full disk.
bool MakesAnEntry(FileStep step) noexcept {
  return step == FileStep::kCreate || step == FileStep::kRename;
}

}  // namespace

// A disk fills only when the data is made durable where the file system
// allocates late, so a sync counts as a write.
ErrorNumber ErrorNumberFor(int posix_errno, FileStep step) noexcept {
  // A terminal that cannot be read or written is a device that failed.
  if (step == FileStep::kTerminal) return error::kDeviceIoError;
  if (posix_errno == ENOENT) return NotFound(step);
  if (posix_errno == ENOTDIR) {
    return step == FileStep::kDirectory ? error::kDeviceUnavailable : error::kPathNotFound;
  }
  if (posix_errno == EMFILE || posix_errno == ENFILE) return error::kTooManyFiles;
  if (posix_errno == EACCES || posix_errno == EPERM || posix_errno == EISDIR) {
    return error::kPathFileAccessError;
  }
  if (posix_errno == EROFS || IsLockRefusal(posix_errno)) return error::kPermissionDenied;
  if (IsNoRoom(posix_errno)) return MakesAnEntry(step) ? error::kTooManyFiles : error::kDiskFull;
  if (const ErrorNumber medium = MediumFailure(posix_errno)) return medium;
  if (posix_errno == ENXIO || posix_errno == ENODEV) return error::kDeviceUnavailable;
  if (posix_errno == ENAMETOOLONG) return error::kBadFileName;
  return OtherRefusal(step);
}

}  // namespace kelda::runtime
