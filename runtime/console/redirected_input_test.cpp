#include "runtime/console/redirected_input.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(RedirectedInputTest, InterruptedReadIsCheckedAgainAndTriedAgain) {
  testing::MemoryInput bytes("");
  bytes.FailAtEndWith(EINTR);
  int checks = 0;
  RedirectedInput input(bytes, [&] { ++checks; });
  EXPECT_EQ(input.NextByte(), std::nullopt);
  EXPECT_EQ(bytes.reads(), 2);
  EXPECT_EQ(checks, 2) << "before the read and before the read again";
}

// An input that does not stop giving bytes, as a device of zeros does; it
// ends after a thousand reads, so that a test that fails does not hang.
class EndlessInput : public ByteInput {
 public:
  int Read(char* buffer, std::size_t size, std::size_t& count) override {
    std::fill_n(buffer, size, 'a');
    count = ++reads_ > 1000 ? 0 : size;
    return 0;
  }

 private:
  int reads_ = 0;
};

// The check before every read, not only an interrupted one, is what lets a
// signal end the reading of an input that never blocks.
TEST(RedirectedInputTest, TheCheckBeforeEveryReadEndsAnEndlessInput) {
  EndlessInput endless;
  struct Stop {};
  int checks = 0;
  RedirectedInput input(endless, [&] {
    if (++checks == 3) throw Stop{};
  });
  const auto read_to_the_end = [&] {
    while (input.NextByte()) {
    }
  };
  EXPECT_THROW(read_to_the_end(), Stop);
  EXPECT_EQ(checks, 3);
}

}  // namespace
}  // namespace kelda::runtime
