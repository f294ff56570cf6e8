/*
 * Drives raw mode, the signal hooks and the device's reads and writes against a pseudo-terminal,
 * whose emulator end plays both the user and the screen. Typed bytes go in there and must come out
 * of Read; what Write or a hook sends is collected there. The modes and the waiting input belong
 * to the terminal, so a control and a device on the same descriptor see each other's effect. The
 * device fixture enters raw mode before each of its tests.
 */
#include "runtime/console/posix/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "runtime/signals/posix_signals.h"
#include "testing/pseudo_terminal.h"

namespace kelda::runtime {

namespace {

using testing::PseudoTerminal;

// Enough for flags of a single bit. A field of several bits, such as CSIZE, has to be masked and
// compared as a whole.
bool Has(tcflag_t flags, tcflag_t flag) {
  return (flags & flag) != 0;
}

TEST(RawModeTest, KeysArriveUneditedUnechoedAndWithAllBitsWhileOutputStaysAsFound) {
  // The modes found mix flags that raw mode must clear with ones it must keep (ECHOE, IUTF8,
  // CREAD), so clearing too much fails as well as clearing too little.
  termios found{};
  found.c_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN | ECHOE;
  found.c_iflag = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | IUTF8;
  found.c_oflag = OPOST | ONLCR;
  found.c_cflag = CS7 | CREAD;
  const termios raw = RawModeFrom(found);
  const tcflag_t local_off[] = {ICANON, ECHO, ECHONL, ISIG, IEXTEN};
  const tcflag_t input_off[] = {IXON, IXOFF, ICRNL, INLCR, IGNCR, ISTRIP};
  for (tcflag_t flag : local_off) EXPECT_FALSE(Has(raw.c_lflag, flag)) << flag;
  for (tcflag_t flag : input_off) EXPECT_FALSE(Has(raw.c_iflag, flag)) << flag;
  EXPECT_TRUE(Has(raw.c_lflag, ECHOE));
  EXPECT_TRUE(Has(raw.c_iflag, IUTF8));
  EXPECT_EQ(raw.c_oflag, found.c_oflag);
  EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_TRUE(Has(raw.c_cflag, CREAD));
  // A read waits for at least one byte and has no timer of its own. Both start as 0 in the zeroed
  // modes, so the 1 has to be set by RawModeFrom.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

class PosixTerminalTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a terminal.
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }

  PseudoTerminal pty_;
};

TEST_F(PosixTerminalTest, ControlEntersRawModeAndGivesTheModesBackAsFound) {
  const termios found = pty_.Modes();
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  // A value that no count here would give, so that the 0 below proves that EnterRawMode wrote it.
  std::size_t typed_before = 99;
  ASSERT_EQ(control.EnterRawMode(typed_before), 0);
  EXPECT_EQ(typed_before, 0u);
  EXPECT_FALSE(Has(pty_.Modes().c_lflag, ICANON));
  EXPECT_FALSE(Has(pty_.Modes().c_lflag, ISIG));
  control.RestoreModes();
  const termios back = pty_.Modes();
  EXPECT_EQ(back.c_lflag, found.c_lflag);
  EXPECT_EQ(back.c_iflag, found.c_iflag);
  EXPECT_EQ(back.c_cc[VMIN], found.c_cc[VMIN]);
}

TEST_F(PosixTerminalTest, ControlFailsWithTheErrnoOnSomethingThatIsNoTerminal) {
  // Neither end of a pipe has terminal modes, so the first attempt to read or set them fails.
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  PosixTerminalControl control{ends[0], ends[1]};
  std::size_t typed_before = 0;
  EXPECT_EQ(control.EnterRawMode(typed_before), ENOTTY);
  close(ends[0]);
  close(ends[1]);
}

// A line typed before raw mode began waits in the terminal, its Enter
// turned into LF by the modes as found.
TEST_F(PosixTerminalTest, ControlCountsTheBytesTypedBeforeRawMode) {
  pty_.Type("ja\r");
  // In canonical mode the terminal is readable only once the line is complete. Without this wait
  // the bytes might be taken in under raw mode, and the Enter would then stay a CR.
  std::array<DescriptorWait, 1> line_typed{{{.fd = pty_.terminal}}};
  ASSERT_EQ(WaitForDescriptors(line_typed, 1000, kTerminalWaitMethod), 0);
  ASSERT_TRUE(line_typed[0].ready) << "the terminal has taken the line in";
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  std::size_t typed_before = 0;
  ASSERT_EQ(control.EnterRawMode(typed_before), 0);
  // Two letters and the LF that the Enter became.
  EXPECT_EQ(typed_before, 3u);
  // Entering raw mode must not throw the waiting bytes away: they are counted first and still read
  // afterwards.
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1};
  TerminalInput input;
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_EQ(input.bytes, "ja\n");
}

