/*
 * Creates the pipe first and sets the flags on each end afterwards, so a failure in the second
 * step has to close both ends again.
 */
#include "runtime/signals/posix_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace kelda::runtime {
namespace {

bool SetNonBlockingAndCloseOnExec(int fd) noexcept {
  // O_NONBLOCK is a file status flag and FD_CLOEXEC a descriptor flag, so each set is read and
  // written back separately, keeping the bits already there.
  const int status_flags = fcntl(fd, F_GETFL);
  const int descriptor_flags = fcntl(fd, F_GETFD);
  return status_flags != -1 && descriptor_flags != -1 &&
         fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) != -1 &&
         fcntl(fd, F_SETFD, descriptor_flags | FD_CLOEXEC) != -1;
}

}  // namespace

bool OpenWakeUpPipe(int (&fds)[2]) noexcept {
  if (pipe(fds) != 0) return false;
  if (SetNonBlockingAndCloseOnExec(fds[0]) && SetNonBlockingAndCloseOnExec(fds[1])) return true;
  close(fds[0]);
  close(fds[1]);
  // The system may hand the closed numbers out again, so the caller must not keep them.
  fds[0] = fds[1] = -1;
  return false;
}

}  // namespace kelda::runtime
