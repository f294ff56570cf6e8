#include "runtime/signals/posix_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/signals/signal_record.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

// Everything a handler touches is a lock-free atomic (here and in
// signal_record.h) or a buffer that the program fills before it publishes
// it, so it is safe to use from a handler.
std::atomic<int> wake_read_fd{-1};
std::atomic<int> wake_write_fd{-1};
// The read end of a pipe whose write end is closed: always readable, at its
// end. An ending signal puts it in the place of the wake-up read end.
std::atomic<int> ended_read_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The file to remove before the process dies. Two buffers, so that a handler
// never sees one half written: the program fills the one not in use and then
// switches to it. -1: no file.
#ifdef PATH_MAX
constexpr std::size_t kPathCapacity = PATH_MAX;
#else
constexpr std::size_t kPathCapacity = 1024;
#endif
std::array<std::array<char, kPathCapacity>, 2> removal_paths{};
std::array<std::atomic<int>, 2> removal_folders{};
std::atomic<int> removal_in_use{-1};

// The crash handler's own stack: a crash that is a stack overflow leaves no
// room on the program's. Static, so that no allocation can fail for it.
constexpr std::size_t kCrashStackSize = 64 * 1024;
alignas(16) std::array<char, kCrashStackSize> crash_stack{};

constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// Signals that a parent may leave ignored on purpose: nohup for SIGHUP, a
// shell without job control for the SIGINT and SIGQUIT of a background job.
constexpr int kInheritedIgnoreKept[] = {SIGHUP, SIGINT, SIGQUIT};
// Some systems spell the flags as unsigned constants; sa_flags is an int.
constexpr int kResetHandler = static_cast<int>(SA_RESETHAND);
constexpr int kRestart = static_cast<int>(SA_RESTART);
constexpr int kOnOwnStack = static_cast<int>(SA_ONSTACK);

// Handlers keep errno as they found it: the interrupted code may be about to
// read it.
struct SavedErrno {
  int saved = errno;
  ~SavedErrno() { errno = saved; }
};

void Wake() noexcept {
  const char byte = 0;
  // A full pipe is awake already, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(wake_write_fd.load(), &byte, 1);
}

void RemoveTheFile() noexcept {
  const int in_use = removal_in_use.load();
  if (in_use < 0) return;
  const auto slot = static_cast<std::size_t>(in_use);
  unlinkat(removal_folders[slot].load(), removal_paths[slot].data(), 0);
}

