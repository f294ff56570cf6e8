// The signals module on Windows, where the console's control handler and
// the unhandled-exception filter stand for the signals.
//
// The control handler runs on a thread of its own. Ctrl-C and Ctrl-Break
// count only while a typed line is read, and then as Ctrl-Break (with the
// console's processed input off, Ctrl-C usually arrives as a key instead);
// elsewhere they do nothing. Closing the console window, logging off and
// shutting down are recorded as an ending, like SIGTERM on POSIX: the
// program closes its channels, removes the file being made and gives the
// console back. The system ends the process as soon as the handler returns
// from one of these, so the handler does not return: it waits a bounded
// time for the program to end, and ends it itself after that
// (win32_console_ending.h).
//
// A crash (an exception that nothing handles, or abort) gives the console
// back and removes the file being made before the process dies.
//
// There are no stops, and a new size of the console comes with its input,
// so the resize and resumed events are never recorded here.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string_view>

#include "runtime/base/run_time_error.h"
#include "runtime/signals/signal_record.h"
#include "runtime/signals/signals.h"
#include "runtime/signals/win32_console_ending.h"
#include "runtime/signals/win32_signal_wake.h"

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

// The file to remove before the process dies, as the Windows path that
// DeleteFileW takes. Two buffers, so that a handler never sees one half
// written: the program fills the one not in use and then switches to it.
// -1: no file.
constexpr std::size_t kPathCapacity = 32768;
std::array<std::array<wchar_t, kPathCapacity>, 2> removal_paths{};
std::atomic<int> removal_in_use{-1};

void Wake() noexcept {
  if (const HANDLE event = wake_event.load()) SetEvent(event);
}

void RemoveTheFile() noexcept {
  const int in_use = removal_in_use.load();
  if (in_use >= 0) DeleteFileW(removal_paths[static_cast<std::size_t>(in_use)].data());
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

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  signal_record::GiveTerminalBack();
  RemoveTheFile();
  return EXCEPTION_CONTINUE_SEARCH;  // the system's own end of a crash follows
}

// abort: the C library ends the process after the handler.
void OnAbort(int) {
  signal_record::GiveTerminalBack();
  RemoveTheFile();
}

// The Windows path of a program path (see win32_file_system.h), in the long
// form that no length of a path keeps from working: the root level is the
// drive (after \\?\) or the share (\\?\UNC\ in the place of its two
// backslashes), the levels are joined by backslashes and the names are
// UTF-8. False when it does not fit or is no UTF-8.
bool WindowsPathOf(const char* path, std::array<wchar_t, kPathCapacity>& out) noexcept {
  if (*path == '/') ++path;
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  constexpr std::wstring_view kLongSharePrefix = L"\\\\?\\UNC\\";
  const bool share = path[0] == '\\' && path[1] == '\\';
  if (share) path += 2;
  const std::wstring_view prefix = share ? kLongSharePrefix : kLongPrefix;
  const std::size_t length = std::strlen(path);
  if (length == 0 || prefix.size() + length >= kPathCapacity) return false;
  std::copy(prefix.begin(), prefix.end(), out.begin());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path,
                                        static_cast<int>(length), out.data() + prefix.size(),
                                        static_cast<int>(kPathCapacity - prefix.size() - 1));
  if (units <= 0) return false;
  const std::size_t end = prefix.size() + static_cast<std::size_t>(units);
  out[end] = L'\0';
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
               out.begin() + static_cast<std::ptrdiff_t>(end), L'/', L'\\');
  return true;
}

void Pause(unsigned long milliseconds) {
  Sleep(milliseconds);
}

void GiveTheTerminalBack() {
  signal_record::GiveTerminalBack();
}

void RemoveTheFileNow() {
  RemoveTheFile();
}

void EndTheProcess(unsigned int code) {
  ExitProcess(code);
}

}  // namespace

const ConsoleEndingSteps& SystemConsoleEndingSteps() noexcept {
  static const ConsoleEndingSteps steps{Pause, GiveTheTerminalBack, RemoveTheFileNow,
                                        EndTheProcess};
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

void RemoveOnEndingSignal(int, const char* path) noexcept {
  const int next = removal_in_use.load() == 0 ? 1 : 0;
  if (path == nullptr || !WindowsPathOf(path, removal_paths[static_cast<std::size_t>(next)])) {
    removal_in_use.store(-1);
    return;
  }
  removal_in_use.store(next);
}

// Windows has no signal to end as: the exit code is the system's own for a
// console program that its console ended, whatever the ending was.
void EndAsSignal(int) {
  RemoveTheFile();
  ExitProcess(kEndedExitCode);
}

}  // namespace kelda::runtime
