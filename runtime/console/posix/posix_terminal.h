// The terminal seams on POSIX: bytes through file descriptors, waited on
// with poll or select (posix_wait.h),
// the size by TIOCGWINSZ, the modes by termios, and the signal hooks that
// give the terminal back and take it again. Resizes, stops and the signals
// that end a wait are the signal module's: its wake-up descriptor ends a
// wait, and the console takes what it recorded (console_events.h).
#pragma once

#include <termios.h>

#include "runtime/console/posix/posix_wait.h"
#include "runtime/console/terminal.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

// The raw mode made from the modes found (see the definition for each flag).
termios RawModeFrom(const termios& found) noexcept;

class PosixTerminalDevice final : public TerminalDevice {
 public:
  // `wake_fd` (or -1) ends a wait when it becomes readable; the device
  // drains it (it must be non-blocking, see posix_signals.h). `method` is how
  // the descriptors are waited on.
  PosixTerminalDevice(int input_fd, int output_fd, int wake_fd,
                      WaitMethod method = kTerminalWaitMethod) noexcept
      : input_fd_(input_fd), output_fd_(output_fd), wake_fd_(wake_fd), method_(method) {}

  int Write(std::string_view bytes) override;
  std::optional<ScreenSize> Size() override;
  int Read(int timeout_ms, TerminalInput& input) override;

 private:
  int input_fd_;
  int output_fd_;
  int wake_fd_;
  WaitMethod method_;
};

// One at a time: the signal hooks act on the modes it entered. Entering raw
// mode registers the hooks with SetTerminalSignalHooks; restoring the modes
// removes them.
class PosixTerminalControl final : public TerminalControl {
 public:
  // `terminal_fd` is the terminal whose modes change and whose input is
  // counted, `output_fd` where the hooks write.
  PosixTerminalControl(int terminal_fd, int output_fd);
  ~PosixTerminalControl() override;
  PosixTerminalControl(const PosixTerminalControl&) = delete;
  PosixTerminalControl& operator=(const PosixTerminalControl&) = delete;

  int EnterRawMode(std::size_t& typed_before) override;
  void RestoreModes() noexcept override;
  // Bytes longer than the hooks' buffers are cut; what the terminal prepares
  // is far shorter.
  void PrepareSignalBytes(std::string_view give_back,
                          std::string_view take_again) noexcept override;
};

// The hooks that PosixTerminalControl registers: async-signal-safe, they
// use only write, tcsetattr, tcgetpgrp and getpgrp.
TerminalSignalHooks PosixTerminalSignalHooks() noexcept;

}  // namespace kelda::runtime
