#include "runtime/console/redirected_output.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "testing/memory_streams.h"

namespace kelda::runtime {
namespace {

class RedirectedOutputTest : public ::testing::Test {
 protected:
  testing::MemoryOutput bytes_;
  RedirectedOutput output_{bytes_, 10};
};

TEST_F(RedirectedOutputTest, LineEndsAndLineFeedsInTextBecomeCrLf) {
  output_.Show("ab");
  output_.EndLine();
  output_.Show("c\nd");
  EXPECT_EQ(bytes_.bytes(), "ab\r\nc\r\nd");
}

TEST_F(RedirectedOutputTest, OtherBytesPassUnchanged) {
  const std::string all_but_line_feed = [] {
    std::string bytes;
    for (int code = 0; code < 256; ++code) {
      if (code != '\n') bytes += static_cast<char>(code);
    }
    return bytes;
  }();
  testing::MemoryOutput wide;
  RedirectedOutput output(wide, 1000);
  output.Show(all_but_line_feed);
  EXPECT_EQ(wide.bytes(), all_but_line_feed);
}

TEST_F(RedirectedOutputTest, ItemLongerThanTheRestOfTheRowStartsANewLine) {
  output_.Show("12345");
  output_.Show("67890");  // exactly the six cells left: fits
  output_.Show("x");      // column 11: nothing left
  EXPECT_EQ(bytes_.bytes(), "1234567890\r\nx");
}

TEST_F(RedirectedOutputTest, LineFitNeverBreaksAtColumnOneOrForEmptyItems) {
  output_.Show("this is longer than ten");
  output_.Show("");
  EXPECT_EQ(bytes_.bytes(), "this is longer than ten");
  EXPECT_EQ(output_.column(), 24);
}

TEST_F(RedirectedOutputTest, ControlCodesTenToThirteenResetTheColumn) {
  for (char code : {'\n', '\v', '\f', '\r'}) {
    testing::MemoryOutput bytes;
    RedirectedOutput output(bytes, 10);
    output.WriteBytes(std::string("12345678") + code);
    output.Show("abcdefghij");
    EXPECT_EQ(output.column(), 11) << int{code};
    EXPECT_EQ(bytes.bytes().find("\r\nabc"), std::string::npos) << int{code};
  }
  output_.WriteBytes("12345678\t");  // a tab is one more character
  output_.Show("ab");
  EXPECT_EQ(bytes_.bytes(), "12345678\t\r\nab");
}

TEST_F(RedirectedOutputTest, PartialWritesAreCompleted) {
  bytes_.TakeAtMost(3);
  output_.Show("abcdefgh");
  EXPECT_EQ(bytes_.bytes(), "abcdefgh");
}

TEST_F(RedirectedOutputTest, FailedWriteRaisesItsErrorOnceAndGivesUp) {
  bytes_.FailWith(ENOSPC);
  try {
    output_.Show("abc");
    FAIL() << "no error raised";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), ErrorNumberFor(ENOSPC, FileStep::kWrite));
  }
  EXPECT_NO_THROW(output_.EndLine());
  EXPECT_NO_THROW(output_.WriteBytes("report"));
  EXPECT_EQ(bytes_.writes(), 1);
}

}  // namespace
}  // namespace kelda::runtime
