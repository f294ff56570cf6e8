/*
 * Checks the switch into and out of raw mode, the signal hooks and the terminal device against a
 * real pseudo-terminal. The code under test gets the descriptor of the terminal side, while the
 * test types and listens at the emulator side and reads the modes back with tcgetattr. RawModeFrom
 * alone is checked on plain values. Tests of the device start in raw mode with an open wake-up
 * pipe, because their fixture sets up both after the base fixture has checked that the
 * pseudo-terminal opened.
 */
#include "runtime/console/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "runtime/signals/posix_pipe.h"

namespace kelda::runtime {

namespace {

// A pseudo-terminal: the program's side (`terminal`) and the side of the
// emulator (`emulator`) that sees what the program writes.
class PseudoTerminal {
 public:
  // A failed step returns early and leaves `terminal` at -1, which ok() reports; an emulator side
  // that did open is still closed by the destructor. O_NOCTTY keeps the pair from becoming the
  // test process's controlling terminal.
  PseudoTerminal() {
    emulator = posix_openpt(O_RDWR | O_NOCTTY);
    if (emulator < 0 || grantpt(emulator) != 0 || unlockpt(emulator) != 0) return;
    terminal = open(ptsname(emulator), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (terminal >= 0) close(terminal);
    if (emulator >= 0) close(emulator);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return emulator >= 0 && terminal >= 0; }

  // What the program wrote, as far as it arrives within `timeout_ms`.
  std::string Received(int timeout_ms = 200) const {
    std::string received;
    pollfd wait{emulator, POLLIN, 0};
    // The full timeout covers only the first bytes; after that 20 ms of silence ends the reading.
    // Expecting nothing therefore costs the whole timeout.
    while (poll(&wait, 1, timeout_ms) > 0) {
      std::array<char, 256> buffer;
      const ssize_t got = read(emulator, buffer.data(), buffer.size());
      if (got <= 0) break;
      received.append(buffer.data(), static_cast<std::size_t>(got));
      timeout_ms = 20;
    }
    return received;
  }

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(emulator, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  termios Modes() const {
    termios modes{};
    tcgetattr(terminal, &modes);
    return modes;
  }

  int emulator = -1;
  int terminal = -1;
};

bool Has(tcflag_t flags, tcflag_t flag) {
  return (flags & flag) != 0;
}

TEST(RawModeTest, KeysArriveUneditedUnechoedAndWithAllBitsWhileOutputStaysAsFound) {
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
  // CSIZE is a field of several bits, so it is masked and compared whole; where CS7 and CS8 share
  // a bit, Has would accept CS7 as well.
  EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_TRUE(Has(raw.c_cflag, CREAD));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

class PosixTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }

  PseudoTerminal pty_;
};

TEST_F(PosixTerminalTest, ControlEntersRawModeAndGivesTheModesBackAsFound) {
  const termios found = pty_.Modes();
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  // No count that could come up here, so the 0 below shows that EnterRawMode wrote it.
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
  // Until raw mode begins the terminal reports input only for a whole line, so without this wait
  // the count could be taken too early.
  pollfd line_typed{pty_.terminal, POLLIN, 0};  // the terminal has taken the line in
  ASSERT_EQ(poll(&line_typed, 1, 1000), 1);
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  std::size_t typed_before = 0;
  ASSERT_EQ(control.EnterRawMode(typed_before), 0);
  // `j`, `a` and the LF make 3. The bytes are counted but stay queued, as the Read below gets
  // them.
  EXPECT_EQ(typed_before, 3u);
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1};
  TerminalInput input;
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_EQ(input.bytes, "ja\n");
}

TEST_F(PosixTerminalTest, SignalHooksWriteThePreparedBytesAndSwitchTheModes) {
  PosixTerminalControl control{pty_.terminal, pty_.terminal};
  std::size_t typed_before = 0;
  ASSERT_EQ(control.EnterRawMode(typed_before), 0);
  // Only the later pair may show up below: preparing again replaces the earlier bytes.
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

  // -1 lets TearDown, which runs even after a failed SetUp, close descriptors that were never
  // opened without touching a real one.
  int wake_[2] = {-1, -1};
  PosixTerminalControl control_{pty_.terminal, pty_.terminal};
};

TEST_F(PosixDeviceTest, SizeIsTheTerminalsAndUnknownForOtherFiles) {
  // winsize names rows first, ScreenSize columns first: 12 rows and 40 columns come back as {40,
  // 12}.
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
  // The pipe's ends are swapped, so the output is the read end, where write fails with EBADF.
  PosixTerminalDevice device{wake_[1], wake_[0], -1};
  EXPECT_EQ(device.Write("x"), EBADF);
}

TEST_F(PosixDeviceTest, ReadBringsTypedBytesAsTheyAre) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0]};
  // Under ordinary modes CR would become LF, 3 would raise SIGINT and 19 would stop the output;
  // raw mode passes all four bytes.
  pty_.Type("a\r\x03\x13");
  TerminalInput input;
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_EQ(input.bytes, "a\r\x03\x13");
}

TEST_F(PosixDeviceTest, ReadEndsAfterItsTimeoutWithNothing) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0]};
  const auto start = std::chrono::steady_clock::now();
  TerminalInput input;
  ASSERT_EQ(device.Read(50, input), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_EQ(input.bytes, "");
  EXPECT_FALSE(input.ended);
}

TEST_F(PosixDeviceTest, WakeDescriptorEndsTheWaitAndIsDrained) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, wake_[0]};
  ASSERT_EQ(write(wake_[1], "ss", 2), 2);
  const auto start = std::chrono::steady_clock::now();
  TerminalInput input;
  ASSERT_EQ(device.Read(5000, input), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(input.bytes, "");
  char byte;
  // Needs a read end that does not block: on a blocking one this would hang, as wake_[1] is still
  // open.
  EXPECT_EQ(read(wake_[0], &byte, 1), -1) << "the wake-up is used up";
}

TEST_F(PosixDeviceTest, HungUpTerminalEndsTheInput) {
  PosixTerminalDevice device{pty_.terminal, pty_.terminal, -1};
  // Closing the last descriptor of the emulator side hangs the terminal up; Read answers that as
  // the end of the input, not as a failure.
  close(pty_.emulator);
  // Keeps the destructor from closing the same number twice.
  pty_.emulator = -1;
  TerminalInput input;
  ASSERT_EQ(device.Read(1000, input), 0);
  EXPECT_TRUE(input.ended);
}

}  // namespace
}  // namespace kelda::runtime
