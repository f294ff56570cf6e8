#include "runtime/base/posix_waking_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelda::runtime {

int ReadUnlessWoken(int fd, int wake_fd, char* buffer, std::size_t size,
                    std::size_t& count) noexcept {
  if (wake_fd >= 0) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) return errno;
    if (waits[1].revents != 0) {
      DrainWakeUpPipe(wake_fd);
      return EINTR;
    }
    // Anything on `fd`, a hang-up, a failure or a descriptor that poll
    // cannot watch: the read tells what it is, and a read that blocks still
    // returns EINTR on a signal.
  }
  const ssize_t got = read(fd, buffer, size);
  if (got < 0) return errno;
  count = static_cast<std::size_t>(got);
  return 0;
}

void DrainWakeUpPipe(int read_fd) noexcept {
  char bytes[64];
  while (read(read_fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace kelda::runtime
