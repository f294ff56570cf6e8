// A process that a test knows by its id but did not start itself: tmux or a
// shell in it did. The handle is opened while the process is known to be
// alive (a pidfd where the system has them), so a signal sent through it can
// never reach another process that took the id after this one was reaped.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace kelda::e2e {

class ProcessHandle {
 public:
  // Call only while `pid` is known to be alive, for example while the
  // program waits at its question or while the pane that runs it stands.
  explicit ProcessHandle(pid_t pid);
  ~ProcessHandle();
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  pid_t pid() const noexcept { return pid_; }
  bool Ended() const;
  // Sends `signal_number` to the process, or nothing once it has ended.
  void Signal(int signal_number) const;
  // Sends `signal_number` to every process of the group that the process
  // leads, as long as it lives (and so its group exists).
  void SignalGroup(int signal_number) const;
  // Polls until the process has ended; false when it still lives at `limit`.
  bool WaitForEnd(std::chrono::milliseconds limit) const;
  // Kills the process and waits for its end, unless it has ended already.
  void KillUnlessEnded() const;

 private:
  pid_t pid_;
  int pidfd_ = -1;
};

}  // namespace kelda::e2e
