// The one rule for a read that may wait (a FIFO, a pipe, a device) while a
// signal may ask the program to act: the read is never entered again behind
// the program's back. Whoever reads through here owns the retry, and looks
// at what the signal handlers recorded before every attempt.
#pragma once

#include <cstddef>

namespace kelda::runtime {

// Waits until `fd` has bytes to give (or has ended or failed) or `wake_fd`
// is readable, then reads up to `size` bytes once. `wake_fd` is the read end
// of the signal handlers' wake-up pipe, -1 for none: a handler that wrote to
// it since the caller last looked ends the wait at once, whenever the signal
// came, so no signal is lost between the caller's look and the read.
//
// A FIFO that no writer has opened yet is waited on until one comes, with
// or without `wake_fd`, as a reader that opened it blocking would.
//
// Answers 0 with `count` (0 at the end of the data), the errno of a failing
// call, or EINTR when a signal interrupted the wait or the read or woke the
// wait through `wake_fd`, which is drained then. On EINTR the caller looks
// at what was recorded and either gives up or calls again.
int ReadUnlessWoken(int fd, int wake_fd, char* buffer, std::size_t size,
                    std::size_t& count) noexcept;

// The same for a write: waits until `fd` takes bytes (or has failed) or
// `wake_fd` is readable, then writes once. To a descriptor whose other end
// can stall (a pipe, a FIFO, a terminal, a socket) it writes at most
// PIPE_BUF bytes, which a descriptor that poll calls writable takes without
// blocking: a signal that comes after the wait cannot be lost in a write
// that sleeps. A `wake_fd` of -1 writes at once, whole: for a descriptor
// whose write never waits (WriteMayWait), asked once, not at every write.
//
// Bytes that `fd` takes without waiting are written also when `wake_fd` is
// readable; EINTR comes only for a wake-up while `fd` takes none, so that
// after an ending signal (whose wake-up stays) the last bytes still go where
// they can, and nothing waits. Answers 0 with `count`, the errno of a
// failing call, or EINTR.
int WriteUnlessWoken(int fd, int wake_fd, const char* data, std::size_t size,
                     std::size_t& count) noexcept;

// Whether a write to `fd` may wait for another process: not for a file on a
// disk, nor for a descriptor open for reading only, which refuses at once.
bool WriteMayWait(int fd) noexcept;

// Reads a wake-up pipe's read end, which does not block, until it is empty.
void DrainWakeUpPipe(int read_fd) noexcept;

}  // namespace kelda::runtime
