#include "runtime/console/redirected_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "testing/memory_streams.h"

namespace kelda::runtime {
namespace {

std::string Drain(RedirectedInput& input) {
  std::string bytes;
  while (auto byte = input.NextByte()) bytes += static_cast<char>(*byte);
  return bytes;
}

TEST(RedirectedInputTest, HandsOutEveryByteAcrossReadsThenTheEnd) {
  testing::MemoryInput bytes(std::string("J\r\n\0\xff", 5), 2);
  RedirectedInput input(bytes);
  EXPECT_EQ(Drain(input), std::string("J\r\n\0\xff", 5));
  EXPECT_EQ(input.NextByte(), std::nullopt);
}

TEST(RedirectedInputTest, ReadsInBlocksNotByteByByte) {
  testing::MemoryInput bytes(std::string(1000, 'x'));
  RedirectedInput input(bytes);
  Drain(input);
  EXPECT_EQ(bytes.reads(), 2);  // one block, one end
}

TEST(RedirectedInputTest, StaysEndedOnceTheEndWasSeen) {
  testing::MemoryInput bytes("");
  RedirectedInput input(bytes);
  EXPECT_EQ(input.NextByte(), std::nullopt);
  EXPECT_EQ(input.NextByte(), std::nullopt);
  EXPECT_EQ(bytes.reads(), 1);
}

TEST(RedirectedInputTest, FailedReadRaisesItsError) {
  testing::MemoryInput bytes("a");
  bytes.FailAtEndWith(EIO);
  RedirectedInput input(bytes);
  EXPECT_EQ(input.NextByte(), 'a');
  try {
    input.NextByte();
    FAIL() << "no error raised";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), ErrorNumberFor(EIO, FileStep::kRead));
  }
}

TEST(RedirectedInputTest, InterruptedReadAsksTheCallerAndTriesAgain) {
  testing::MemoryInput bytes("");
  bytes.FailAtEndWith(EINTR);
  int interruptions = 0;
  RedirectedInput input(bytes, [&] { ++interruptions; });
  EXPECT_EQ(input.NextByte(), std::nullopt);
  EXPECT_EQ(interruptions, 1);
}

}  // namespace
}  // namespace kelda::runtime
