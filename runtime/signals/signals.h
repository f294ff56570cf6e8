// Signals, and what they ask of the program. Every handler lives here; the
// rest of the program asks for what was recorded when it is ready to act on
// it: the console's wait for keys, the reading of a typed line, the pass.
//
// The rules: SIGINT counts only while a typed line is read, and then as
// Ctrl-Break. Every signal whose default action ends the process and does not
// dump core (SIGTERM, SIGHUP, SIGUSR1, SIGALRM, ...; SIGQUIT too) is only
// recorded as an ending: the program then closes its channels, gives the
// terminal back and ends as that signal. The signals of a crash (SIGSEGV,
// SIGABRT, ..., SIGSYS, SIGTRAP, SIGXCPU) give the terminal back from the
// handler and are raised again. SIGTSTP, SIGTTIN and SIGTTOU give the
// terminal back before the stop; SIGCONT takes it again and asks for the
// screen to be drawn again, whatever stopped the program (SIGSTOP too).
// SIGWINCH is recorded as a resize. SIGPIPE and SIGXFSZ are ignored, so the
// failing write reports an error instead. SIGHUP, SIGINT and SIGQUIT that
// the program was started with ignored (nohup, a background job of a shell
// without job control) stay ignored.
//
// The POSIX form is posix_signals.cpp, with its wake-up descriptor in
// posix_signals.h. On Windows (win32_signals.cpp, win32_signals.h) the
// console's control handler stands for SIGINT (Ctrl-C, Ctrl-Break) and the
// ending signals (the console closed, logging off, shutting down), an
// unhandled-exception filter and SIGABRT for the crash signals.
#pragma once

#include <cstdint>

namespace kelda::runtime {

// What a signal gives back and takes again on the terminal. Both functions
// must be async-signal-safe, and both leave the terminal alone while the
// program runs in the background, where it belongs to another.
struct TerminalSignalHooks {
  void (*give_back)() noexcept = nullptr;  // modes as found, cursor visible, no scroll region
  // When the program goes on (after a stop of any kind): raw mode, scroll
  // region and cursor again. False when nothing was taken, so there is no
  // screen to draw again.
  bool (*take_again)() noexcept = nullptr;
};

void InstallSignalHandlers();
void SetTerminalSignalHooks(TerminalSignalHooks hooks) noexcept;

// The events that a handler records and the program takes, each once.
enum class SignalEvent : std::uint8_t {
  kInterrupt,  // SIGINT while a typed line is read: Ctrl-Break
  kResize,     // the terminal has a new size
  kResumed,    // the program goes on after a stop, and has taken the terminal again
};

// True once for each time the event was recorded since it was last taken.
bool TakeSignalEvent(SignalEvent event) noexcept;

// The first ending signal recorded, 0 while there is none. It stays
// recorded: once asked to end, every later wait ends too.
int PendingTermination() noexcept;
// Throws TerminationRequest when an ending signal was recorded.
void ThrowIfTerminationPending();

// Whether a call that a signal interrupted must give up and let its caller
// act: an ending signal or an interrupt waits. Every other interruption is
// tried again where the system call is made.
bool InterruptionMustEndTheWait() noexcept;

// While a TypedLineScope lives, a SIGINT is recorded as an interrupt.
class TypedLineScope {
 public:
  TypedLineScope() noexcept;
  ~TypedLineScope();
  TypedLineScope(const TypedLineScope&) = delete;
  TypedLineScope& operator=(const TypedLineScope&) = delete;
};

// The file that a crash or an ending signal removes before the process dies
// (a file that must not outlive an unfinished run): `path` in the directory
// that `folder` holds open (a relative path is taken from there, wherever
// the directory has gone; on Windows from the current directory, which
// cannot move while the program is in it). The path is copied into a buffer
// prepared for the handlers; null forgets it. A path longer than the system
// takes is not kept.
void RemoveOnEndingSignal(int folder, const char* path) noexcept;

// Removes the file named by RemoveOnEndingSignal, restores the default
// action of `signal_number` and raises it again; exits with 128 plus the
// number when the signal does not end the process. On Windows it exits with
// 0xC000013A, the system's code for a console program that its console
// ended.
[[noreturn]] void EndAsSignal(int signal_number);

}  // namespace kelda::runtime
