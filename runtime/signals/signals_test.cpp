#include "runtime/signals/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "runtime/base/run_time_error.h"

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
void ReportTakeAgain() noexcept {
  [[maybe_unused]] auto n = write(hook_fd, "t", 1);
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

class TerminationSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignal, IsOnlyRecordedThenTheProgramEndsAsIt) {
  const int sent = GetParam();
  const ChildEnd end = RunInChild([sent] {
    raise(sent);
    if (!WakeFdReadable()) return 1;
    for (;;) {
      try {
        ThrowIfTerminationPending();
      } catch (const TerminationRequest& request) {
        EndAsSignal(request.signal_number);
      }
    }
  });
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal_number, sent);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT));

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
    return TakeBreakSignal() || WakeFdReadable() ? 1 : 0;
  });
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, InterruptInsideATypedLineIsTakenOnceAsBreak) {
  const ChildEnd end = RunInChild([]() -> int {
    const TypedLineScope typed_line;
    raise(SIGINT);
    if (!WakeFdReadable()) return 1;
    if (!TakeBreakSignal()) return 2;
    return TakeBreakSignal() ? 3 : 0;
  });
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
    return TakeBreakSignal() ? 1 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
}

TEST(Signals, DrainEmptiesTheWakeFd) {
  const ChildEnd end = RunInChild([]() -> int {
    raise(SIGTERM);
    raise(SIGQUIT);
    DrainSignalWakeFd();
    return WakeFdReadable() ? 1 : 0;
  });
  EXPECT_EQ(end.exit_code, 0);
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

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL));

TEST(Signals, StopGivesTheTerminalBackAndTakesItAgainAfterContinue) {
  HookPipe hooks;
  const pid_t pid = StartChild([] {
    // A stop signal is discarded in an orphaned process group, which the
    // test runner's group may be; a group of its own below this process is not.
    setpgid(0, 0);
    SetTerminalSignalHooks({ReportGiveBack, ReportTakeAgain});
    raise(SIGTSTP);
    DrainSignalWakeFd();
    raise(SIGTSTP);  // the handler is in place again for the next stop
    return WakeFdReadable() ? 0 : 1;
  });
  for (int stop = 0; stop < 2; ++stop) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    kill(pid, SIGCONT);
  }
  const ChildEnd end = WaitForChild(pid);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(hooks.Reported(), "gtgt");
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

}  // namespace
}  // namespace kelda::runtime
