/*
 * Puts the same waits through poll and through select, and checks the answer, the marks and, where
 * it matters, the time taken. Where both are waited on, entry 0 is the terminal and entry 1 the
 * pipe. A test that expects an early end gives a much longer limit, so a wait that merely ran out
 * is told apart by its marks or the clock.
 */
#include "runtime/console/posix/posix_wait.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include "testing/pseudo_terminal.h"

namespace kelda::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// Each case with both methods, over a pseudo-terminal and a pipe: what the
// console waits on, the keyboard and the signal handlers' wake-up pipe.
class WaitTest : public ::testing::TestWithParam<WaitMethod> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    ASSERT_EQ(pipe(pipe_.data()), 0);
  }
  void TearDown() override {
    for (int fd : pipe_) close(fd);
  }

  // The keyboard and the wake-up pipe, waited on for reading.
  std::array<DescriptorWait, 2> KeyboardAndWake() const {
    return {{{.fd = pty_.terminal}, {.fd = pipe_[0]}}};
  }

  testing::PseudoTerminal pty_;
  std::array<int, 2> pipe_{-1, -1};
};

TEST_P(WaitTest, NothingReadyEndsAfterTheTimeout) {
  auto waits = KeyboardAndWake();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WaitForDescriptors(waits, 60, GetParam()), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(55));
  EXPECT_FALSE(waits[0].ready);
  EXPECT_FALSE(waits[1].ready);
}

// A long limit is no short one: the wait lasts until the key comes.
TEST_P(WaitTest, TypedKeyEndsALongWaitAndMarksOnlyTheTerminal) {
  auto waits = KeyboardAndWake();
  // Typing needs a thread of its own, because this one is blocked in the wait.
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    pty_.Type("j\n");  // a whole line: the terminal is in canonical mode
  });
  const Clock::time_point start = Clock::now();
  const int failure = WaitForDescriptors(waits, 5000, GetParam());
  const Clock::duration waited = Clock::now() - start;
  typist.join();
  EXPECT_EQ(failure, 0);
  // The lower bound shows that the wait really blocked, the upper one that the key ended it and
  // not the limit of 5000 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(70));
  EXPECT_LT(waited, std::chrono::seconds(4));
  EXPECT_TRUE(waits[0].ready);
  EXPECT_FALSE(waits[1].ready);
}

TEST_P(WaitTest, WakeUpMarksOnlyThePipeAndWaitsWithoutLimit) {
  auto waits = KeyboardAndWake();
  // Written before the wait, which has no limit and would otherwise never end.
  ASSERT_EQ(write(pipe_[1], "w", 1), 1);
  EXPECT_EQ(WaitForDescriptors(waits, -1, GetParam()), 0);
  EXPECT_FALSE(waits[0].ready);
  EXPECT_TRUE(waits[1].ready);
}

TEST_P(WaitTest, HungUpTerminalCountsAsReady) {
  close(pty_.emulator);
  pty_.emulator = -1;
  auto waits = KeyboardAndWake();
  EXPECT_EQ(WaitForDescriptors(waits, 1000, GetParam()), 0);
  EXPECT_TRUE(waits[0].ready);
}

TEST_P(WaitTest, TerminalTakesBytesAndNegativeDescriptorsAreLeftOut) {
  // The entry left out keeps its place, so the marks still match by index.
  std::array<DescriptorWait, 2> waits{{{.fd = -1}, {.fd = pty_.terminal, .for_writing = true}}};
  EXPECT_EQ(WaitForDescriptors(waits, 1000, GetParam()), 0);
  EXPECT_FALSE(waits[0].ready);
  EXPECT_TRUE(waits[1].ready);
}

TEST_P(WaitTest, ClosedDescriptorIsNoSilentWait) {
  // Duplicating and closing gives a number that was just valid and is now free, while the pipe's
  // own ends stay open for TearDown.
  const int closed = dup(pipe_[0]);
  ASSERT_GE(closed, 0);
  close(closed);
  std::array<DescriptorWait, 1> waits{{{.fd = closed}}};
  const int failure = WaitForDescriptors(waits, 1000, GetParam());
  // poll marks it (a read then fails), select fails at once.
  EXPECT_TRUE(failure == EBADF || (failure == 0 && waits[0].ready)) << failure;
}

// select takes descriptors below FD_SETSIZE only; poll takes any.
TEST_P(WaitTest, DescriptorAboveTheSelectLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The limit is one above the highest number allowed: descriptor 1024 needs a limit of 1025.
  const rlim_t needed = static_cast<rlim_t>(FD_SETSIZE) + 1;
  if (limit.rlim_cur < needed) {
    if (limit.rlim_max < needed) GTEST_SKIP() << "the process may not open that many files";
    rlimit raised = limit;
    raised.rlim_cur = needed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  // dup2 picks the exact number, the first that select cannot take.
  const int high = dup2(pty_.terminal, FD_SETSIZE);
  ASSERT_EQ(high, FD_SETSIZE);
  pty_.Type("x\n");
  std::array<DescriptorWait, 1> waits{{{.fd = high}}};
  const int failure = WaitForDescriptors(waits, 1000, GetParam());
  close(high);
  // The limit holds for the whole process, so later tests get the old one back.
  setrlimit(RLIMIT_NOFILE, &limit);
  if (GetParam() == WaitMethod::kSelect) {
    // Refused although a line is waiting to be read.
    EXPECT_EQ(failure, EINVAL);
    EXPECT_FALSE(waits[0].ready);
  } else {
    EXPECT_EQ(failure, 0);
    EXPECT_TRUE(waits[0].ready);
  }
}

TEST(WaitLimitTest, MoreThanFourDescriptorsAreRefused) {
  // All five are negative and would be skipped, so it is the count alone that is refused.
  std::array<DescriptorWait, 5> waits{};
  EXPECT_EQ(WaitForDescriptors(waits, 0, WaitMethod::kPoll), EINVAL);
}

INSTANTIATE_TEST_SUITE_P(Methods, WaitTest,
                         ::testing::Values(WaitMethod::kPoll, WaitMethod::kSelect),
                         [](const auto& test) {
                           return test.param == WaitMethod::kPoll ? "Poll" : "Select";
                         });

}  // namespace
}  // namespace kelda::runtime
