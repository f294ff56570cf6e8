#include "runtime/base/posix_waking_read.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelda::runtime {
namespace {

// Whether `fd` is open for the access other than `only`: a descriptor open
// for the other access alone is never ready, and the call itself refuses.
bool OpenFor(int fd, int only_other) noexcept {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != only_other;
}

}  // namespace

int ReadUnlessWoken(int fd, int wake_fd, char* buffer, std::size_t size,
                    std::size_t& count) noexcept {
  // poll leaves out a negative `wake_fd`. A FIFO that no writer has opened
  // yet is not ready, where a read alone would find its end at once. A
  // descriptor open for writing only is read at once, and refuses.
  if (wake_fd >= 0 || OpenFor(fd, O_WRONLY)) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) return errno;
    if (waits[1].revents != 0) {
      DrainWakeUpPipe(wake_fd);
      return EINTR;
    }
  }
  // Anything on `fd`, a hang-up, a failure or a descriptor that poll cannot
  // watch: the read tells what it is, and a read that blocks still returns
  // EINTR on a signal.
  const ssize_t got = read(fd, buffer, size);
  if (got < 0) return errno;
  count = static_cast<std::size_t>(got);
  return 0;
}

bool WriteMayWait(int fd) noexcept {
  struct stat status {};
  return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode) &&
         OpenFor(fd, O_RDONLY);
}

int WriteUnlessWoken(int fd, int wake_fd, const char* data, std::size_t size,
                     std::size_t& count) noexcept {
  if (wake_fd >= 0) {
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) return errno;
    // What the descriptor takes without waiting is written, woken or not;
    // the wake-up stays for the next wait.
    if (waits[0].revents == 0) {
      DrainWakeUpPipe(wake_fd);
      return EINTR;
    }
    size = std::min<std::size_t>(size, PIPE_BUF);
  }
  const ssize_t written = write(fd, data, size);
  if (written < 0) return errno;
  count = static_cast<std::size_t>(written);
  return 0;
}

void DrainWakeUpPipe(int read_fd) noexcept {
  char bytes[64];
  while (read(read_fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace kelda::runtime
