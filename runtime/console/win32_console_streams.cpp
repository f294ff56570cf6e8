/*
 * Moves bytes with one WriteFile or ReadFile per call and turns a failure into an errno value; a
 * call may move fewer bytes than asked, and `count` says how many.
 */
#include "runtime/console/win32_console_streams.h"

#include <windows.h>

#include <algorithm>

#include "runtime/base/win32_error.h"

namespace kelda::runtime {
namespace {

// Sizes are size_t but the Win32 calls take a DWORD: without the cap, 2^32 + 5 bytes would be cast
// to 5.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

DWORD TransferSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kLargestTransfer));
}

}  // namespace

int HandleOutput::Write(std::string_view bytes, std::size_t& count) {
  DWORD written = 0;
  if (!WriteFile(handle_, bytes.data(), TransferSize(bytes.size()), &written, nullptr)) {
    return ErrnoForWin32Error(GetLastError());
  }
  count = written;
  return 0;
}

int HandleInput::Read(char* buffer, std::size_t size, std::size_t& count) {
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, TransferSize(size), &got, nullptr)) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF) {
      return ErrnoForWin32Error(failure);
    }
    // The end of the input is a count of 0 with no error.
    got = 0;
  }
  count = got;
  return 0;
}

}  // namespace kelda::runtime
