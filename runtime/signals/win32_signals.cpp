// Ctrl-C and Ctrl-Break on Windows. The console calls the control handler on
// a thread of its own; outside a typed line both keys do nothing, while a
// typed line is read they count as Ctrl-Break. Closing the console window,
// logging off and shutting down are left to the system, which ends the
// process. There is no wake descriptor: a wait for keys is woken by the
// console itself.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "runtime/base/error_messages.h"
#include "runtime/base/run_time_error.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

using Hook = void (*)() noexcept;

std::atomic<int> termination_signal{0};
std::atomic<bool> break_pending{false};
std::atomic<int> typed_lines_open{0};
std::atomic<Hook> give_back_hook{nullptr};
std::atomic<Hook> take_again_hook{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (typed_lines_open.load() > 0) break_pending.store(true);
  return TRUE;
}

}  // namespace

void InstallSignalHandlers() {
  if (!SetConsoleCtrlHandler(OnControl, TRUE)) throw StartupFailure{startup::kSignalSetup};
}

void SetTerminalSignalHooks(TerminalSignalHooks hooks) noexcept {
  give_back_hook.store(hooks.give_back);
  take_again_hook.store(hooks.take_again);
}

int SignalWakeFd() noexcept {
  return -1;
}

void DrainSignalWakeFd() noexcept {}

void ThrowIfTerminationPending() {
  if (const int signal_number = termination_signal.load(std::memory_order_relaxed)) {
    throw TerminationRequest{signal_number};
  }
}

// A Ctrl-C left over from an earlier line must not break the new one.
TypedLineScope::TypedLineScope() noexcept {
  break_pending.store(false);
  typed_lines_open.fetch_add(1);
}

TypedLineScope::~TypedLineScope() {
  typed_lines_open.fetch_sub(1);
}

bool TakeBreakSignal() noexcept {
  return break_pending.exchange(false);
}

// Windows has no signal to end as; the exit code tells it as a shell would.
void EndAsSignal(int signal_number) {
  if (const Hook give_back = give_back_hook.load()) give_back();
  std::_Exit(128 + signal_number);
}

}  // namespace kelda::runtime