void SetAction(int signal_number, void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

bool IgnoredAtStart(int signal_number) noexcept {
  struct sigaction found {};
  return sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// As SetAction, unless the signal is one whose ignoring the program keeps
// and it was ignored when the program started.
void SetActionUnlessKeptIgnored(int signal_number, void (*handler)(int), int flags) noexcept {
  for (const int kept : kInheritedIgnoreKept) {
    if (kept == signal_number && IgnoredAtStart(signal_number)) return;
  }
  SetAction(signal_number, handler, flags);
}

void Unblock(int signal_number) noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnInterrupt(int) {
  const SavedErrno saved;
  if (signal_record::RecordInterruptInTypedLine()) Wake();
}

// Once asked to end, every later wait ends too: the wake-up read end
// becomes a descriptor that stays readable, so no drain can put a later
// wait to sleep. A wait already in poll has its byte.
void OnEnding(int signal_number) {
  const SavedErrno saved;
  signal_record::RecordTermination(signal_number);
  Wake();
  if (ended_read_fd.load() >= 0) dup2(ended_read_fd.load(), wake_read_fd.load());
}

void OnResize(int) {
  const SavedErrno saved;
  signal_record::Record(SignalEvent::kResize);
  Wake();
}

// Installed with SA_RESETHAND: the raised signal meets the default action as
// soon as the handler returns.
void OnCrash(int signal_number) {
  signal_record::GiveTerminalBack();
  RemoveTheFile();
  raise(signal_number);
}

// How often SIGCONT came: a stop that the system discarded (as it does in
// a process group that no shell controls) is followed by none.
std::atomic<unsigned> continues{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void TakeTerminalAgain() noexcept {
  if (!signal_record::TakeTerminalAgain()) return;
  signal_record::Record(SignalEvent::kResumed);
  Wake();
}

// The stop is undone by SIGCONT, whose handler takes the terminal again: the
// same for a stop that no handler sees (SIGSTOP).
void OnStop(int signal_number) {
  const SavedErrno saved;
  const unsigned continued_before = continues.load();
  signal_record::GiveTerminalBack();
  SetAction(signal_number, SIG_DFL, 0);
  raise(signal_number);
  // The process stops here until SIGCONT, whose handler has run when
  // this returns.
  Unblock(signal_number);
  SetAction(signal_number, OnStop, 0);
  if (continues.load() == continued_before) TakeTerminalAgain();
}

void OnContinue(int) {
  const SavedErrno saved;
  continues.fetch_add(1);
  TakeTerminalAgain();
}

bool SetNonBlockingAndCloseOnExec(int fd) noexcept {
  const int status_flags = fcntl(fd, F_GETFL);
  const int descriptor_flags = fcntl(fd, F_GETFD);
  return status_flags != -1 && descriptor_flags != -1 &&
         fcntl(fd, F_SETFL, status_flags | O_NONBLOCK) != -1 &&
         fcntl(fd, F_SETFD, descriptor_flags | FD_CLOEXEC) != -1;
}

void OpenWakePipe() {
  if (wake_read_fd.load() != -1) return;
  int fds[2];
  int ended[2];
  if (!OpenWakeUpPipe(fds)) throw StartupFailure{startup::kSignalSetup};
  if (!OpenWakeUpPipe(ended)) {
    close(fds[0]);
    close(fds[1]);
    throw StartupFailure{startup::kSignalSetup};
  }
  close(ended[1]);
  ended_read_fd.store(ended[0]);
  wake_read_fd.store(fds[0]);
  wake_write_fd.store(fds[1]);
}

}  // namespace

bool OpenWakeUpPipe(int (&fds)[2]) noexcept {
  if (pipe(fds) != 0) return false;
  if (SetNonBlockingAndCloseOnExec(fds[0]) && SetNonBlockingAndCloseOnExec(fds[1])) return true;
  close(fds[0]);
  close(fds[1]);
  fds[0] = fds[1] = -1;
  return false;
}

void InstallSignalHandlers() {
  OpenWakePipe();
  // First: a handler's wake-up that meets a read end already replaced
  // fails with EPIPE and raises nothing.
  for (int signal_number : kIgnoredSignals) SetAction(signal_number, SIG_IGN, 0);
  // Never SA_RESTART for the signals the program must act on: a blocking
  // read returns EINTR and the caller looks at what was recorded. A resize
  // only wakes a wait in poll, which is never restarted anyway.
  SetActionUnlessKeptIgnored(SIGINT, OnInterrupt, 0);
  for (int signal_number : EndingSignals()) {
    SetActionUnlessKeptIgnored(signal_number, OnEnding, 0);
  }
  // Without a stack of its own, a crash is still handled where there is room.
  stack_t own{};
  own.ss_sp = crash_stack.data();
  own.ss_size = crash_stack.size();
  const bool has_own_stack = sigaltstack(&own, nullptr) == 0;
  for (int signal_number : CrashSignals()) {
    SetAction(signal_number, OnCrash, kResetHandler | (has_own_stack ? kOnOwnStack : 0));
  }
  for (int signal_number : StopSignals()) SetAction(signal_number, OnStop, 0);
  // Going on interrupts no call the program must act on.
  SetAction(SIGCONT, OnContinue, kRestart);
  SetAction(SIGWINCH, OnResize, kRestart);
}

int SignalWakeFd() noexcept {
  return wake_read_fd.load();
}

void RemoveOnEndingSignal(int folder, const char* path) noexcept {
  if (path == nullptr || std::strlen(path) >= kPathCapacity) {
    removal_in_use.store(-1);
    return;
  }
  const int next = removal_in_use.load() == 0 ? 1 : 0;
  std::strcpy(removal_paths[static_cast<std::size_t>(next)].data(), path);
  removal_folders[static_cast<std::size_t>(next)].store(folder);
  removal_in_use.store(next);
}

void EndAsSignal(int signal_number) {
  RemoveTheFile();
  SetAction(signal_number, SIG_DFL, 0);
  Unblock(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);
}

std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGLOST
  signals.push_back(SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) signals.push_back(number);
#endif
  return signals;
}

std::vector<int> CrashSignals() {
  std::vector<int> signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGXCPU};
#ifdef SIGEMT
  signals.push_back(SIGEMT);
#endif
  return signals;
}

std::vector<int> StopSignals() {
  return {SIGTSTP, SIGTTIN, SIGTTOU};
}

}  // namespace kelda::runtime