TEST_F(PosixTerminalTest, SignalHooksWriteThePreparedBytesAndSwitchTheModes) {
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  std::size_t typed_before = 0;
  ASSERT_EQ(control.EnterRawMode(typed_before), 0);
  // The second call must replace the first altogether. Had the length of "older" survived, the
  // hook would write "backr" instead of "back".
  control.PrepareSignalBytes("old", "older");
  control.PrepareSignalBytes("away", "back");
  const TerminalSignalHooks hooks = PosixTerminalSignalHooks();

  hooks.give_back();
  EXPECT_EQ(pty_.Received(), "away");
  EXPECT_TRUE(Has(pty_.Modes().c_lflag, ICANON));

  hooks.take_again();
  EXPECT_EQ(pty_.Received(), "back");
  EXPECT_FALSE(Has(pty_.Modes().c_lflag, ICANON));

  control.RestoreModes();
  hooks.give_back();  // after the modes are back the hooks do nothing
  EXPECT_EQ(pty_.Received(50), "");
}

// While another process group holds the terminal the program runs in the
// background: the hooks leave the modes and the screen alone, and the
// take-again tells that nothing was taken (so nothing is drawn again). The
// terminal is the controlling one of a child in a session of its own.
TEST_F(PosixTerminalTest, SignalHooksLeaveATerminalThatAnotherGroupHoldsAlone) {
  // A forked child leads no process group, which setsid requires, and the test process keeps its
  // own session. The exit status tells the parent which step went wrong: 2 for the session or
  // terminal, 3 for raw mode, 4 for the change of foreground group, 5 for a take-again that
  // claimed success.
  const pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0 || ioctl(pty_.terminal, TIOCSCTTY, 0) != 0) _exit(2);
    PosixTerminalControl control{pty_.terminal, pty_.terminal};
    std::size_t typed_before = 0;
    if (control.EnterRawMode(typed_before) != 0) _exit(3);
    control.PrepareSignalBytes("away", "back");
    const pid_t other = fork();
    if (other == 0) {
      setpgid(0, 0);
      // Keeps the group alive, and with it the terminal's foreground, until the kill below.
      pause();
      _exit(0);
    }
    // Set on both sides of the fork, since either process may run first: the group has to exist
    // before tcsetpgrp names it.
    setpgid(other, other);
    const bool background = tcsetpgrp(pty_.terminal, other) == 0;
    const TerminalSignalHooks hooks = PosixTerminalSignalHooks();
    hooks.give_back();
    const bool taken = hooks.take_again();
    kill(other, SIGKILL);  // its own child, not yet reaped
    waitpid(other, nullptr, 0);
    // No destructors: giving the modes back from the background would stop it.
    _exit(!background ? 4 : taken ? 5 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Neither "away" nor "back" reached the screen.
  EXPECT_EQ(pty_.Received(), "");
  EXPECT_FALSE(Has(pty_.Modes().c_lflag, ICANON)) << "the raw mode stays as it was";
}

// Adds a wake-up pipe and raw mode to the terminal. The terminal is a member of the base, so it is
// built before the control that uses it and outlives it.
class PosixDeviceTest : public PosixTerminalTest {
 protected:
  void SetUp() override {
    PosixTerminalTest::SetUp();
    ASSERT_TRUE(OpenWakeUpPipe(wake_));
    std::size_t typed_before = 0;
    ASSERT_EQ(control_.EnterRawMode(typed_before), 0);
  }
  void TearDown() override {
    close(wake_[0]);
    close(wake_[1]);
  }

