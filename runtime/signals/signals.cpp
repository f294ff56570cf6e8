#include "runtime/signals/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "runtime/base/error_messages.h"
#include "runtime/base/run_time_error.h"
#include "runtime/signals/posix_pipe.h"

namespace kelda::runtime {
namespace {

using Hook = void (*)() noexcept;

// Everything a handler touches is a lock-free atomic, so it is safe to use
// from a handler.
std::atomic<int> termination_signal{0};
std::atomic<bool> break_pending{false};
std::atomic<int> typed_lines_open{0};
std::atomic<Hook> give_back_hook{nullptr};
std::atomic<Hook> take_again_hook{nullptr};
std::atomic<int> wake_read_fd{-1};
std::atomic<int> wake_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<Hook>::is_always_lock_free);

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// Some systems spell the flag as an unsigned constant; sa_flags is an int.
constexpr int kResetHandler = static_cast<int>(SA_RESETHAND);

// Handlers keep errno as they found it: the interrupted code may be about to
// read it.
class SavedErrno {
 public:
  SavedErrno() noexcept : saved_(errno) {}
  ~SavedErrno() { errno = saved_; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int saved_;
};

void Wake() noexcept {
  const char byte = 0;
  // A full pipe is awake already, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(wake_write_fd.load(), &byte, 1);
}

void CallHook(const std::atomic<Hook>& hook) noexcept {
  if (const Hook function = hook.load()) function();
}

void SetAction(int signal_number, void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;  // never SA_RESTART: a blocking read returns EINTR and looks
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void Unblock(int signal_number) noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnInterrupt(int) {
  const SavedErrno saved;
  if (typed_lines_open.load() == 0) return;
  break_pending.store(true);
  Wake();
}

void OnTermination(int signal_number) {
  const SavedErrno saved;
  int none = 0;
  termination_signal.compare_exchange_strong(none, signal_number);
  Wake();
}

// Installed with SA_RESETHAND: the raised signal meets the default action as
// soon as the handler returns.
void OnCrash(int signal_number) {
  CallHook(give_back_hook);
  raise(signal_number);
}

void OnStop(int signal_number) {
  const SavedErrno saved;
  CallHook(give_back_hook);
  SetAction(signal_number, SIG_DFL, 0);
  raise(signal_number);
  Unblock(signal_number);  // the process stops here until SIGCONT
  SetAction(signal_number, OnStop, 0);
  CallHook(take_again_hook);
  Wake();
}

void OpenWakePipe() {
  if (wake_read_fd.load() != -1) return;
  int fds[2];
  if (!OpenWakeUpPipe(fds)) throw StartupFailure{startup::kSignalSetup};
  wake_read_fd.store(fds[0]);
  wake_write_fd.store(fds[1]);
}

}  // namespace

void InstallSignalHandlers() {
  OpenWakePipe();
  SetAction(SIGINT, OnInterrupt, 0);
  for (int signal_number : kTerminationSignals) SetAction(signal_number, OnTermination, 0);
  for (int signal_number : kCrashSignals) SetAction(signal_number, OnCrash, kResetHandler);
  SetAction(SIGTSTP, OnStop, 0);
  for (int signal_number : kIgnoredSignals) SetAction(signal_number, SIG_IGN, 0);
}

void SetTerminalSignalHooks(TerminalSignalHooks hooks) noexcept {
  give_back_hook.store(hooks.give_back);
  take_again_hook.store(hooks.take_again);
}

int SignalWakeFd() noexcept {
  return wake_read_fd.load();
}

void DrainSignalWakeFd() noexcept {
  char bytes[64];
  while (read(wake_read_fd.load(), bytes, sizeof bytes) > 0) {
  }
}

void ThrowIfTerminationPending() {
  // The request stays recorded: once asked to end, every later wait ends too.
  // The flag carries no other data, so no ordering is needed to read it.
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

void EndAsSignal(int signal_number) {
  SetAction(signal_number, SIG_DFL, 0);
  Unblock(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace kelda::runtime
