/*
 * Finds out which descriptors can be read or written without blocking. WaitForDescriptors checks
 * the count, clears the marks and picks poll or select; the marks are set only after that call
 * succeeds, so a failure or a signal leaves them false.
 */
#include "runtime/console/posix/posix_wait.h"

#include <poll.h>
#include <sys/select.h>

#include <array>
#include <cerrno>

namespace kelda::runtime {
namespace {

// The console waits on two descriptors at most: the keyboard and the signal
// handlers' wake-up pipe.
constexpr std::size_t kMostWaits = 4;

int WaitWithPoll(std::span<DescriptorWait> waits, int timeout_ms) noexcept {
  std::array<pollfd, kMostWaits> polled{};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    // poll skips negative descriptors.
    polled[i] = {waits[i].fd, static_cast<short>(waits[i].for_writing ? POLLOUT : POLLIN), 0};
  }
  // Every negative limit becomes -1, the value that poll defines as endless.
  if (poll(polled.data(), static_cast<nfds_t>(waits.size()), timeout_ms < 0 ? -1 : timeout_ms) <
      0) {
    return errno;
  }
  // Hang-ups and errors are reported unasked, so any event counts.
  for (std::size_t i = 0; i < waits.size(); ++i) waits[i].ready = polled[i].revents != 0;
  return 0;
}

int WaitWithSelect(std::span<DescriptorWait> waits, int timeout_ms) noexcept {
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  int highest = -1;
  for (const DescriptorWait& wait : waits) {
    if (wait.fd < 0) continue;
    // FD_SET would write outside the set.
    if (wait.fd >= FD_SETSIZE) return EINVAL;
    FD_SET(wait.fd, wait.for_writing ? &writable : &readable);
    if (wait.fd > highest) highest = wait.fd;
  }
  timeval limit{};
  // 1500 ms becomes 1 s and 500000 us.
  limit.tv_sec = timeout_ms / 1000;
  limit.tv_usec = static_cast<decltype(limit.tv_usec)>((timeout_ms % 1000) * 1000);
  if (select(highest + 1, &readable, &writable, nullptr, timeout_ms < 0 ? nullptr : &limit) < 0) {
    return errno;
  }
  for (DescriptorWait& wait : waits) {
    // select has cut both sets down to the ready descriptors; negative ones were never added.
    wait.ready = wait.fd >= 0 && FD_ISSET(wait.fd, wait.for_writing ? &writable : &readable);
  }
  return 0;
}

}  // namespace

int WaitForDescriptors(std::span<DescriptorWait> waits, int timeout_ms,
                       WaitMethod method) noexcept {
  if (waits.size() > kMostWaits) return EINVAL;
  for (DescriptorWait& wait : waits) wait.ready = false;
  return method == WaitMethod::kSelect ? WaitWithSelect(waits, timeout_ms)
                                       : WaitWithPoll(waits, timeout_ms);
}

}  // namespace kelda::runtime
