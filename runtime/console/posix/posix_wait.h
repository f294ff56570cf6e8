// Waiting on file descriptors, with poll() or with select(). Darwin's poll()
// cannot wait on terminal devices (it reports them as invalid), so there the
// terminal is waited on with select(); elsewhere poll() is used, which has no
// limit on the descriptor numbers. Both forms are built everywhere, so that
// each can be tried on any system.
#pragma once

#include <cstdint>
#include <span>

namespace kelda::runtime {

enum class WaitMethod : std::uint8_t { kPoll, kSelect };

// The method that works on terminal devices here.
inline constexpr WaitMethod kTerminalWaitMethod =
#if defined(__APPLE__)
    WaitMethod::kSelect;
#else
    WaitMethod::kPoll;
#endif

struct DescriptorWait {
  int fd = -1;               // negative: left out of the wait
  bool for_writing = false;  // wait until it takes bytes, not until it has some
  bool ready = false;        // set by the wait: a read or write would not block
};

// Waits at most `timeout_ms` milliseconds (without limit when negative)
// until one of `waits` (at most four) is ready, and marks each one that is. A descriptor
// that has hung up or failed counts as ready: the read or write that follows
// tells what happened. Answers 0 (also when the time ran out), EINTR when a
// signal ended the wait, or the errno of the failing call; with select, a
// descriptor at or above FD_SETSIZE, which select cannot take, answers
// EINVAL before anything is waited for.
int WaitForDescriptors(std::span<DescriptorWait> waits, int timeout_ms, WaitMethod method) noexcept;

}  // namespace kelda::runtime
