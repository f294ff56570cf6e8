/*
 * Shows text through a RedirectedOutput into memory and compares the bytes, and in places the
 * number of writes, with what is expected. The first tests cover line ends and the line-fit rule
 * on a row of ten, the later ones partial, interrupted and failing writes. Since bytes are held
 * back, most tests flush before they compare.
 */
#include "runtime/console/redirected_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "testing/memory_streams.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

class RedirectedOutputTest : public ::testing::Test {
 protected:
  testing::MemoryOutput bytes_;
  // The output keeps a reference to bytes_, which is therefore declared first and destroyed last.
  RedirectedOutput output_{bytes_, 10};
};

TEST_F(RedirectedOutputTest, LineEndsAndLineFeedsInTextBecomeCrLf) {
  output_.Show("ab");
  output_.EndLine();
  // No flush is needed here: the line feed inside the item sends out everything held, the "d"
  // after it too.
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
  // The row is far wider than the 255 bytes, so the line-fit rule cannot add a line end to them.
  RedirectedOutput output(wide, 1000);
  output.Show(all_but_line_feed);
  output.Flush();
  EXPECT_EQ(wide.bytes(), all_but_line_feed);
}

TEST_F(RedirectedOutputTest, ItemLongerThanTheRestOfTheRowStartsANewLine) {
  output_.Show("12345");
  output_.Show("67890");  // exactly the six cells left: fits
  output_.Show("x");      // column 11: nothing left
  output_.Flush();
  EXPECT_EQ(bytes_.bytes(), "1234567890\r\nx");
}

TEST_F(RedirectedOutputTest, LineFitNeverBreaksAtColumnOneOrForEmptyItems) {
  // The 23 characters exceed the row, but at column 1 a new line would gain nothing. They leave
  // the column at 24.
  output_.Show("this is longer than ten");
  output_.Show("");
  output_.Flush();
  EXPECT_EQ(bytes_.bytes(), "this is longer than ten");
  // The column counted on past the margin: the next item starts a new line.
  output_.Show("x");
  output_.Flush();
  EXPECT_EQ(bytes_.bytes(), "this is longer than ten\r\nx");
}

TEST_F(RedirectedOutputTest, ControlCodesTenToThirteenResetTheColumn) {
  for (char code : {'\n', '\v', '\f', '\r'}) {
    testing::MemoryOutput bytes;
    RedirectedOutput output(bytes, 10);
    // Eight characters lead to column 9, and the control code has to set it back to 1. Only then
    // do the ten letters fit; had the code counted as a character, they would start at column 10
    // and be moved to a new line.
    output.WriteBytes(std::string("12345678") + code);
    output.Show("abcdefghij");
    output.Show("y");  // column 11: a new line
    output.Flush();
    EXPECT_EQ(bytes.bytes().find("\r\nabc"), std::string::npos) << int{code};
    EXPECT_NE(bytes.bytes().find("abcdefghij\r\ny"), std::string::npos) << int{code};
  }
  // Eight characters and the tab lead to column 10, where one cell is left for the two of "ab".
  output_.WriteBytes("12345678\t");  // a tab is one more character
  output_.Show("ab");
  output_.Flush();
  EXPECT_EQ(bytes_.bytes(), "12345678\t\r\nab");
}

TEST_F(RedirectedOutputTest, PartialWritesAreCompleted) {
  // Eight bytes at three a time need several writes: 3, 3 and 2.
  bytes_.TakeAtMost(3);
  output_.Show("abcdefgh");
  output_.Flush();
  EXPECT_EQ(bytes_.bytes(), "abcdefgh");
}

TEST_F(RedirectedOutputTest, BytesGoOutAtALineEndOrAFlush) {
  output_.Show("ab");
  output_.WriteBytes("cd");
  EXPECT_EQ(bytes_.writes(), 0);
  output_.EndLine();
  EXPECT_EQ(bytes_.writes(), 1);
  output_.Show("e\nf");  // a line feed in the text is a line end too
  EXPECT_EQ(bytes_.writes(), 2);
  output_.Flush();
  output_.Flush();  // nothing left: no write
  EXPECT_EQ(bytes_.writes(), 2);
  EXPECT_EQ(bytes_.bytes(), "abcd\r\ne\r\nf");
}

// A signal that wants attention interrupts the write; the caller acts on it
// and the write goes on, or is abandoned.
TEST_F(RedirectedOutputTest, InterruptedWriteAsksTheCallerThenGoesOn) {
  class InterruptedOnce : public ByteOutput {
   public:
    int Write(std::string_view bytes, std::size_t& count) override {
      // The interrupted call takes nothing and leaves count alone; the repeated one gets the same
      // bytes again.
      if (calls_++ == 0) return EINTR;
      taken += bytes;
      count = bytes.size();
      return 0;
    }
    std::string taken;

   private:
    int calls_ = 0;
  } interrupted;
  int asked = 0;
  RedirectedOutput output(interrupted, 10, [&] { ++asked; });
  output.WriteBytes("x");
  output.EndLine();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(interrupted.taken, "x\r\n");
}

TEST_F(RedirectedOutputTest, FailedWriteGivesUpAndRaisesItsErrorAtEveryLaterWrite) {
  bytes_.FailWith(ENOSPC);
  const ErrorNumber no_room = ErrorNumberFor(ENOSPC, FileStep::kWrite);
  output_.Show("abc");
  // Show only holds its bytes, so the failure first appears at the line end.
  EXPECT_EQ(testing::ErrorOf([&] { output_.EndLine(); }), no_room);
  EXPECT_EQ(testing::ErrorOf([&] {
              output_.WriteBytes("report");
              output_.Flush();
            }),
            no_room);
  EXPECT_NO_THROW(output_.Flush()) << "nothing held, nothing to write";
  // The second error was raised from memory, without another attempt to write.
  EXPECT_EQ(bytes_.writes(), 1);
}

}  // namespace
}  // namespace kelda::runtime
