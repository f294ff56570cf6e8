#include "runtime/console/posix/posix_console_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace
}  // namespace kelda::runtime
