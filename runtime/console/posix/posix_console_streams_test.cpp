#include "runtime/console/posix/posix_console_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "runtime/signals/posix_signals.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(ends_), 0); }
  void TearDown() override {
    for (int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  void CloseEnd(int index) {
    ::close(ends_[index]);
    ends_[index] = -1;
  }
  int ends_[2] = {-1, -1};
};

TEST_F(PipeTest, BytesWrittenAreReadThenTheEnd) {
  DescriptorOutput output(ends_[1]);
  DescriptorInput input(ends_[0]);
  std::size_t count = 0;
  ASSERT_EQ(output.Write(std::string("a\0\xff", 3), count), 0);
  EXPECT_EQ(count, 3u);
  CloseEnd(1);
  char buffer[8];
  ASSERT_EQ(input.Read(buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), std::string("a\0\xff", 3));
  ASSERT_EQ(input.Read(buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(PipeTest, FailuresAnswerWithTheirErrno) {
  std::size_t count = 0;
  char buffer[1];
  EXPECT_EQ(DescriptorInput(ends_[1]).Read(buffer, 1, count), EBADF);
  EXPECT_EQ(DescriptorOutput(ends_[0]).Write("x", count), EBADF);
}

// Whether a write may wait is asked once, of the descriptor: a disk file is
// written whole at once and a descriptor open for reading only refuses at
// once, even with a wake-up pending on the signals' pipe.
TEST_F(PipeTest, AFileOrADescriptorThatCannotWaitIsWrittenAtOnce) {
  char name[] = "/tmp/kelda-streams-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  ASSERT_EQ(::write(ends_[1], "w", 1), 1);  // the wake-up, pending
  const std::string many(3 * PIPE_BUF, 'z');
  std::size_t count = 0;
  EXPECT_EQ(DescriptorOutput(file, ends_[0]).Write(many, count), 0);
  EXPECT_EQ(count, many.size());
  ::close(file);
  int other[2];
  ASSERT_EQ(::pipe(other), 0);
  EXPECT_EQ(DescriptorOutput(other[0], ends_[0]).Write("x", count), EBADF);
  ::close(other[0]);
  ::close(other[1]);
}

// An ending signal that came before the write began, to a reader that takes
// nothing: the write answers EINTR instead of sleeping, and so does every
// write after it. Any other signal waits on. In a child, where the handlers
// may be installed; SIGALRM's default ends it should a write sleep.
TEST_F(PipeTest, AWriteToAStalledReaderEndsWithAPendingEnding) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 10;
    try {
      InstallSignalHandlers();
      signal(SIGALRM, SIG_DFL);
      alarm(10);
      fcntl(ends_[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, 'x');
      while (::write(ends_[1], block.data(), block.size()) > 0) {
      }
      fcntl(ends_[1], F_SETFL, 0);
      DescriptorOutput output(ends_[1], SignalWakeFd());
      std::size_t count = 0;
      raise(SIGWINCH);  // wakes, and must not end the write
      raise(SIGTERM);
      code = output.Write("abc", count) == EINTR && output.Write("abc", count) == EINTR ? 0 : 11;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the write slept: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kelda::runtime
