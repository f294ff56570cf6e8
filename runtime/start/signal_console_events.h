// The console's events as the signal module records them: Ctrl-Break as a
// SIGINT while a typed line is read (a console control event on Windows),
// SIGWINCH as a resize, the return from a stop as the terminal given back,
// and every ending signal as the request to end.
#pragma once

#include <optional>

#include "runtime/console/console_events.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

class SignalConsoleEvents final : public ConsoleEvents {
 public:
  void ThrowIfEnding() override { ThrowIfTerminationPending(); }
  void BeginTypedLine() noexcept override { typed_line_.emplace(); }
  void EndTypedLine() noexcept override { typed_line_.reset(); }
  bool TakeInterrupt() noexcept override { return TakeSignalEvent(SignalEvent::kInterrupt); }
  bool TakeResize() noexcept override { return TakeSignalEvent(SignalEvent::kResize); }
  bool TakeResumed() noexcept override { return TakeSignalEvent(SignalEvent::kResumed); }

 private:
  std::optional<TypedLineScope> typed_line_;
};

}  // namespace kelda::runtime
