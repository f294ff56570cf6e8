/*
 * Exercises the channel table against a file system held in memory. The reading tests put bytes
 * into a file and check which lines come out and when the end is reported; the writing tests look
 * at the recorded transfers to see when bytes leave the block and in what portions. Failures
 * arrive as exceptions, which ErrorOf turns into numbers, and read failures are planted by the
 * ordinal of the read call.
 */
#include "runtime/channels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/run_time_error.h"
#include "testing/memory_file_system.h"

namespace kelda::runtime {
namespace {

using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

class ChannelsTest : public ::testing::Test {
 protected:
  // The error number that `operation` raises, 0 when it raises none.
  template <typename Operation>
  static ErrorNumber ErrorOf(Operation&& operation) {
    try {
      operation();
    } catch (const RunTimeError& failure) {
      return failure.number();
    }
    return 0;
  }

  // Every line of the file until the end test answers true, and how often it
  // answered false on the way.
  std::vector<std::string> AllLines(const std::string& content) {
    files.AddFile("INPUT.TXT", content);
    channels.OpenForReading("INPUT.TXT", 1);
    std::vector<std::string> lines;
    while (!channels.IsAtEnd(1)) lines.push_back(channels.ReadLine(1));
    return lines;
  }

  // Must stand before channels, which is constructed from it; members are destroyed in reverse
  // order, so the table goes first and its file system last.
  MemoryFileSystem files;
  ChannelTable channels{files};
};

// --- Reading: the line format -------------------------------------------

struct LineFormatCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

class LineFormatTest : public ChannelsTest, public ::testing::WithParamInterface<LineFormatCase> {};

TEST_P(LineFormatTest, ReadsTheLinesUntilTheEndTestAnswersTrue) {
  EXPECT_EQ(AllLines(GetParam().content), GetParam().lines);
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), error::kInputPastEnd);
  EXPECT_TRUE(channels.IsAtEnd(1));
}

using namespace std::string_literals;

