// The terminal seams on POSIX: bytes through file descriptors with poll,
// the size by TIOCGWINSZ and SIGWINCH, the modes by termios, and the signal
// hooks that give the terminal back and take it again.
#pragma once

#include <signal.h>
#include <termios.h>

#include "runtime/console/terminal.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

// The raw mode made from the modes found (see the definition for each flag).
termios RawModeFrom(const termios& found) noexcept;

// One at a time: it owns SIGWINCH while it lives.
class PosixTerminalDevice final : public TerminalDevice {
 public:
  // `wake_fd` (or -1) ends a wait when it becomes readable; draining it is
  // the owner's business.
  PosixTerminalDevice(int input_fd, int output_fd, int wake_fd);
  ~PosixTerminalDevice() override;
  PosixTerminalDevice(const PosixTerminalDevice&) = delete;
  PosixTerminalDevice& operator=(const PosixTerminalDevice&) = delete;

  void Write(std::string_view bytes) override;
  std::optional<ScreenSize> Size() override;
  TerminalInput Read(int timeout_ms) override;
  bool TakeResize() noexcept override;

 private:
  int input_fd_;
  int output_fd_;
  int wake_fd_;
  struct sigaction previous_winch_ {};
};

// One at a time: the signal hooks act on the modes it entered. Entering raw
// mode registers the hooks with SetTerminalSignalHooks; restoring the modes
// removes them.
class PosixTerminalControl final : public TerminalControl {
 public:
  // `terminal_fd` is the terminal whose modes change, `output_fd` where the
  // hooks write.
  PosixTerminalControl(int terminal_fd, int output_fd);
  ~PosixTerminalControl() override;
  PosixTerminalControl(const PosixTerminalControl&) = delete;
  PosixTerminalControl& operator=(const PosixTerminalControl&) = delete;

  // Throws StartupFailure{startup::kTerminalSetup} when the modes cannot
  // be read or set.
  void EnterRawMode() override;
  void RestoreModes() noexcept override;
  // Bytes longer than the hooks' buffers are cut; what the terminal prepares
  // is far shorter.
  void PrepareSignalBytes(std::string_view give_back,
                          std::string_view take_again) noexcept override;
  bool TakeRedrawRequest() noexcept override;
};

// The hooks that PosixTerminalControl registers: async-signal-safe, they
// use only write and tcsetattr.
TerminalSignalHooks PosixTerminalSignalHooks() noexcept;

}  // namespace kelda::runtime
