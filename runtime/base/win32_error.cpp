#include "runtime/base/win32_error.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <type_traits>

#include "runtime/base/os_error.h"

namespace kelda::runtime {
namespace {

static_assert(std::is_same_v<DWORD, unsigned long>);

// Not every set of Windows headers names it.
#ifdef ERROR_DISK_QUOTA_EXCEEDED
constexpr DWORD kDiskQuotaExceeded = ERROR_DISK_QUOTA_EXCEEDED;
#else
constexpr DWORD kDiskQuotaExceeded = 1295;
#endif
// A disk whose format the system cannot read.
constexpr DWORD kDiskOfUnknownFormat = 26;

struct Win32Meaning {
  DWORD win32_error;
  int posix_errno;
};

// The one table. Where Windows has several codes for one cause, they all
// stand here.
constexpr Win32Meaning kMeanings[] = {
    // Names that are missing.
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_BAD_NETPATH, ENOTDIR},
    {ERROR_BAD_NET_NAME, ENOTDIR},
    // Names that the system's naming rules refuse.
    {ERROR_INVALID_NAME, ENAMETOOLONG},
    {ERROR_BAD_PATHNAME, ENAMETOOLONG},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    // Names that exist already (the exclusive creation, the no-replace rename).
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    // The limit on open files.
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    // Access denied, and the sharing and lock violations that deny it.
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_CANT_ACCESS_FILE, EACCES},
    {ERROR_DELETE_PENDING, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_DRIVE_LOCKED, EBUSY},
    {ERROR_BUSY, EBUSY},
    {ERROR_LOCK_VIOLATION, EAGAIN},
    {ERROR_WRITE_PROTECT, EROFS},
    // No room: on the disk, in the quota, in the directory.
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {kDiskQuotaExceeded, ENOSPC},
    {ERROR_CANNOT_MAKE, ENOSPC},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    // Drives and units.
    {ERROR_INVALID_DRIVE, ENODEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_BAD_UNIT, ENXIO},
    {ERROR_DEVICE_NOT_CONNECTED, ENXIO},
    {ERROR_DEVICE_REMOVED, ENXIO},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    // The medium.
    {ERROR_NOT_READY, os_failure::kNoMedium},
    {ERROR_NO_MEDIA_IN_DRIVE, os_failure::kNoMedium},
    {kDiskOfUnknownFormat, os_failure::kUnknownMedium},
    {ERROR_UNRECOGNIZED_MEDIA, os_failure::kUnknownMedium},
    {ERROR_WRITE_FAULT, os_failure::kWriteFault},
    {ERROR_CRC, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_SEEK, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_BAD_COMMAND, EIO},
    {ERROR_BAD_LENGTH, EIO},
    {ERROR_WRONG_DISK, EIO},
    {ERROR_OUT_OF_PAPER, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_DISK_OPERATION_FAILED, EIO},
    {ERROR_FILE_CORRUPT, EIO},
    {ERROR_DISK_CORRUPT, EIO},
    {ERROR_FILE_INVALID, EIO},
    {ERROR_NETNAME_DELETED, EIO},
    {ERROR_UNEXP_NET_ERR, EIO},
    // Everything else that has a meaning of its own.
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_NO_SYSTEM_RESOURCES, ENOMEM},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
};

}  // namespace

int ErrnoForWin32Error(unsigned long win32_error) noexcept {
  const auto* const found = std::find_if(
      std::begin(kMeanings), std::end(kMeanings),
      [win32_error](const Win32Meaning& meaning) { return meaning.win32_error == win32_error; });
  return found == std::end(kMeanings) ? EINVAL : found->posix_errno;
}

}  // namespace kelda::runtime