  int wake_[2] = {-1, -1};
  PosixTerminalControl control_{pty_.terminal, pty_.terminal};
};

TEST_F(PosixDeviceTest, SizeIsTheTerminalsAndUnknownForOtherFiles) {
  // winsize names the rows first and ScreenSize the columns, so 12 rows of 40 columns come back as
  // {40, 12}.
  const winsize size{12, 40, 0, 0};
  ASSERT_EQ(ioctl(pty_.emulator, TIOCSWINSZ, &size), 0);
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1};
  EXPECT_EQ(device.Size(), (ScreenSize{40, 12}));

  PosixTerminalDevice not_a_terminal{wake_[0], wake_[1], -1};
  EXPECT_EQ(not_a_terminal.Size(), std::nullopt);
}

TEST_F(PosixDeviceTest, WriteReachesTheTerminal) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1};
  EXPECT_EQ(device.Write("\x1b[1;1Hframe"), 0);
  EXPECT_EQ(pty_.Received(), "\x1b[1;1Hframe");
}

TEST_F(PosixDeviceTest, FailedWriteAnswersWithItsErrno) {
  // The pipe's ends are swapped on purpose: writing to the end that is open for reading only gives
  // EBADF.
  PosixTerminalDevice device{wake_[1], wake_[0], -1};
  EXPECT_EQ(device.Write("x"), EBADF);
}

// Reading waits with poll, or with select as on Darwin, whose poll cannot
// wait on a terminal: both forms on every system.
class PosixDeviceWaitTest : public PosixDeviceTest,
                            public ::testing::WithParamInterface<WaitMethod> {};

TEST_P(PosixDeviceWaitTest, ReadBringsTypedBytesAsTheyAre) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0], GetParam()};
  // Under the usual modes the CR would become LF, 0x03 would raise SIGINT and 0x13 would stop the
  // output. In raw mode all four bytes must arrive.
  pty_.Type("a\r\x03\x13");
  TerminalInput input;
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_EQ(input.bytes, "a\r\x03\x13");
}

TEST_P(PosixDeviceWaitTest, ReadEndsAfterItsTimeoutWithNothing) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0], GetParam()};
  const auto start = std::chrono::steady_clock::now();
  TerminalInput input;
  ASSERT_EQ(device.Read(50, input), 0);
  // Slightly under the 50 ms asked for, to allow for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_EQ(input.bytes, "");
  EXPECT_FALSE(input.ended);
}

TEST_P(PosixDeviceWaitTest, WakeDescriptorEndsTheWaitAndIsDrained) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0], GetParam()};
  // Two bytes, as two signals might leave, so that draining only one of them would show.
  ASSERT_EQ(write(wake_[1], "ss", 2), 2);
  const auto start = std::chrono::steady_clock::now();
  TerminalInput input;
  ASSERT_EQ(device.Read(5000, input), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(input.bytes, "");
  char byte;
  // The write end is still open, so this read can answer -1 only because the empty pipe does not
  // block.
  EXPECT_EQ(read(wake_[0], &byte, 1), -1) << "the wake-up is used up";
}

TEST_P(PosixDeviceWaitTest, HungUpTerminalEndsTheInput) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1, GetParam()};
  close(pty_.emulator);
  // Marks the end as closed, so that its number is not used again.
  pty_.emulator = -1;
  TerminalInput input;
  // A hang-up is the end of the input and no failure, hence the answer 0.
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_TRUE(input.ended);
}

INSTANTIATE_TEST_SUITE_P(Methods, PosixDeviceWaitTest,
                         ::testing::Values(WaitMethod::kPoll, WaitMethod::kSelect),
                         [](const auto& test) {
                           return test.param == WaitMethod::kPoll ? "Poll" : "Select";
                         });

}  // namespace
}  // namespace kelda::runtime
