#include "runtime/console/posix/posix_console_streams.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/base/posix_waking_read.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

// A write that a signal interrupted is made again, unless the signal wants
// the program to act: then EINTR goes to the caller, which looks at what was
// recorded.

int DescriptorOutput::Write(std::string_view bytes, std::size_t& count) {
  for (;;) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written >= 0) {
      count = static_cast<std::size_t>(written);
      return 0;
    }
    if (errno != EINTR || InterruptionMustEndTheWait()) return errno;
  }
}

int DescriptorInput::Read(char* buffer, std::size_t size, std::size_t& count) {
  return ReadUnlessWoken(descriptor_, wake_fd_, buffer, size, count);
}

}  // namespace kelda::runtime
