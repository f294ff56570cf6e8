// Signals on this target. Outside a typed line, SIGINT is ignored; while a
// typed line is read it counts as Ctrl-Break. SIGTERM, SIGHUP and SIGQUIT are
// only recorded: the program then closes its channels, gives the terminal
// back and ends as the signal would. Crash signals give the terminal back from
// the handler and are raised again. SIGTSTP gives the terminal back before the
// stop and takes it again on SIGCONT. SIGPIPE and SIGXFSZ are ignored, so the
// failing write reports an error instead.
#pragma once

namespace kelda::runtime {

// What the terminal does when a signal takes it away and gives it back. Both
// functions must be async-signal-safe.
struct TerminalSignalHooks {
  void (*give_back)() noexcept = nullptr;   // modes as found, cursor visible, no scroll region
  void (*take_again)() noexcept = nullptr;  // after SIGCONT: raw mode again, redraw requested
};

void InstallSignalHandlers();
void SetTerminalSignalHooks(TerminalSignalHooks hooks) noexcept;

// A descriptor that becomes readable whenever a handler recorded a signal, so
// that a wait for keys wakes up; -1 before InstallSignalHandlers.
int SignalWakeFd() noexcept;
// Empties the wake descriptor.
void DrainSignalWakeFd() noexcept;

// Throws TerminationRequest when SIGTERM, SIGHUP or SIGQUIT was recorded.
void ThrowIfTerminationPending();

// While a TypedLineScope lives, a SIGINT is recorded as Ctrl-Break.
class TypedLineScope {
 public:
  TypedLineScope() noexcept;
  ~TypedLineScope();
  TypedLineScope(const TypedLineScope&) = delete;
  TypedLineScope& operator=(const TypedLineScope&) = delete;
};
// True once (then cleared) when a SIGINT arrived inside a TypedLineScope.
bool TakeBreakSignal() noexcept;

// Restores the default action of `signal_number` and raises it again.
[[noreturn]] void EndAsSignal(int signal_number);

}  // namespace kelda::runtime
