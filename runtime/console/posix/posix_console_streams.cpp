/*
 * Retries a write that signals interrupt, until one must end the wait.
 */
#include "runtime/console/posix/posix_console_streams.h"

#include <cerrno>

#include "runtime/base/posix_waking_read.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

int DescriptorOutput::Write(std::string_view bytes, std::size_t& count) {
  for (;;) {
    const int failure = WriteUnlessWoken(descriptor_, wake_fd_, bytes.data(), bytes.size(), count);
    // 0 and errors other than EINTR return at once, without asking about signals.
    if (failure != EINTR || InterruptionMustEndTheWait()) return failure;
  }
}

}  // namespace kelda::runtime
