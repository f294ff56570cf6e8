#include "runtime/base/win32_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"

namespace kelda::runtime {
namespace {

using Step = FileStep;

struct Win32Case {
  DWORD win32_error;
  Step step;
  ErrorNumber expected;
};

std::string Describe(const Win32Case& c) {
  return "Win32 error " + std::to_string(c.win32_error) + " at step " +
         std::to_string(static_cast<int>(c.step));
}

// The error numbers of the file tables, reached through the one mapping of
// errno values.
TEST(Win32ErrorTest, GivesTheNumberOfEachStepThroughTheErrnoMapping) {
  const Win32Case cases[] = {
      // Opening for reading.
      {ERROR_FILE_NOT_FOUND, Step::kOpenForReading, 53},
      {ERROR_PATH_NOT_FOUND, Step::kOpenForReading, 76},
      {ERROR_TOO_MANY_OPEN_FILES, Step::kOpenForReading, 67},
      {ERROR_ACCESS_DENIED, Step::kOpenForReading, 75},
      {ERROR_SHARING_VIOLATION, Step::kOpenForReading, 70},
      {ERROR_LOCK_VIOLATION, Step::kOpenForReading, 70},
      {ERROR_INVALID_PARAMETER, Step::kOpenForReading, 53},
      // Creating: a full directory, access denied, a missing path.
      {ERROR_CANNOT_MAKE, Step::kCreate, 67},
      {ERROR_DISK_FULL, Step::kCreate, 67},
      {ERROR_ACCESS_DENIED, Step::kCreate, 75},
      {ERROR_SHARING_VIOLATION, Step::kCreate, 70},
      {ERROR_PATH_NOT_FOUND, Step::kCreate, 76},
      {ERROR_TOO_MANY_OPEN_FILES, Step::kCreate, 67},
      {ERROR_INVALID_PARAMETER, Step::kCreate, 75},
      // Making the data durable, and giving the new file its name.
      {ERROR_DISK_FULL, Step::kSync, 61},
      {ERROR_ACCESS_DENIED, Step::kSync, 75},
      {ERROR_ALREADY_EXISTS, Step::kRename, 75},
      {ERROR_FILE_EXISTS, Step::kRename, 75},
      {ERROR_FILE_NOT_FOUND, Step::kRename, 53},
      {ERROR_DISK_FULL, Step::kRename, 67},
      {ERROR_ACCESS_DENIED, Step::kRename, 75},
      {ERROR_WRITE_PROTECT, Step::kRename, 70},
      // Reading, writing and closing.
      {ERROR_SHARING_VIOLATION, Step::kRead, 70},
      {ERROR_LOCK_VIOLATION, Step::kRead, 70},
      {ERROR_ACCESS_DENIED, Step::kRead, 75},
      {ERROR_INVALID_HANDLE, Step::kRead, 75},
      {ERROR_DISK_FULL, Step::kWrite, 61},
      {ERROR_HANDLE_DISK_FULL, Step::kWrite, 61},
      {1295, Step::kWrite, 61},  // a quota exceeded
      {ERROR_FILE_TOO_LARGE, Step::kWrite, 61},
      {ERROR_HANDLE_DISK_FULL, Step::kClose, 61},
      {ERROR_LOCK_VIOLATION, Step::kWrite, 70},
      {ERROR_ACCESS_DENIED, Step::kWrite, 75},
      // Medium failures, at whatever step they come.
      {ERROR_WRITE_PROTECT, Step::kCreate, 70},
      {ERROR_WRITE_PROTECT, Step::kWrite, 70},
      {ERROR_NOT_READY, Step::kOpenForReading, 71},
      {ERROR_NO_MEDIA_IN_DRIVE, Step::kRead, 71},
      {26, Step::kOpenForReading, 72},  // a disk whose format the system cannot read
      {ERROR_UNRECOGNIZED_MEDIA, Step::kRead, 72},
      {ERROR_WRITE_FAULT, Step::kWrite, 25},
      {ERROR_WRITE_FAULT, Step::kClose, 25},
      {ERROR_CRC, Step::kRead, 57},
      {ERROR_SECTOR_NOT_FOUND, Step::kRead, 57},
      {ERROR_SEEK, Step::kRead, 57},
      {ERROR_READ_FAULT, Step::kRead, 57},
      {ERROR_GEN_FAILURE, Step::kWrite, 57},
      {ERROR_GEN_FAILURE, Step::kOpenForReading, 57},
      {ERROR_BAD_UNIT, Step::kOpenForReading, 68},
      {ERROR_INVALID_DRIVE, Step::kCreate, 68},
      // Names the system refuses.
      {ERROR_INVALID_NAME, Step::kOpenForReading, 64},
      {ERROR_BAD_PATHNAME, Step::kCreate, 64},
      {ERROR_FILENAME_EXCED_RANGE, Step::kCreate, 64},
      // The current directory, and a directory that the name names.
      {ERROR_PATH_NOT_FOUND, Step::kDirectory, 68},
      {ERROR_INVALID_DRIVE, Step::kDirectory, 68},
      {ERROR_ACCESS_DENIED, Step::kDirectory, 75},
      {ERROR_PATH_NOT_FOUND, Step::kDirectoryPart, 76},
      {ERROR_DIRECTORY, Step::kDirectoryPart, 76},
  };
  for (const Win32Case& c : cases) {
    EXPECT_EQ(ErrorNumberFor(ErrnoForWin32Error(c.win32_error), c.step), c.expected) << Describe(c);
  }
}

// The values the channels and the file tests act on themselves: a missing
// file, and an existing name at the exclusive creation (another name is
// tried) and at the no-replace rename (refused with 75).
TEST(Win32ErrorTest, GivesTheErrnoValuesTheChannelsActOn) {
  EXPECT_EQ(ErrnoForWin32Error(ERROR_FILE_NOT_FOUND), ENOENT);
  EXPECT_EQ(ErrnoForWin32Error(ERROR_FILE_EXISTS), EEXIST);
  EXPECT_EQ(ErrnoForWin32Error(ERROR_ALREADY_EXISTS), EEXIST);
}

TEST(Win32ErrorTest, TakesAnUnknownCodeAsAnyOtherRefusal) {
  EXPECT_EQ(ErrnoForWin32Error(0xDEAD), EINVAL);
  EXPECT_EQ(ErrnoForWin32Error(ERROR_SUCCESS), EINVAL);
}

}  // namespace
}  // namespace kelda::runtime
