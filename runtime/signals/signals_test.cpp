#include "runtime/signals/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/signals/posix_signals.h"

namespace kelda::runtime {
namespace {

// The handlers are process-wide, so every case runs in a child process that
// installs them; the child tells its findings through its exit code, or dies.
struct ChildEnd {
  bool exited = false;
  int exit_code = -1;
  int signal_number = 0;
};

constexpr int kChildFailed = 99;

template <typename Body>
pid_t StartChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // As if started by a shell with job control, whatever runs the tests:
    // an ignore of these would be kept.
    for (const int inherited : {SIGHUP, SIGINT, SIGQUIT}) signal(inherited, SIG_DFL);
    int code = kChildFailed;
    try {
      InstallSignalHandlers();
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

ChildEnd WaitForChild(pid_t pid) {
  int status = 0;
  ChildEnd end;
  if (waitpid(pid, &status, 0) != pid) return end;
  end.exited = WIFEXITED(status);
  if (end.exited) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal_number = WTERMSIG(status);
  return end;
}

template <typename Body>
ChildEnd RunInChild(Body body) {
  return WaitForChild(StartChild(body));
}

bool WakeFdReadable() {
  pollfd wake{SignalWakeFd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
}

// A pipe through which a child's terminal hooks report that they ran.
int hook_fd = -1;
void ReportGiveBack() noexcept {
  [[maybe_unused]] auto n = write(hook_fd, "g", 1);
}
bool ReportTakeAgain() noexcept {
  [[maybe_unused]] auto n = write(hook_fd, "t", 1);
  return true;
}
// What the child found, told through the same pipe.
void Report(const char* what) noexcept {
  [[maybe_unused]] auto n = write(hook_fd, what, std::strlen(what));
}

class HookPipe {
 public:
  HookPipe() {
    if (pipe(fds_) != 0) ADD_FAILURE() << "pipe";
    hook_fd = fds_[1];
  }
  ~HookPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  HookPipe(const HookPipe&) = delete;
  HookPipe& operator=(const HookPipe&) = delete;

  // What the hooks wrote; call after the child has ended.
  std::string Reported() {
    close(fds_[1]);
    fds_[1] = -1;
    std::string text;
    char byte;
    while (read(fds_[0], &byte, 1) == 1) text += byte;
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(Signals, EndingSignalEndsEveryInterruptedWait) {
  const ChildEnd end = RunInChild([]() -> int {
    if (InterruptionMustEndTheWait()) return 1;
    raise(SIGALRM);
    return InterruptionMustEndTheWait() && PendingTermination() == SIGALRM ? 0 : 2;
  });
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, NoTerminationIsPendingAtStart) {
  const ChildEnd end = RunInChild([]() -> int {
    ThrowIfTerminationPending();
    return WakeFdReadable() ? 1 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, TheFirstTerminationSignalIsTheOneToEndAs) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGHUP);
    raise(SIGTERM);
    try {
      ThrowIfTerminationPending();
    } catch (const TerminationRequest& request) {
      return request.signal_number == SIGHUP ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, InterruptIsIgnoredOutsideATypedLine) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGINT);
    return TakeSignalEvent(SignalEvent::kInterrupt) || WakeFdReadable() ? 1 : 0;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, InterruptInsideATypedLineIsTakenOnceAsBreak) {
  const ChildEnd end = RunInChild([]() -> int {
    const TypedLineScope typed_line;
    raise(SIGINT);
    if (!WakeFdReadable()) return 1;
    if (!InterruptionMustEndTheWait()) return 4;
    if (!TakeSignalEvent(SignalEvent::kInterrupt)) return 2;
    if (InterruptionMustEndTheWait()) return 5;
    return TakeSignalEvent(SignalEvent::kInterrupt) ? 3 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
}

// A resize only wakes a wait: it is no reason for an interrupted call to give up.
TEST(Signals, ResizeIsAnEventOfItsOwnThatWakes) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGWINCH);
    if (!WakeFdReadable()) return 1;
    if (InterruptionMustEndTheWait()) return 2;
    if (TakeSignalEvent(SignalEvent::kInterrupt) || TakeSignalEvent(SignalEvent::kResumed)) {
      return 3;
    }
    if (!TakeSignalEvent(SignalEvent::kResize)) return 4;
    return TakeSignalEvent(SignalEvent::kResize) ? 5 : 0;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, BreakLeftFromAnEarlierTypedLineDoesNotCarryOver) {
  const ChildEnd end = RunInChild([]() -> int {
    {
      const TypedLineScope first;
      raise(SIGINT);
    }
    raise(SIGINT);  // between the lines: no effect
    const TypedLineScope second;
    return TakeSignalEvent(SignalEvent::kInterrupt) ? 1 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, DrainEmptiesTheWakeFd) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGWINCH);
    raise(SIGCONT);
    DrainWakeUpPipe(SignalWakeFd());
    return WakeFdReadable() ? 1 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
}

// Once asked to end, no later wait may sleep: a drain, a resize after it,
// and another ending leave the wake-up descriptor readable.
TEST(Signals, AfterAnEndingTheWakeFdStaysReadable) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGTERM);
    for (int round = 0; round < 3; ++round) {
      DrainWakeUpPipe(SignalWakeFd());
      if (!WakeFdReadable()) return 1 + round;
      raise(round == 0 ? SIGWINCH : SIGQUIT);
    }
    return PendingTermination() == SIGTERM ? 0 : 9;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
}

// The write end of the wake-up pipe: the descriptor other than the read end
// on the same pipe; -1 when there is none to find.
int WakeWriteFd() {
  struct stat wake {};
  if (fstat(SignalWakeFd(), &wake) != 0) return -1;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat other {};
    if (fd != SignalWakeFd() && fstat(fd, &other) == 0 && S_ISFIFO(other.st_mode) &&
        other.st_ino == wake.st_ino && other.st_dev == wake.st_dev) {
      return fd;
    }
  }
  return -1;
}

// A handler whose wake-up write fails (the pipe is full) leaves errno as
// the interrupted code had it.
TEST(Signals, AHandlerLeavesErrnoAsItFoundIt) {
  const ChildEnd end = RunInChild([]() -> int {
    const int wake_write = WakeWriteFd();
    if (wake_write == -1) return 10;
    const char bytes[512] = {};
    while (write(wake_write, bytes, sizeof bytes) > 0) {
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 11;
    int step = 0;
    for (const int signal_number : {SIGWINCH, SIGTERM, SIGINT}) {
      ++step;
      const TypedLineScope typed_line;
      errno = ERANGE;
      raise(signal_number);
      if (errno != ERANGE) return step;
    }
    return 0;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0) << "10: no wake-up pipe found; 11: it did not fill; else the signal";
}

TEST(Signals, WriteToAClosedPipeFailsInsteadOfKilling) {
  const ChildEnd end = RunInChild([]() -> int {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    close(fds[0]);
    const bool failed = write(fds[1], "x", 1) == -1 && errno == EPIPE;
    return failed ? 0 : 2;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, BlockingReadReturnsWithEintr) {
  int idle[2];
  int ready[2];
  ASSERT_EQ(pipe(idle), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = StartChild([&]() -> int {
    close(idle[1]);
    [[maybe_unused]] auto n = write(ready[1], "r", 1);
    char byte;
    const bool interrupted = read(idle[0], &byte, 1) == -1 && errno == EINTR;
    return interrupted ? 0 : 1;
  });
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // Repeated, so that a signal that comes before the child's read is no loss.
  // A read that restarts would block for ever: give up after a second.
  int status = 0;
  for (int attempt = 0; waitpid(pid, &status, WNOHANG) == 0; ++attempt) {
    kill(pid, attempt < 100 ? SIGTERM : SIGKILL);
    usleep(10'000);
  }
  for (int fd : {idle[0], idle[1], ready[0], ready[1]}) close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, GivesTheTerminalBackAndDiesOfTheSignal) {
  HookPipe hooks;
  const int sent = GetParam();
  const ChildEnd end = RunInChild([sent] {
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    raise(sent);
    return 0;
  });
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal_number, sent);
  EXPECT_EQ(hooks.Reported(), "g");
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, ::testing::ValuesIn(CrashSignals()));

// A stop that a handler sees gives the terminal back first ("g"); SIGCONT
// takes it again ("t") and asks for the screen to be drawn again, after any
// stop: SIGSTOP, which no handler sees, too.
struct Stop {
  int signal_number;
  const char* reported;  // by the hooks over two stops and continues
};

void PrintTo(const Stop& stop, std::ostream* out) {
  *out << "signal " << stop.signal_number;
}

class StopSignal : public ::testing::TestWithParam<Stop> {};

TEST_P(StopSignal, TheTerminalIsTakenAgainAndTheScreenDrawnAfterContinue) {
  HookPipe hooks;
  const int sent = GetParam().signal_number;
  const pid_t pid = StartChild([sent] {
    // A stop signal is discarded in an orphaned process group, which the
    // test runner's group may be; a group of its own below this process is not.
    setpgid(0, 0);
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    raise(sent);
    DrainWakeUpPipe(SignalWakeFd());
    if (!TakeSignalEvent(SignalEvent::kResumed)) return 2;
    raise(sent);  // the handler is in place again for the next stop
    return WakeFdReadable() && TakeSignalEvent(SignalEvent::kResumed) ? 0 : 1;
  });
  for (int stop = 0; stop < 2; ++stop) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), sent);
    kill(pid, SIGCONT);  // stopped and not reaped: still this child
  }
  const ChildEnd end = WaitForChild(pid);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(hooks.Reported(), GetParam().reported);
}

std::vector<Stop> Stops() {
  std::vector<Stop> stops = {{SIGSTOP, "tt"}};
  for (const int caught : StopSignals()) stops.push_back({caught, "gtgt"});
  return stops;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::ValuesIn(Stops()),
                         [](const ::testing::TestParamInfo<Stop>& stop) {
                           return std::to_string(stop.param.signal_number);
                         });

// In a process group that no shell controls the system discards a stop, and
// no SIGCONT follows: the terminal given back is taken again at once.
TEST(Signals, AStopThatTheSystemDiscardsTakesTheTerminalAgainAtOnce) {
  HookPipe hooks;
  const ChildEnd end = RunInChild([]() -> int {
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    const pid_t inner = fork();
    if (inner == 0) {
      // A new session: its group has no parent in the session, so the
      // system discards the stop that the handler raises.
      setsid();
      raise(SIGTSTP);
      _exit(TakeSignalEvent(SignalEvent::kResumed) ? 0 : 3);
    }
    int status = 0;
    waitpid(inner, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
  });
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(hooks.Reported(), "gt");
}

// A parent that leaves SIGHUP, SIGINT or SIGQUIT ignored (nohup, a shell
// without job control) is obeyed; any other ignored ending signal is taken.
TEST(Signals, AnInheritedIgnoreIsKeptForHangUpInterruptAndQuitOnly) {
  const struct {
    int signal_number;
    bool kept;
  } cases[] = {{SIGHUP, true}, {SIGINT, true}, {SIGQUIT, true}, {SIGTERM, false}, {SIGUSR1, false}};
  for (const auto& c : cases) {
    const pid_t pid = fork();
    if (pid == 0) {
      signal(c.signal_number, SIG_IGN);
      InstallSignalHandlers();
      const TypedLineScope typed_line;  // where SIGINT counts
      raise(c.signal_number);
      const bool taken =
          PendingTermination() == c.signal_number || TakeSignalEvent(SignalEvent::kInterrupt);
      _exit(taken ? 1 : 0);
    }
    const ChildEnd end = WaitForChild(pid);
    EXPECT_TRUE(end.exited) << c.signal_number;
    EXPECT_EQ(end.exit_code, c.kept ? 0 : 1) << c.signal_number;
  }
}

TEST(EndAsSignal, EndsAsTheSignalEvenWhenItIsBlocked) {
  const ChildEnd end = RunInChild([]() -> int {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    EndAsSignal(SIGTERM);
  });
  EXPECT_EQ(end.signal_number, SIGTERM);
}

TEST(EndAsSignal, ExitsWith128PlusTheNumberWhenTheSignalDoesNotEndTheProcess) {
  const ChildEnd end = RunInChild([]() -> int { EndAsSignal(SIGWINCH); });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 128 + SIGWINCH);
}

// --- The file removed before the process dies ------------------------------

// A directory with files in it, for children that end and remove one.
class RemovalTest : public ::testing::Test {
 protected:
  RemovalTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelda-signals-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  }
  ~RemovalTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string File(const std::string& name) {
    const std::string path = (directory_ / name).string();
    std::ofstream(path) << "partial";
    return path;
  }

  std::filesystem::path directory_;
};

TEST_F(RemovalTest, CrashRemovesTheFile) {
  const std::string path = File(".SCENERY.CFG.unfinished");
  const ChildEnd end = RunInChild([&]() -> int {
    RemoveOnEndingSignal(AT_FDCWD, path.c_str());
    raise(SIGSEGV);
    return 0;
  });
  EXPECT_EQ(end.signal_number, SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Calls itself with a frame that no optimizer can drop, until the stack ends
// (never at this depth).
volatile int overflow_bottom = -1;
int Overflow(int depth) {
  if (depth == overflow_bottom) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return Overflow(depth + 1) + frame[0];
}

// A stack overflow leaves the handler no room on the program's stack: on a
// stack of its own it still gives the terminal back and removes the file.
TEST_F(RemovalTest, StackOverflowGivesTheTerminalBackAndRemovesTheFile) {
  const std::string path = File(".SCENERY.CFG.unfinished");
  HookPipe hooks;
  const ChildEnd end = RunInChild([&]() -> int {
    const rlimit small{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_STACK, &small);
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    RemoveOnEndingSignal(AT_FDCWD, path.c_str());
    return Overflow(0);
  });
  EXPECT_EQ(end.signal_number, SIGSEGV);
  EXPECT_EQ(hooks.Reported(), "g");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RemovalTest, EndAsSignalRemovesTheLastFileNamed) {
  const std::string first = File("first");
  const std::string second = File("second");
  const ChildEnd end = RunInChild([&]() -> int {
    RemoveOnEndingSignal(AT_FDCWD, first.c_str());
    RemoveOnEndingSignal(AT_FDCWD, second.c_str());
    EndAsSignal(SIGUSR1);
  });
  EXPECT_EQ(end.signal_number, SIGUSR1);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(RemovalTest, ForgottenOrOverlongPathRemovesNothing) {
  const std::string kept = File("kept");
  const std::string overlong = "/" + std::string(70000, 'x');
  for (const char* forget : {static_cast<const char*>(nullptr), overlong.c_str()}) {
    const ChildEnd end = RunInChild([&]() -> int {
      RemoveOnEndingSignal(AT_FDCWD, kept.c_str());
      RemoveOnEndingSignal(AT_FDCWD, forget);
      raise(SIGABRT);
      return 0;
    });
    EXPECT_EQ(end.signal_number, SIGABRT);
    EXPECT_TRUE(std::filesystem::exists(kept));
  }
}

// --- Ending signals, as the product's table lists them -----------------------

// The child tells through the pipe what it found after the signal: "r" when
// the signal was recorded and the wake-up pipe written, "k" when the file was
// still there. A "g" comes from the give-back hook, which an ending signal
// must not call: the program gives the terminal back on its way out.
class TerminationSignal : public RemovalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignal, IsOnlyRecordedThenTheRunEndsAsItAndRemovesTheFile) {
  HookPipe hooks;
  const int sent = GetParam();
  const std::string path = File(".SCENERY.CFG.unfinished");
  const ChildEnd end = RunInChild([&]() -> int {
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    RemoveOnEndingSignal(AT_FDCWD, path.c_str());
    raise(sent);
    if (PendingTermination() == sent && WakeFdReadable()) Report("r");
    if (access(path.c_str(), F_OK) == 0) Report("k");
    try {
      ThrowIfTerminationPending();
    } catch (const TerminationRequest& request) {
      EndAsSignal(request.signal_number);
    }
    return 0;
  });
  EXPECT_EQ(hooks.Reported(), "rk") << "the handler only records";
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal_number, sent);
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::ValuesIn(EndingSignals()));

// How a process that takes no signal meets `signal_number`, as the system
// decides it (in a child, which stops in a process group of its own).
enum class DefaultAction { kEnds, kStops, kNothing };

DefaultAction DefaultActionOf(int signal_number) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(pid, SIGKILL);  // stopped and not yet reaped: still this child
    waitpid(pid, &status, 0);
    return DefaultAction::kStops;
  }
  return WIFSIGNALED(status) ? DefaultAction::kEnds : DefaultAction::kNothing;
}

// Every signal that would end the process, asked of the system one number
// after the other, meets a handler: recorded as an ending, a crash that
// gives the terminal back first, or ignored on purpose. Only the numbers that the C library keeps
// for itself and refuses handlers for (32 and 33 with glibc) end the process
// as the system does.
TEST(Signals, EverySignalThatWouldEndTheProcessIsTakenCareOf) {
  int highest = 31;
#if defined(SIGRTMAX)
  highest = SIGRTMAX;
#endif
  std::vector<int> refused;
  for (int number = 1; number <= highest; ++number) {
    if (number == SIGKILL || number == SIGSTOP) continue;
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0) {
      refused.push_back(number);
      continue;
    }
    if (DefaultActionOf(number) != DefaultAction::kEnds) continue;
    HookPipe hooks;
    const ChildEnd end = RunInChild([number]() -> int {
      SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
      raise(number);
      if (PendingTermination() == number) Report("r");
      return 0;
    });
    const std::string reported = hooks.Reported();
    const bool recorded = reported == "r";
    const bool crash = reported == "g" && end.signal_number == number;
    const bool ignored = reported.empty() && end.exited && end.exit_code == 0;  // SIGPIPE, ...
    EXPECT_TRUE(recorded || crash || ignored) << "signal " << number << ": " << reported;
  }
#if defined(__GLIBC__)
  EXPECT_EQ(refused, (std::vector<int>{32, 33}));
#endif
}

// The file is named in the folder held open: it goes, wherever the folder
// has been moved since.
TEST_F(RemovalTest, TheFileGoesFromItsFolderWhereverTheFolderWent) {
  const std::filesystem::path before = directory_ / "before";
  const std::filesystem::path after = directory_ / "after";
  std::filesystem::create_directory(before);
  std::ofstream(before / ".SCENERY.CFG.unfinished") << "partial";
  const ChildEnd end = RunInChild([&]() -> int {
    const int folder = open(before.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveOnEndingSignal(folder, ".SCENERY.CFG.unfinished");
    if (rename(before.c_str(), after.c_str()) != 0) return 1;
    raise(SIGSEGV);
    return 0;
  });
  EXPECT_EQ(end.signal_number, SIGSEGV);
  EXPECT_TRUE(std::filesystem::is_directory(after));
  EXPECT_TRUE(std::filesystem::is_empty(after));
}

}  // namespace
}  // namespace kelda::runtime
