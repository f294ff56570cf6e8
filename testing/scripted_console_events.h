// The console's events in memory: a test says when an interrupt, a resize,
// a return from a stop or a request to end comes, and the console takes each
// as it would take the signal module's record of it.
#pragma once

#include <utility>

#include "runtime/base/run_time_error.h"
#include "runtime/console/console_events.h"

namespace kelda::testing {

class ScriptedConsoleEvents : public runtime::ConsoleEvents {
 public:
  // Ctrl-Break from outside the keyboard: like SIGINT it counts only while
  // a typed line is read.
  void Interrupt() noexcept {
    if (in_typed_line_) interrupt_ = true;
  }
  void Resize() noexcept { resize_ = true; }
  void Resume() noexcept { resumed_ = true; }
  void End(int signal_number) noexcept { ending_ = signal_number; }

  bool in_typed_line() const noexcept { return in_typed_line_; }
  int typed_lines() const noexcept { return typed_lines_; }

  void ThrowIfEnding() override {
    if (ending_ != 0) throw runtime::TerminationRequest{ending_};
  }
  void BeginTypedLine() noexcept override {
    interrupt_ = false;
    in_typed_line_ = true;
    ++typed_lines_;
  }
  void EndTypedLine() noexcept override { in_typed_line_ = false; }
  bool TakeInterrupt() noexcept override { return std::exchange(interrupt_, false); }
  bool TakeResize() noexcept override { return std::exchange(resize_, false); }
  bool TakeResumed() noexcept override { return std::exchange(resumed_, false); }

 private:
  bool in_typed_line_ = false;
  bool interrupt_ = false;
  bool resize_ = false;
  bool resumed_ = false;
  int ending_ = 0;
  int typed_lines_ = 0;
};

}  // namespace kelda::testing
