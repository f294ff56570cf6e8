// The signals module on Windows (signals.h): the console's control handler,
// on a thread of its own, and the unhandled-exception filter stand for the
// signals. With the console's processed input off, Ctrl-C usually arrives as
// a key instead. There are no stops, and a new size of the console comes
// with its input, so the resize and resumed events are never recorded here.
#include "runtime/signals/win32_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

#include "runtime/base/run_time_error.h"
#include "runtime/base/win32_made_files.h"
#include "runtime/signals/signal_record.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

// The ending that closing the console, logging off and shutting down
// record: the program ends as SIGTERM would end it on POSIX.
constexpr int kConsoleClosed = SIGTERM;
// The exit code of a program that the console ended: the system's own code
// for a console program ended by Ctrl-C or by closing its window.
constexpr UINT kEndedExitCode = 0xC000013A;

std::atomic<HANDLE> wake_event{nullptr};
static_assert(std::atomic<HANDLE>::is_always_lock_free);

void Wake() noexcept {
  if (const HANDLE event = wake_event.load()) SetEvent(event);
}

// The files being made are given up by their handles (win32_made_files.h);
// a step of the program that hangs in the system with the state taken
// keeps them for no longer than this.
constexpr unsigned long kGiveUpWaitMs = 500;

void RemoveTheFile() noexcept {
  made_files::GiveUpAll(kGiveUpWaitMs);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (signal_record::RecordInterruptInTypedLine()) Wake();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      signal_record::RecordTermination(kConsoleClosed);
      made_files::SetEndPending();
      Wake();
      // The program ends the process once it has ended as asked, or the
      // handler does.
      FinishConsoleEnding(SystemConsoleEndingSteps());
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// abort: the C library ends the process after the handler.
void OnAbort(int) {
  signal_record::GiveTerminalBack();
  RemoveTheFile();
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  OnAbort(SIGABRT);
  return EXCEPTION_CONTINUE_SEARCH;  // the system's own end of a crash follows
}

}  // namespace

const ConsoleEndingSteps& SystemConsoleEndingSteps() noexcept {
  static const ConsoleEndingSteps steps{
      [](unsigned long milliseconds) { Sleep(milliseconds); },
      [] { signal_record::GiveTerminalBack(); }, [] { RemoveTheFile(); },
      // From the handler's thread, ExitProcess would run the detach of every
      // library while the main thread may hold a lock of the run-time: the
      // process ends at once instead, its clean-up done.
      [](unsigned int code) { TerminateProcess(GetCurrentProcess(), code); }};
  return steps;
}

void FinishConsoleEnding(const ConsoleEndingSteps& steps) noexcept {
  steps.wait(kConsoleEndingGraceMs);
  steps.give_back();
  steps.remove_file();
  steps.exit(kEndedExitCode);
}

HANDLE SignalWakeEvent() noexcept {
  return wake_event.load();
}

void InstallSignalHandlers() {
  // A drive that is not ready or a medium that is missing fails the call
  // that met it, never with a question to the user; a crash ends the
  // program at once, without a window that waits for the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
  if (wake_event.load() == nullptr) {
    // Resets itself when a wait takes it.
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) throw StartupFailure{startup::kSignalSetup};
    wake_event.store(event);
  }
  if (!SetConsoleCtrlHandler(OnControl, TRUE)) throw StartupFailure{startup::kSignalSetup};
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}

// The files being made are known by their handles already.
void RemoveOnEndingSignal(int, const char*) noexcept {}

// Windows has no signal to end as: the exit code is the system's own for a
// console program that its console ended, whatever the ending was.
void EndAsSignal(int) {
  RemoveTheFile();
  ExitProcess(kEndedExitCode);
}

}  // namespace kelda::runtime
