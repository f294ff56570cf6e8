#include "runtime/console/posix/posix_console_streams.h"

#include <cerrno>

#include "runtime/base/posix_waking_read.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

// A write that a signal interrupted is made again, unless the signal wants
// the program to act: then EINTR goes to the caller, which looks at what was
// recorded.

int DescriptorOutput::Write(std::string_view bytes, std::size_t& count) {
  for (;;) {
    const int failure = WriteUnlessWoken(descriptor_, wake_fd_, bytes.data(), bytes.size(), count);
    if (failure != EINTR || InterruptionMustEndTheWait()) return failure;
  }
}

int DescriptorInput::Read(char* buffer, std::size_t size, std::size_t& count) {
  return ReadUnlessWoken(descriptor_, wake_fd_, buffer, size, count);
}

}  // namespace kelda::runtime
