#include "runtime/base/posix_waking_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelda::runtime {
namespace {

bool Readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

// A pipe standing for a stalled reader, and a wake-up pipe standing for the
// signal handlers'.
class WakingWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(out_), 0);
    ASSERT_EQ(pipe(wake_), 0);
    ASSERT_EQ(fcntl(wake_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : {out_[0], out_[1], wake_[0], wake_[1]}) close(fd);
  }
  // Fills the pipe until it takes no more, and leaves it blocking again.
  void Fill() {
    ASSERT_EQ(fcntl(out_[1], F_SETFL, O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (write(out_[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(fcntl(out_[1], F_SETFL, 0), 0);
  }
  void WakeUp() { ASSERT_EQ(write(wake_[1], "w", 1), 1); }

  int out_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
};

// The wake-up came before the write began: a write that sleeps would never
// see it.
TEST_F(WakingWriteTest, AStalledReaderAndAWakeUpAnswerEintrAtOnce) {
  Fill();
  WakeUp();
  std::size_t count = 99;
  EXPECT_EQ(WriteUnlessWoken(out_[1], wake_[0], "abc", 3, count), EINTR);
  EXPECT_EQ(count, 99u);
  EXPECT_FALSE(Readable(wake_[0])) << "the wake-up was not drained";
}

// The last bytes still go where they can; the wake-up stays for the next wait.
TEST_F(WakingWriteTest, AWritableDescriptorIsWrittenAlsoWhenWoken) {
  WakeUp();
  std::size_t count = 0;
  EXPECT_EQ(WriteUnlessWoken(out_[1], wake_[0], "abc", 3, count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(Readable(wake_[0]));
}

TEST_F(WakingWriteTest, APipeTakesAtMostPipeBufAfterTheWait) {
  const std::string many(3 * PIPE_BUF, 'y');
  std::size_t count = 0;
  EXPECT_EQ(WriteUnlessWoken(out_[1], wake_[0], many.data(), many.size(), count), 0);
  EXPECT_EQ(count, std::size_t{PIPE_BUF});
}

TEST_F(WakingWriteTest, AFileOnADiskIsWrittenWhole) {
  char name[] = "/tmp/kelda-waking-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  WakeUp();
  const std::string many(3 * PIPE_BUF, 'z');
  std::size_t count = 0;
  EXPECT_FALSE(WriteMayWait(file));
  EXPECT_EQ(WriteUnlessWoken(file, -1, many.data(), many.size(), count), 0);
  EXPECT_EQ(count, many.size());
  close(file);
}

TEST_F(WakingWriteTest, FailuresAnswerWithTheirErrno) {
  std::size_t count = 0;
  // A descriptor open for reading only refuses at once: nothing to wait for.
  EXPECT_FALSE(WriteMayWait(out_[0]));
  EXPECT_EQ(WriteUnlessWoken(out_[0], -1, "a", 1, count), EBADF);
}

}  // namespace
}  // namespace kelda::runtime