// A CR ends a line and takes one directly following LF with it, so CR LF LF leaves an LF at the
// start of the next line. An LF without a CR before it is ordinary text, and so is a CR directly
// after such an LF. NULs are dropped, but one between CR and LF still parts them, while one
// between LF and CR does not. Byte 0x1A ends the file wherever it stands, and text before it on
// its line still counts.
INSTANTIATE_TEST_SUITE_P(
    Channels, LineFormatTest,
    ::testing::Values(LineFormatCase{"Empty", "", {}}, LineFormatCase{"CrLfAlone", "\r\n", {""}},
                      LineFormatCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      LineFormatCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
                      LineFormatCase{"CrAlone", "one\rtwo\r", {"one", "two"}},
                      LineFormatCase{"CrCr", "one\r\rtwo", {"one", "", "two"}},
                      LineFormatCase{"LfAlone", "one\ntwo\n", {"one\ntwo\n"}},
                      LineFormatCase{"LfCrIsPartOfTheLine", "a\n\rb\rc", {"a\n\rb", "c"}},
                      LineFormatCase{"CrLfLf", "one\r\n\ntwo\r\n", {"one", "\ntwo"}},
                      LineFormatCase{"LfAtLineStartThenCr", "one\r\n\n\rtwo", {"one", "\n\rtwo"}},
                      LineFormatCase{"NulBetweenLfAndCr", "a\n\0\rb\r"s, {"a\n\rb"}},
                      LineFormatCase{"CtrlZMidLine", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
                      LineFormatCase{"CtrlZAtStart", "\x1aone\r\n", {}},
                      LineFormatCase{"CtrlZAfterCr", "one\r\x1a\r\n", {"one"}},
                      LineFormatCase{"NulsDropped", "o\0n\0e\r\n\0\0\r\n"s, {"one", ""}},
                      LineFormatCase{"CrThenNulStartsNextLine", "a\r\0\nb"s, {"a", "\nb"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The read-ahead holds 65,536 bytes: a line end and an LF CR pair are split
// across two blocks.
TEST_F(ChannelsTest, LineEndsSplitAcrossReadAheadBlocks) {
  const std::string a(30000, 'a'), b(30000, 'b'), c(5531, 'c'), d(5530, 'd');
  // 30,000 + 2 + 30,000 + 2 + 5,531 makes 65,535 bytes, so the CR after c is the last byte of the
  // first block and its LF opens the second; that LF must not become part of the next line.
  EXPECT_EQ(AllLines(a + "\r\n" + b + "\r\n" + c + "\r\nnext\r\n"),
            (std::vector<std::string>{a, b, c, "next"}));
  files.AddFile("SPLIT.TXT", a + "\r\n" + b + "\r\n" + d + "\n\rtail\r\n");
  channels.OpenForReading("SPLIT.TXT", 2);
  channels.ReadLine(2);
  channels.ReadLine(2);
  EXPECT_EQ(channels.ReadLine(2), d + "\n\rtail");
  EXPECT_TRUE(channels.IsAtEnd(2));
}

TEST_F(ChannelsTest, ReadLineReusesTheCallersStorage) {
  files.AddFile("INPUT.TXT", std::string(1000, 'x') + "\r\nshort\r\n");
  channels.OpenForReading("INPUT.TXT", 1);
  Text line;
  channels.ReadLine(1, line);
  const char* storage = line.data();
  channels.ReadLine(1, line);
  EXPECT_EQ(line, "short");
  // The 1,000 characters gave the string its memory; the same address shows that the short line
  // was written into it and not into a new string swapped in.
  EXPECT_EQ(line.data(), storage);
}

TEST_F(ChannelsTest, ALineOfMoreThan32766CharactersRaises5) {
  files.AddFile("LONG.TXT", std::string(32766, 'x') + "\r\n" + std::string(32767, 'y') + "\r\n");
  channels.OpenForReading("LONG.TXT", 1);
  EXPECT_EQ(channels.ReadLine(1).size(), 32766u);
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), error::kIllegalFunctionCall);
  EXPECT_FALSE(channels.IsAtEnd(1)) << "the channel stays open";
}

TEST_F(ChannelsTest, ReadFailuresLeaveTheChannelOpen) {
  files.AddFile("INPUT.TXT", "line\r\n");
  channels.OpenForReading("INPUT.TXT", 1);
  // The numbers count read calls. Read 1 is interrupted and repeated as read 2, which brings the
  // line; reads 3 to 5 each fail one operation below, and the end test after them finds the end of
  // the file.
  files.FailCall(Call::kRead, 1, EINTR);  // retried
  files.FailCall(Call::kRead, 3, EIO);
  files.FailCall(Call::kRead, 4, EACCES);
  files.FailCall(Call::kRead, 5, EAGAIN);
  EXPECT_EQ(channels.ReadLine(1), "line");
  EXPECT_EQ(ErrorOf([&] { channels.IsAtEnd(1); }), error::kDeviceIoError);
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { channels.ReadLine(1); }), error::kPermissionDenied);
  EXPECT_TRUE(channels.IsAtEnd(1));
  EXPECT_TRUE(channels.AnyOpen());
}

// --- Writing: the 512-byte block -----------------------------------------

class WritingTest : public ChannelsTest {
 protected:
  void SetUp() override { channels.OpenForWriting("OUT.TXT", 1); }
  // The first entry is the empty transfer that cuts the file to nothing; data follows from the
  // second on.
  const std::vector<std::string>& transfers() const { return files.transfers(); }
};

TEST_F(WritingTest, LinesThatFillTheBlockExactlyAreHandedOverAtTheNextByte) {
  const std::string line(510, 'a');
  channels.WriteLine(1, line);
  EXPECT_TRUE(transfers().empty()) << "512 bytes wait in the block";
  channels.WriteLine(1, "b");
  EXPECT_EQ(transfers(), (std::vector<std::string>{"", line + "\r\n"}));
  channels.CloseChannel(1);
  EXPECT_EQ(transfers().back(), "b\r\n");
  EXPECT_EQ(files.Content("OUT.TXT"), line + "\r\nb\r\n");
}

TEST_F(WritingTest, ALineOf512BytesFillsTheBlockAndItsLineEndStartsTheNext) {
  const std::string line(512, 'a');
  channels.WriteLine(1, line);
  EXPECT_EQ(transfers(), (std::vector<std::string>{"", line}));
  channels.CloseChannel(1);
  EXPECT_EQ(transfers(), (std::vector<std::string>{"", line, "\r\n"}));
}

TEST_F(WritingTest, TheRestOfALongLineBypassesTheBlock) {
  const std::string line(1100, 'a');
  channels.WriteLine(1, "x");
  channels.WriteLine(1, line);
  // The x and its line end take 3 bytes, so 509 of the 1,100 characters fill the block and the
  // other 591 go straight to the file. The line end then waits in the empty block, which leaves
  // room for only 510 next time.
  EXPECT_EQ(transfers(),
            (std::vector<std::string>{"", "x\r\n" + line.substr(0, 509), line.substr(509)}));
  channels.WriteLine(1, line);
  EXPECT_EQ(transfers().size(), 5u);
  EXPECT_EQ(transfers()[3], "\r\n" + line.substr(0, 510));
  EXPECT_EQ(transfers()[4], line.substr(510)) << "590 bytes left: handed over at once";
  channels.CloseChannel(1);
  EXPECT_EQ(files.Content("OUT.TXT"), "x\r\n" + line + "\r\n" + line + "\r\n");
}

TEST_F(ChannelsTest, AnExistingFileIsCutAtTheFirstTransferAndNotBefore) {
  files.AddFile("OUT.TXT", "old content");
  channels.OpenForWriting("OUT.TXT", 1);
  channels.WriteLine(1, "new");
  EXPECT_EQ(files.Content("OUT.TXT"), "old content");
  channels.CloseChannel(1);
  EXPECT_EQ(files.transfers(), (std::vector<std::string>{"", "new\r\n"}));
  EXPECT_EQ(files.Content("OUT.TXT"), "new\r\n");
}

TEST_F(ChannelsTest, AFileOpenedForWritingAndClosedAtOnceIsEmpty) {
  files.AddFile("OLD.TXT", "old content");
  channels.OpenForWriting("OLD.TXT", 1);
  channels.OpenForWriting("NEW.TXT", 2);
  // Closing without a written line must still perform the cut, or the old content would survive.
  channels.CloseAllChannels();
  EXPECT_EQ(files.Content("OLD.TXT"), "");
  EXPECT_EQ(files.Content("NEW.TXT"), "");
  EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(WritingTest, BytesOfTheTextAreWrittenAsTheyAre) {
  // Writing does not interpret these bytes, though reading would: there the CR would end a line,
  // the NUL be dropped and 0x1A end the file.
  const std::string text = "a\rb\nc\0d\x1a"s;
  channels.WriteLine(1, "");
  channels.WriteLine(1, text);
  channels.WriteLine(1, std::string(300, 'x'));
  channels.CloseChannel(1);
  EXPECT_EQ(files.Content("OUT.TXT"), "\r\n" + text + "\r\n" + std::string(300, 'x') + "\r\n");
}

}  // namespace
}  // namespace kelda::runtime
