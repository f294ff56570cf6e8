/*
 * Watches and signals a process by its id, through a Linux pidfd where one can be opened and
 * through kill() otherwise. Ended() is the common test: the waiting and killing methods poll it,
 * and nothing here reaps the process.
 */
#include "tests/e2e/process_handle.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <thread>

namespace kelda::e2e {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kKillLimit = std::chrono::seconds(10);

}  // namespace

ProcessHandle::ProcessHandle(pid_t pid) : pid_(pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  // On failure syscall() returns -1, which sends the other methods down the path by id.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
}

ProcessHandle::~ProcessHandle() {
  if (pidfd_ >= 0) close(pidfd_);
}

// A pidfd becomes readable when its process ends. Without one, the id is
// asked about, which is only as good as the id is still this process's.
bool ProcessHandle::Ended() const {
  if (pidfd_ >= 0) {
    pollfd wait{pidfd_, POLLIN, 0};
    return poll(&wait, 1, 0) != 0;
  }
  // Signal 0 delivers nothing and only checks that the id exists, which a zombie not yet reaped
  // still satisfies.
  return kill(pid_, 0) != 0;
}

void ProcessHandle::Signal(int signal_number) const {
#if defined(__linux__) && defined(SYS_pidfd_send_signal)
  if (pidfd_ >= 0) {
    syscall(SYS_pidfd_send_signal, pidfd_, signal_number, nullptr, 0);
    return;
  }
#endif
  if (!Ended()) kill(pid_, signal_number);
}

void ProcessHandle::SignalGroup(int signal_number) const {
  // A negative id addresses the process group whose id is pid_.
  if (!Ended()) kill(-pid_, signal_number);
}

bool ProcessHandle::WaitForEnd(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended()) {
    // Checked after Ended(), so a limit of 0 still asks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

void ProcessHandle::KillUnlessEnded() const {
  if (Ended()) return;
  Signal(SIGKILL);
  WaitForEnd(kKillLimit);
}

}  // namespace kelda::e2e
