/*
 * Drives ChannelTable against a MemoryFileSystem, which counts the calls it gets, can make a
 * chosen one fail or fall short and keeps what was written. Reading is checked twice for the same
 * content: line after line, and through CopyLines with a rule that changes nothing, so that runs
 * copied whole must give the lines that ReadLine gives. The writing and creating tests compare the
 * pieces handed to the system, the order of its calls and the paths left behind. Injected failures
 * are numbered by kind of call, so the tests depend on how many reads, opens or listings happened
 * before. The fixtures build on one another and share one file system and one table within a test.
 */
#include "runtime/files/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/files/line_rule.h"
#include "testing/memory_file_system.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

using namespace std::string_literals;
using testing::ErrorOf;
using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

// The lines of a run of plain lines, without their CR LF.
std::vector<std::string> SplitPlainLines(std::string_view run) {
  // Cuts at CR LF pairs alone, so a lone CR or LF would stay inside a line and show up in the
  // comparison. "one\r\n\r\n" gives "one" and "".
  std::vector<std::string> lines;
  for (std::size_t end; (end = run.find("\r\n")) != std::string_view::npos;
       run.remove_prefix(end + 2)) {
    lines.emplace_back(run.substr(0, end));
  }
  // Whatever is left after the last CR LF is a line that was copied without its end.
  EXPECT_TRUE(run.empty()) << "a run of plain lines ends with CR LF";
  return lines;
}
// A quota that is used up; where errno has no value of its own for it (on
// Windows) the system reports a full disk.
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = ENOSPC;
#endif

// A line of 510 characters and its CR LF fill such a piece exactly, and 511 characters are one
// byte too many. The writing tests count on these numbers.
constexpr std::size_t kSmallPiece = 512;

// Every byte value once.
const std::string kEveryByte = [] {
  // The counter is an int because a char could not reach 256 to end the loop. The string is built
  // with push_back so that the NUL at its start counts as a byte like the others.
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  return bytes;
}();
// Fires in every line: at its CR, whatever stands before it.
const std::vector<LineTrigger> kEveryLine = {{'\r', LineTrigger::Side::kBefore, kEveryByte}};
// Fires at a "[" with an "A" right after it, as in "[Area.1]", so that a file can mix lines the
// rule is asked about with lines that pass in runs.
const std::vector<LineTrigger> kHeaderStart = {{'[', LineTrigger::Side::kAfter, "A"}};
// With no trigger CopyLines may take whole runs, yet Rewrite is still asked about lines that
// cannot be part of one, such as a last line without a line end.
const std::vector<LineTrigger> kNoTrigger;

// Gives every line back as it is; the triggers only choose which lines it
// is asked about.
class IdentityRule final : public LineRule {
 public:
  explicit IdentityRule(const std::vector<LineTrigger>& triggers) : triggers_(triggers) {}
  std::string_view Rewrite(std::string_view line) override {
    ++rewritten;
    // Rewrite gets its line without the end, while PassedUnchanged gets whole lines with theirs.
    // Adding CR LF here makes both add up to the exact bytes of the copy.
    seen.append(line).append("\r\n");
    return line;
  }
  std::span<const LineTrigger> Triggers() const noexcept override { return triggers_; }
  void PassedUnchanged(std::string_view lines) override { seen.append(lines); }

  int rewritten = 0;
  std::string seen;  // the lines given to Rewrite and those passed unchanged

 private:
  // Only a reference: the vector must outlive the rule. The constants above do, and a conditional
  // expression that picks one of two of them still names the constant itself and makes no
  // temporary.
  const std::vector<LineTrigger>& triggers_;
};

// Channel numbers are shared out by habit: AllLines uses channel 1 and leaves it open, and the
// copying helper uses 3 and 4 and closes every channel before it returns. A test that calls both
// must therefore read from channel 1 first.
class ChannelsTest : public ::testing::Test {
 protected:
  // Every line of the file until the end test answers true.
  std::vector<std::string> AllLines(const std::string& content) {
    // The channel stays open at the end of its data when the helper returns, so a test can go on
    // to check what happens there.
    files.AddFile("INPUT.TXT", content);
    channels.OpenForReading("INPUT.TXT", 1);
    ChannelTable::Reading input = channels.ReadingSide(1);
    // The lines are copied into strings because the view from ReadLine holds only until the next
    // call on the channel, and the end test is already such a call.
    std::vector<std::string> lines;
    while (!input.IsAtEnd()) lines.emplace_back(input.ReadLine());
    return lines;
  }

  // The lines of the file as CopyLines takes them, through a rule that
  // changes nothing: lines that hold "[A" go through the rule one by one,
  // and so do, every third time, all lines; every other line goes in runs.
  // SCENERY.CFG then holds the lines as they were read.
  std::vector<std::string> AllLinesThroughPlainRuns(const std::string& content) {
    // Returns what the copy holds, not what the rule saw, and checks on the way that the two
    // agree.
    files.AddFile("PLAIN.TXT", content);
    channels.OpenForReading("PLAIN.TXT", 3);
    // A new name for every copy: a name that exists is never written over.
    const std::string name = "COPY" + std::to_string(copies_) + ".TXT";
    channels.CreateForWriting(name, 4);
    // The count goes up only after the name is made, so the first copy is COPY0.TXT. Copies 0 and
    // 1 use the header trigger and copy 2 the one that fires in every line, then the cycle starts
    // again.
    IdentityRule rule(copies_++ % 3 == 2 ? kEveryLine : kHeaderStart);
    channels.CopyLines(3, 4, rule);
    // The copy has no name of its own until its channel is closed, so its content can be looked up
    // only after this.
    channels.CloseAllChannels();
    const std::string copy = files.Content(name);
    // Order and completeness in one comparison: a run reported twice, left out or told after a
    // later line would make the two strings differ.
    EXPECT_EQ(rule.seen, copy) << "the rule is told of every line, in order";
    return SplitPlainLines(copy);
  }

  // Lives as long as one test, so a test that copies many times gets a new file name and the next
  // choice of triggers at each call.
  int copies_ = 0;
  // Declared before the table, so it is destroyed after it: the destructor of the table still
  // closes handles and removes temporary files through this object.
  MemoryFileSystem files;
  // Pieces of 512 bytes, so that a few short lines meet their borders.
  ChannelTable channels{files, kSmallPiece};
};

// --- Reading: the line format -------------------------------------------

struct LineFormatCase {
  const char* name;
  // The bytes of the whole file. Contents with a NUL are written with the s suffix, since a plain
  // literal would end at the first NUL when it becomes a string.
  std::string content;
  // Empty when not even one line can be read; the test of the runs then expects an error in place
  // of a copy.
  std::vector<std::string> lines;
};

// GoogleTest finds this function by the type of its argument and uses it to print a case by its
// name, where it would otherwise dump the bytes of the object. The other PrintTo functions here
// serve the same end.
void PrintTo(const LineFormatCase& c, std::ostream* out) {
  *out << c.name;
}

class LineFormatTest : public ChannelsTest, public ::testing::WithParamInterface<LineFormatCase> {};

// Goes one call past the end on purpose: reading there raises 62 and changes nothing, so the end
// test still answers true afterwards.
TEST_P(LineFormatTest, ReadsTheLinesUntilTheEndTestAnswersTrue) {
  EXPECT_EQ(AllLines(GetParam().content), GetParam().lines);
  // A second reading side of the channel that AllLines left open. Both stand for the same reader,
  // so this one starts at the end of the data.
  ChannelTable::Reading input = channels.ReadingSide(1);
  EXPECT_EQ(ErrorOf([&] { input.ReadLine(); }), error::kInputPastEnd);
  EXPECT_TRUE(input.IsAtEnd());
}

TEST_P(LineFormatTest, RunsOfPlainLinesGiveTheSameLines) {
  // CopyLines tests for the end only after a line, so a file that gives no line raises 62. That is
  // so for "" and for a file that begins with a Ctrl-Z, and these cases cannot go through the
  // helper, which expects a copy.
  if (GetParam().lines.empty()) {
    files.AddFile("PLAIN.TXT", GetParam().content);
    channels.OpenForReading("PLAIN.TXT", 3);
    channels.CreateForWriting("COPY.TXT", 4);
    IdentityRule rule(kNoTrigger);
    EXPECT_EQ(ErrorOf([&] { channels.CopyLines(3, 4, rule); }), error::kInputPastEnd)
        << "the first line is read even from an empty file";
    return;
  }
  EXPECT_EQ(AllLinesThroughPlainRuns(GetParam().content), GetParam().lines);
}

// A line end is CR LF, a CR or an LF, and only bytes that touch form the pair. In "a\r\0\nb" the
// NUL parts the CR from the LF, so both end a line and the result is "a", "", "b". In "a\n\rb\rc"
// the LF and the CR are likewise two ends. The names become parts of test names, where GoogleTest
// takes letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Channels, LineFormatTest,
    ::testing::Values(
        LineFormatCase{"Empty", "", {}}, LineFormatCase{"CrLfAlone", "\r\n", {""}},
        LineFormatCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        LineFormatCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
        LineFormatCase{"CrAlone", "one\rtwo\r", {"one", "two"}},
        LineFormatCase{"CrCr", "one\r\rtwo", {"one", "", "two"}},
        LineFormatCase{"LfAlone", "one\ntwo\n", {"one", "two"}},
        LineFormatCase{"LfLf", "\n\n", {"", ""}},
        LineFormatCase{"LfCrIsTwoLineEnds", "a\n\rb\rc", {"a", "", "b", "c"}},
        LineFormatCase{"MixedLineEnds", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
        LineFormatCase{"CrLfCr", "a\r\n\rb", {"a", "", "b"}},
        LineFormatCase{"CrLfLf", "one\r\n\ntwo\r\n", {"one", "", "two"}},
        LineFormatCase{"LfAtLineStartThenCr", "one\r\n\n\rtwo", {"one", "", "", "two"}},
        LineFormatCase{"NulBetweenLfAndCr", "a\n\0\rb\r"s, {"a", "", "b"}},
        LineFormatCase{"CtrlZMidLine", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
        LineFormatCase{"CtrlZAtStart", "\x1aone\r\n", {}},
        LineFormatCase{"CtrlZAfterCr", "one\r\x1a\r\n", {"one"}},
        LineFormatCase{"NulsDropped", "o\0n\0e\r\n\0\0\r\n"s, {"one", ""}},
        LineFormatCase{"NulBetweenCrAndLf", "a\r\0\nb"s, {"a", "", "b"}},
        LineFormatCase{"NulRightAfterALineEnd", "one\r\n\0two\r\n"s, {"one", "two"}},
        LineFormatCase{"CtrlZRightAfterALineEnd", "one\r\n\x1atwo\r\n", {"one"}},
        LineFormatCase{"NulBeforeTheCr", "one\0\rtwo\r"s, {"one", "two"}},
        LineFormatCase{"LfBeforeTheCrAfterAShortLine", "a\rb\n\rc\r", {"a", "b", "", "c"}},
        LineFormatCase{"TabsAndOtherControlsArePlain",
                       "a\tb\x01\x1b\r\n\x7f\xff\r\n",
                       {"a\tb\x01\x1b", "\x7f\xff"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The read-ahead holds 65,536 bytes: a line end and an LF CR pair are split
// across two blocks.
// What the reader tells of the bytes it drops and of the end of the data:
// the NULs of each line, and where a Ctrl-Z stands and what follows it.
struct DataEndCase {
  const char* name;
  std::string content;
  std::vector<std::uint64_t> nuls;  // of each line, in file order
  // What EndOfData must answer once the lines are used up, in the order at_ctrl_z, within_line,
  // more_after.
  ChannelTable::Reading::DataEnd end;
};

// The long content is 30,002 + 30,002 + 5,531 bytes and then the Ctrl-Z, 65,536 in all. With
// "\x1a\x1az" after it the only byte that counts as more data, the z, lies in the second block, so
// EndOfData has to read on to find it.
TEST_F(ChannelsTest, TheReaderTellsTheNulsOfEachLineAndWhereTheDataEnded) {
  using End = ChannelTable::Reading::DataEnd;
  // The Ctrl-Z is the last byte of the first read-ahead block.
  const std::string after_block =
      std::string(30000, 'x') + "\r\n" + std::string(30000, 'y') + "\r\n" + std::string(5531, 'z') +
      "\x1a";
  // In the first case "a\0b" drops one NUL, the line of two NULs drops two and is empty, and "c"
  // drops none. A line counts as cut short only when something stands between its start and the
  // Ctrl-Z: after "a\r" the line is already complete, so within_line is false there.
  const std::vector<DataEndCase> cases{
      {"file end", "a\0b\r\n\0\0\r\nc"s, {1, 2, 0}, End{false, false, false}},
      {"Ctrl-Z last", "a\r\n\x1a", {0}, End{true, false, false}},
      {"Ctrl-Z padding", "a\r\n\x1a\x1a\x1a", {0}, End{true, false, false}},
      {"Ctrl-Z, then data", "a\r\n\x1a\x1a b", {0}, End{true, false, true}},
      {"Ctrl-Z in a line", "a\0\x1a\r\n"s, {1}, End{true, true, true}},
      {"Ctrl-Z in a plain line", "ab\x1a", {0}, End{true, true, false}},
      {"Ctrl-Z after a CR", "a\r\x1az", {0}, End{true, false, true}},
      {"Ctrl-Z first", "\x1a[Area.1]", {}, End{true, false, true}},
      {"empty", "", {}, End{false, false, false}},
      {"data in the next block", after_block + "\x1a\x1az", {0, 0, 0}, End{true, true, true}},
  };
  for (const DataEndCase& c : cases) {
    files.AddFile("ENDS.TXT", c.content);
    // ErrorOf answers 0 when nothing was raised. The test stops here on a failure, since the loop
    // below needs the open channel.
    ASSERT_EQ(ErrorOf([&] { channels.OpenForReading("ENDS.TXT", 4); }), 0) << c.name;
    ChannelTable::Reading input = channels.ReadingSide(4);
    std::vector<std::uint64_t> nuls;
    std::uint64_t before = 0;
    while (!input.IsAtEnd()) {
      input.ReadLine();
      // DroppedNuls is a running total for the channel, so the share of one line is the difference
      // from the total before it.
      nuls.push_back(input.DroppedNuls() - before);
      before = input.DroppedNuls();
    }
    // Asked only after IsAtEnd has answered true, because the answer has a meaning only then.
    const End end = input.EndOfData();
    EXPECT_EQ(nuls, c.nuls) << c.name;
    EXPECT_EQ(end.at_ctrl_z, c.end.at_ctrl_z) << c.name;
    EXPECT_EQ(end.within_line, c.end.within_line) << c.name;
    EXPECT_EQ(end.more_after, c.end.more_after) << c.name;
    // EndOfData may read past the Ctrl-Z to look for more bytes. That must not bring the channel
    // back to life: the data still ends at the same place.
    EXPECT_TRUE(input.IsAtEnd()) << c.name;
    channels.CloseChannel(4);
  }
}

// The first content has 30,002 + 30,002 + 5,531 = 65,535 bytes before the third line end. Its CR
// is thus the last byte of the block and its LF the first of the next, and the two must still
// count as one line end.
TEST_F(ChannelsTest, LineEndsSplitAcrossReadAheadBlocks) {
  const std::string a(30000, 'a'), b(30000, 'b'), c(5531, 'c'), d(5530, 'd');
  EXPECT_EQ(AllLines(a + "\r\n" + b + "\r\n" + c + "\r\nnext\r\n"),
            (std::vector<std::string>{a, b, c, "next"}));
  files.AddFile("SPLIT.TXT", a + "\r\n" + b + "\r\n" + d + "\n\rtail\r\n");
  channels.OpenForReading("SPLIT.TXT", 2);
  ChannelTable::Reading input = channels.ReadingSide(2);
  input.ReadLine();
  input.ReadLine();
  EXPECT_EQ(input.ReadLine(), d);
  EXPECT_EQ(input.ReadLine(), "") << "the CR after the LF ends an empty line";
  EXPECT_EQ(input.ReadLine(), "tail");
  EXPECT_TRUE(input.IsAtEnd());
}

// 65,534 bytes of lines, then one that begins two bytes before the next block.
TEST_F(ChannelsTest, ALineThatCrossesIntoTheNextReadAheadBlock) {
  const std::string a(30000, 'a'), b(5530, 'b'), crossing(10, 'c');
  EXPECT_EQ(AllLines(a + "\r\n" + a + "\r\n" + b + "\r\n" + crossing + "\r\nlast"),
            (std::vector<std::string>{a, a, b, crossing, "last"}));
}

// What the end of a 65,536-byte read-ahead block holds, and what the next
// block begins with. A line whose line end is not settled within its block
// belongs to no run of plain lines, and ReadLine gathers it across the
// border: reading the next block overwrites the first, as the NULs (dropped)
// and the bytes after a Ctrl-Z (never read) would show.
const std::string kBlockOfNuls(65536, '\0');
struct BlockBorderCase {
  // The parts are joined by Content, which pads the front so that block_end closes the first block
  // to the byte.
  const char* name;
  std::string block_end;
  std::string next_block;
  // Only the lines that come after the three long ones of the padding.
  std::vector<std::string> lines;
};

void PrintTo(const BlockBorderCase& c, std::ostream* out) {
  *out << c.name;
}

class BlockBorderTest : public ChannelsTest, public ::testing::WithParamInterface<BlockBorderCase> {
 protected:
  // Has to match the size of the reader's read-ahead; with another size the cases would still pass
  // but no longer meet a border.
  static constexpr std::size_t kBlockSize = 65536;

  // Lines that fill the first block up to `block_end`, and what follows.
  static std::string Content() {
    const std::string& block_end = GetParam().block_end;
    const std::string fill(30000, 'a');
    // The two long lines take 60,004 bytes and the end of this one 2 more. For a block_end of
    // "x\r" that leaves 65,536 - 60,004 - 2 - 2 = 5,528 characters, short enough for one line.
    const std::string rest(kBlockSize - 2 * (fill.size() + 2) - 2 - block_end.size(), 'b');
    return fill + "\r\n" + fill + "\r\n" + rest + "\r\n" + block_end + GetParam().next_block;
  }

  static std::vector<std::string> Lines() {
    std::vector<std::string> lines{std::string(30000, 'a'), std::string(30000, 'a')};
    // The same length as in Content: 60,006 is the two long lines with their ends, 60,004 bytes,
    // and the CR LF of this third line.
    lines.push_back(std::string(kBlockSize - 60006 - GetParam().block_end.size(), 'b'));
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    return lines;
  }
};

TEST_P(BlockBorderTest, ReadsTheSameLinesLineByLineAndInRuns) {
  // Guards the arithmetic of Content. If the padding were off by one, the border would fall
  // elsewhere and the cases would test nothing special.
  ASSERT_EQ(Content().size(), kBlockSize + GetParam().next_block.size());
  EXPECT_EQ(AllLines(Content()), Lines());
  EXPECT_EQ(AllLinesThroughPlainRuns(Content()), Lines());
}

// A CR as the last byte leaves open whether an LF belongs to it, so the reader has to look into
// the next block before the line is settled. With "\n" there, "x" and "y" follow one another; with
// a NUL and then an LF, that LF ends an empty line between them. The 65,536 NULs fill the next
// block, so text of "x" kept only in the old buffer would be gone.
INSTANTIATE_TEST_SUITE_P(
    Channels, BlockBorderTest,
    ::testing::Values(
        BlockBorderCase{"LineEndsAtTheBlockEnd", "x\r\n", "y\r\n", {"x", "y"}},
        BlockBorderCase{"CrIsTheLastByte", "x\r", "\n" + kBlockOfNuls + "y\r\n", {"x", "y"}},
        BlockBorderCase{"CrIsTheLastByteOfTheFile", "x\r", "", {"x"}},
        BlockBorderCase{"CrIsTheLastByteThenNul", "x\r", kBlockOfNuls + "\ny", {"x", "", "y"}},
        BlockBorderCase{"CrIsTheLastByteThenCtrlZ", "x\r", "\x1a" + kBlockOfNuls, {"x"}},
        BlockBorderCase{"NulRightAfterTheBlock", "x\r\n", "\0y\r\n"s, {"x", "y"}},
        BlockBorderCase{"CtrlZRightAfterTheBlock", "x\r\n", "\x1ay\r\n", {"x"}},
        BlockBorderCase{"LfIsTheLastByteBeforeACr", "x\n", "\ry\r", {"x", "", "y"}},
        BlockBorderCase{"LfIsTheLastByte", "x\n", "y\r\n", {"x", "y"}},
        BlockBorderCase{"LineCrossesTheBorder", "x", "y\r\nz\r\n", {"xy", "z"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The limit counts characters without the line end: 32,766 pass and 32,767 raise 5.
TEST_F(ChannelsTest, ALineOfMoreThan32766CharactersRaises5) {
  files.AddFile("LONG.TXT", std::string(32766, 'x') + "\r\n" + std::string(32767, 'y') + "\r\n");
  channels.OpenForReading("LONG.TXT", 1);
  ChannelTable::Reading input = channels.ReadingSide(1);
  EXPECT_EQ(input.ReadLine().size(), 32766u);
  EXPECT_EQ(ErrorOf([&] { input.ReadLine(); }), error::kIllegalFunctionCall);
  EXPECT_FALSE(input.IsAtEnd()) << "the channel stays open";
}

// Read 1 brings the line, and reads 2 to 4 are refused one after the other. The errno alone
// decides the error, no matter whether the end test or ReadLine made the call. Read 5 then finds
// the end of the file, so a refusal is not remembered.
TEST_F(ChannelsTest, ReadFailuresLeaveTheChannelOpen) {
  files.AddFile("INPUT.TXT", "line\r\n");
  channels.OpenForReading("INPUT.TXT", 1);
  files.FailCall(Call::kRead, 2, EIO);
  files.FailCall(Call::kRead, 3, EACCES);
  files.FailCall(Call::kRead, 4, EAGAIN);
  ChannelTable::Reading input = channels.ReadingSide(1);
  EXPECT_EQ(input.ReadLine(), "line");
  EXPECT_EQ(ErrorOf([&] { input.IsAtEnd(); }), error::kDeviceIoError);
  EXPECT_EQ(ErrorOf([&] { input.ReadLine(); }), error::kPathFileAccessError);
  EXPECT_EQ(ErrorOf([&] { input.ReadLine(); }), error::kPermissionDenied);
  EXPECT_TRUE(input.IsAtEnd());
  EXPECT_TRUE(channels.AnyOpen());
}

// A random mixture of every kind of line and line end: however the runs are
// taken, the lines are those of ReadLine alone.
TEST_F(ChannelsTest, RunsAgreeWithReadLineOnRandomFiles) {
  // CR LF is listed three times to make it the most frequent piece, which gives runs of plain
  // lines a chance to form between the odd ones.
  const std::vector<std::string> pieces{"a",
                                        "[Area.1]",
                                        "\r\n",
                                        "\r\n",
                                        "\r\n",
                                        "\r",
                                        "\n",
                                        "\0"s,
                                        "\t",
                                        "\x1a",
                                        "\xff",
                                        std::string(509, 'x'),
                                        std::string(70, 'y')};
  // The seed is fixed and the numbers are reduced with % instead of a library distribution, so the
  // same files come up in each run and a failing round can be repeated.
  std::mt19937 random(2024);
  for (int round = 0; round < 60; ++round) {
    std::string content;
    // More than one read-ahead block of 65,536 bytes, so that the file reaches over a border
    // unless a Ctrl-Z ends it earlier.
    while (content.size() < 70000) {
      const std::size_t piece = random() % pieces.size();
      // Ctrl-Z would end the file: it comes seldom.
      if (pieces[piece] == "\x1a" && random() % 50 != 0) continue;
      content += pieces[piece];
    }
    // A file system and a table for this round alone keep the expected lines apart from the
    // channels of the fixture, which the copying helper closes.
    MemoryFileSystem round_files;
    ChannelTable round_channels{round_files};
    round_files.AddFile("R.TXT", content);
    round_channels.OpenForReading("R.TXT", 1);
    ChannelTable::Reading input = round_channels.ReadingSide(1);
    std::vector<std::string> expected;
    while (!input.IsAtEnd()) expected.emplace_back(input.ReadLine());
    // The helper changes its triggers from round to round, so every third round sends each line
    // through the rule and the others mix runs with single lines.
    EXPECT_EQ(AllLinesThroughPlainRuns(content), expected) << "round " << round;
    channels.CloseAllChannels();
  }
}

// --- Reading: the check before each read of a block --------------------------------

// A file without end that holds NULs alone: it never gives a line.
class EndlessNuls : public MemoryFileSystem {
 public:
  // The call of the base class is there for its bookkeeping, as the test below reads the count of
  // kRead from it. Its result and its bytes are thrown away, and the buffer is reported as full
  // each time, so the end of the file never comes.
  int Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) override {
    MemoryFileSystem::Read(handle, buffer, size, count);
    std::fill(buffer, buffer + size, '\0');
    count = size;
    return 0;
  }
};

// The table takes a plain function pointer, which can carry no state, so the count lives here. It
// is shared by the tests, and each sets it to 0 before it counts.
int checks = 0;
// Unrelated to RunTimeError, so a test that catches it knows that the table let the exception
// through as it was.
struct Stop {};
void CountChecks() {
  ++checks;
}
// Throws at the third call alone; a fourth call would pass again.
void StopAtTheThirdCheck() {
  if (++checks == 3) throw Stop{};
}

// ReadLine drops each NUL and looks for a line end that never comes, so only the check can end it.
// Two checks pass and two blocks are read, and the third check throws before a third read.
TEST(BeforeBlockReadTest, ACheckThatThrowsEndsAnEndlessReadOfNuls) {
  EndlessNuls files;
  files.AddFile("ZERO", "");
  ChannelTable channels{files};
  channels.OpenForReading("ZERO", 1);
  ChannelTable::Reading input = channels.ReadingSide(1);
  checks = 0;
  // Set after the channel was opened, to show that it holds for channels that are open already.
  channels.SetBeforeBlockRead(&StopAtTheThirdCheck);
  EXPECT_THROW(input.ReadLine(), Stop);
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(files.calls(MemoryFileSystem::Call::kRead), 2) << "the check comes before the read";
  // The pointer is taken away before the close, so that nothing later in the test can run into the
  // throwing check.
  channels.SetBeforeBlockRead(nullptr);
  channels.CloseAllChannels();
  EXPECT_EQ(files.open_handles(), 0);
}

// The three lines take 32,002 + 31,002 + 2,532 = 65,536 bytes.
TEST_F(ChannelsTest, TheCheckRunsBeforeEveryBlockRead) {
  // Three lines fill the first block exactly.
  files.AddFile("INPUT.TXT", std::string(32000, 'a') + "\r\n" + std::string(31000, 'a') + "\r\n" +
                                 std::string(2530, 'a') + "\r\nb\r\n");
  channels.SetBeforeBlockRead(&CountChecks);
  channels.OpenForReading("INPUT.TXT", 1);
  ChannelTable::Reading input = channels.ReadingSide(1);
  checks = 0;
  for (int line = 0; line < 3; ++line) input.ReadLine();
  // The third line ends with the last byte of the block. Its CR LF is complete, so the reader
  // returns it without asking for the next block.
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(input.ReadLine(), "b");
  EXPECT_TRUE(input.IsAtEnd());
  // One check for the block with "b" and one for the read that finds nothing more: the end of a
  // file is known only from a read that brings no bytes.
  EXPECT_EQ(checks, 3) << "the second block and the end of the file";
  EXPECT_EQ(files.calls(Call::kRead), 3);
}

// A read that a signal interrupted is read again, and the check comes first
// each time: the check is what ends a wait that a signal asked to end.
TEST_F(ChannelsTest, AnInterruptedReadIsReadAgainAfterTheCheck) {
  files.AddFile("INPUT.TXT", "a\r\nb\r\n");
  // Reads 1 and 2 are interrupted and read 3 brings both lines, which makes three checks for a
  // single ReadLine.
  files.FailCall(Call::kRead, 1, EINTR);
  files.FailCall(Call::kRead, 2, EINTR);
  channels.SetBeforeBlockRead(&CountChecks);
  channels.OpenForReading("INPUT.TXT", 1);
  ChannelTable::Reading input = channels.ReadingSide(1);
  checks = 0;
  EXPECT_EQ(input.ReadLine(), "a");
  EXPECT_EQ(checks, 3) << "one check for each attempt";
  EXPECT_EQ(files.calls(Call::kRead), 3);
  checks = 0;
  channels.SetBeforeBlockRead(&StopAtTheThirdCheck);
  files.FailCall(Call::kRead, 4, EINTR);
  files.FailCall(Call::kRead, 5, EINTR);
  files.FailCall(Call::kRead, 6, EINTR);
  // Comes from the block that is already in memory, so no read and no check take place and the
  // count stays 0.
  EXPECT_EQ(input.ReadLine(), "b");
  // Reads 4 and 5 are interrupted, each after a check. The third check throws before read 6 is
  // made, and so the exception leaves IsAtEnd in place of an endless retry.
  EXPECT_THROW(input.IsAtEnd(), Stop) << "the check ends an interrupted wait";
  channels.SetBeforeBlockRead(nullptr);
}

// --- Writing: the output block, handed over in pieces -------------------------

class WritingTest : public ChannelsTest {
 protected:
  // Each test starts with channel 1 creating OUT.TXT. The name appears only at the close, so a
  // test closes the channel before it looks at the content.
  void SetUp() override { channels.CreateForWriting("OUT.TXT", 1); }
  const std::vector<std::string>& transfers() const { return files.transfers(); }
  // Asks for the writing side anew at each call. After a full disk has freed the channel, the next
  // call then raises 52, where a side kept from before would no longer be valid.
  void WriteLine(std::string_view text) { channels.WritingSide(1).WriteLine(text); }
};

// A full block is not handed over at once but when the next byte needs room. 510 characters and CR
// LF make 512 bytes and cause no write; the "b" of the next line does.
TEST_F(WritingTest, LinesThatFillTheBlockExactlyAreHandedOverAtTheNextByte) {
  const std::string line(510, 'a');
  WriteLine(line);
  EXPECT_TRUE(transfers().empty()) << "512 bytes wait in the block";
  WriteLine("b");
  EXPECT_EQ(transfers(), (std::vector<std::string>{line + "\r\n"}));
  channels.CloseChannel(1);
  EXPECT_EQ(transfers().back(), "b\r\n");
  EXPECT_EQ(files.Content("OUT.TXT"), line + "\r\nb\r\n");
}

// Here the text alone fills the block, so the CR is the byte that needs room. The line end goes
// out as a piece of its own at the close.
TEST_F(WritingTest, ALineOf512BytesFillsTheBlockAndItsLineEndStartsTheNext) {
  const std::string line(512, 'a');
  WriteLine(line);
  EXPECT_EQ(transfers(), (std::vector<std::string>{line}));
  channels.CloseChannel(1);
  EXPECT_EQ(transfers(), (std::vector<std::string>{line, "\r\n"}));
}

// Every piece but the last is a whole block, however long the lines are.
TEST_F(WritingTest, ALongLineFillsBlockAfterBlock) {
  const std::string line(1100, 'a');
  WriteLine("x");
  WriteLine(line);
  const std::string all = "x\r\n" + line + "\r\n";
  EXPECT_EQ(transfers(), (std::vector<std::string>{all.substr(0, 512), all.substr(512, 512)}));
  channels.CloseChannel(1);
  EXPECT_EQ(transfers().back(), all.substr(1024));
  EXPECT_EQ(files.Content("OUT.TXT"), all);
}

// A channel opened for discarding takes lines and runs of every length and
// hands the system nothing, not even at its close.
TEST_F(ChannelsTest, ADiscardingChannelTakesEverythingAndWritesNothing) {
  channels.OpenForDiscarding(2);
  ChannelTable::Writing discarding = channels.WritingSide(2);
  discarding.WriteLine(std::string(1100, 'a'));
  discarding.WriteLine("b");
  channels.CloseChannel(2);
  EXPECT_EQ(files.calls(Call::kWrite), 0);
  EXPECT_FALSE(channels.AnyOpen());
}

// The close still gives the file its name, but with nothing in the block it makes no write call.
TEST_F(ChannelsTest, AFileCreatedAndClosedAtOnceIsEmpty) {
  channels.CreateForWriting("NEW.TXT", 2);
  channels.CloseAllChannels();
  EXPECT_EQ(files.Content("NEW.TXT"), "");
  EXPECT_TRUE(files.transfers().empty()) << "a new file needs no cut";
  EXPECT_EQ(files.open_handles(), 0);
}

// Writing does not look for CR, LF, NUL or Ctrl-Z inside the text. Read back, this text would not
// be one line: it would give "a", "b" and "cd", and the data would end at the Ctrl-Z.
TEST_F(WritingTest, BytesOfTheTextAreWrittenAsTheyAre) {
  const std::string text = "a\rb\nc\0d\x1a"s;
  WriteLine("");
  WriteLine(text);
  WriteLine(std::string(300, 'x'));
  channels.CloseChannel(1);
  EXPECT_EQ(files.Content("OUT.TXT"), "\r\n" + text + "\r\n" + std::string(300, 'x') + "\r\n");
}

// Lines of every length up to the longest plain one, after a first line of
// every length, copied by CopyLines through a rule that lets every run
// through and through one that lets nothing through: the system gets the
// same writes, whole pieces but the last, for a small piece and the large
// one of the program alike.
TEST(CopyLinesTest, GivesTheSameWritesInRunsAsLineByLine) {
  // A fixed seed, so both rules and each run of the test meet the same content.
  std::mt19937 random(512);
  for (const std::size_t piece : {kSmallPiece, ChannelTable::kWritePiece}) {
    // Steps of 37 from 0 to 481 give 14 lengths of the first line, which shift all that follows
    // against the borders of the pieces.
    for (std::size_t before = 0; before <= 512; before += 37) {
      std::string content = std::string(before, 'f') + "\r\n";
      // Long enough for two whole pieces and a rest for either size, so that the check of the
      // piece sizes below has something to look at.
      while (content.size() < 2 * piece + 3000) {
        // About a third of the lines have 509 to 511 characters, or 511 to 513 bytes with their
        // end, just around the small piece. The others have 0 to 39.
        const std::size_t length = random() % 3 == 0 ? 511 - random() % 3 : random() % 40;
        // The letter depends on the position in the file, so lines that were swapped or doubled
        // are likely to show in the comparison.
        content += std::string(length, static_cast<char>('a' + content.size() % 26)) + "\r\n";
      }
      content += "last";
      std::vector<std::vector<std::string>> writes;
      for (const bool runs : {false, true}) {
        MemoryFileSystem files;
        files.AddFile("IN.TXT", content);
        ChannelTable channels{files, piece};
        channels.OpenForReading("IN.TXT", 1);
        channels.CreateForWriting("OUT.TXT", 2);
        IdentityRule rule(runs ? kNoTrigger : kEveryLine);
        channels.CopyLines(1, 2, rule);
        // One line for each LF and one more for "last", which has no line end.
        const auto lines = static_cast<int>(std::count(content.begin(), content.end(), '\n')) + 1;
        if (runs) {
          // Not zero even without a trigger: "last" has no end and a line across two read-ahead
          // blocks is not settled within one, so these still go through Rewrite.
          EXPECT_LT(rule.rewritten, lines / 4);
        } else {
          EXPECT_EQ(rule.rewritten, lines);
        }
        channels.CloseAllChannels();
        // The copy is one line end longer than the input, because "last" is written with CR LF
        // like any other line.
        EXPECT_EQ(files.Content("OUT.TXT"), content + "\r\n");
        // Copied, since the file system of this pass is gone at the end of the loop body and the
        // comparison needs both passes.
        writes.push_back(files.transfers());
      }
      EXPECT_EQ(writes[1], writes[0]) << "first line of " << before << ", pieces of " << piece;
      // Without at least three writes the loop below would say little about whole pieces.
      ASSERT_GT(writes[1].size(), 2u);
      for (std::size_t at = 0; at + 1 < writes[1].size(); ++at) {
        ASSERT_EQ(writes[1][at].size(), piece) << "write " << at;
      }
    }
  }
}

// The 200 lines are 80 + 810 + 1,000 = 1,890 bytes, more than three pieces of 512. The second
// write therefore happens while CopyLines is still copying, not at a close.
TEST_F(WritingTest, AFullDiskDuringARunFreesTheChannel) {
  files.FailCall(Call::kWrite, 2, ENOSPC);
  const std::string run = [] {
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
    return lines;
  }();
  files.AddFile("RUN.TXT", run);
  channels.OpenForReading("RUN.TXT", 2);
  IdentityRule rule(kNoTrigger);
  EXPECT_EQ(ErrorOf([&] { channels.CopyLines(2, 1, rule); }), error::kDiskFull);
  // Only the writing channel is given up. Channel 2 is still open for reading and has to be closed
  // by the test.
  EXPECT_EQ(ErrorOf([&] { WriteLine("x"); }), error::kBadFileNameOrNumber) << "channel 1 is free";
  channels.CloseChannel(2);
  EXPECT_EQ(files.open_handles(), 0);
  EXPECT_EQ(files.transfers().front(), run.substr(0, 512)) << "what the system took";
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work", "/work/RUN.TXT"}))
      << "the new file is given up";
}

// --- Misuse of channels ----------------------------------------------------

TEST_F(ChannelsTest, ChannelNumbersAndModesAreChecked) {
  files.AddFile("IN.TXT", "line\r\n");
  channels.OpenForReading("IN.TXT", 1);
  channels.CreateForWriting("OUT.TXT", 2);
  const struct {
    const char* what;
    std::function<void()> operation;
    ErrorNumber expected;
  } cases[] = {
      {"open on channel 0", [&] { channels.OpenForReading("IN.TXT", 0); }, 52},
      {"open on channel 256", [&] { channels.CreateForWriting("X.TXT", 256); }, 52},
      {"open with an empty name", [&] { channels.OpenForReading("", 3); }, 52},
      {"read channel 0", [&] { channels.ReadingSide(0); }, 52},
      {"read a free channel", [&] { channels.ReadingSide(3); }, 52},
      {"read channel 256", [&] { channels.ReadingSide(256); }, 52},
      {"write channel 0", [&] { channels.WritingSide(0); }, 52},
      {"write a free channel", [&] { channels.WritingSide(3); }, 52},
      {"write channel 256", [&] { channels.WritingSide(256); }, 52},
      {"read a channel open for writing", [&] { channels.ReadingSide(2); }, 62},
      {"write a channel open for reading", [&] { channels.WritingSide(1); }, 54},
      {"open a channel that is open", [&] { channels.OpenForReading("OTHER.TXT", 1); }, 55},
      {"create a file that is read", [&] { channels.CreateForWriting("in.txt", 3); }, 55},
      {"create a file that is created", [&] { channels.CreateForWriting("out.txt", 3); }, 55},
      {"read a file that is written", [&] { channels.OpenForReading("OUT.TXT", 3); }, 55},
  };
  // Opening OTHER.TXT on channel 1 raises 55 though there is no such file: the open channel is
  // found first. In the same way "in.txt" counts as IN.TXT, so letter case is no way round the ban
  // on creating a file that is in use.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.operation), c.expected) << c.what;
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "line") << "the first file stays open and readable";
  // The ban on using a name twice is for writing; two readers each keep a position of their own
  // and both start at the first line.
  channels.OpenForReading("IN.TXT", 3);
  EXPECT_EQ(channels.ReadingSide(3).ReadLine(), "line") << "two channels may read one file";
}

// The channel number above 255 and the empty name are found before the
// name, the name before channel 0 and an open channel.
TEST_F(ChannelsTest, OpeningChecksInItsOrder) {
  // Each call has two things wrong with it, and the number raised shows which is looked at first.
  // Channel 256 with a bad name gives 52, channel 0 with the same name gives 64.
  files.AddFile("IN.TXT", "");
  channels.OpenForReading("IN.TXT", 1);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("BAD*.TXT", 256); }), 52);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("BAD*.TXT", 0); }), 64);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("BAD*.TXT", 1); }), 64);
  // The missing file would raise 53. The open channel wins because it is noticed before the system
  // is asked.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("MISSING.TXT", 1); }), 55);
  EXPECT_EQ(files.calls(Call::kOpen), 1) << "no refused opening reached the system";
}

// Closing takes any number, even 0 and 300, for which reading and writing raise 52.
TEST_F(ChannelsTest, ClosingAFreeChannelDoesNothing) {
  channels.CloseChannel(1);
  channels.CloseChannel(0);
  channels.CloseChannel(300);
  channels.CloseAllChannels();
  EXPECT_EQ(files.calls(Call::kClose), 0);
}

// --- Names ---------------------------------------------------------------

TEST_F(ChannelsTest, NamesAreFoundInAnyLetterCase) {
  files.AddFile("scenery.new", "lower\r\n");
  files.AddFile("Mixed.Txt", "mixed\r\n");
  files.AddFile("MIXED.TXT", "upper\r\n");
  files.AddFile("mixed.txt", "lower\r\n");
  // Spaces and NULs at the end of a name are dropped before it is looked up. A NUL inside a name
  // is refused instead, as the case "A\0B" further down shows.
  channels.OpenForReading("SCENERY.NEW  \0\0"s, 1);
  channels.OpenForReading("mixed.TXT", 2);
  channels.OpenForReading("mixed.txt", 3);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "lower");
  // No entry is spelled "mixed.TXT", so the choice is among three. Upper-case letters have smaller
  // byte values than lower-case ones, which puts MIXED.TXT before Mixed.Txt and mixed.txt.
  EXPECT_EQ(channels.ReadingSide(2).ReadLine(), "upper")
      << "the byte-wise smallest of the other cases";
  EXPECT_EQ(channels.ReadingSide(3).ReadLine(), "lower") << "an exact match first";
}

// The current directory is taken once, as a folder held open; a name that
// exists as given is opened without looking through the directory.
TEST_F(ChannelsTest, AnExactNameOpensWithoutAListing) {
  files.AddFile("SCENERY.NEW", "exact\r\n");
  files.AddFile("other.txt", "other\r\n");
  channels.OpenForReading("SCENERY.NEW", 1);
  channels.CloseChannel(1);
  channels.OpenForReading("SCENERY.NEW", 1);
  EXPECT_EQ(files.calls(Call::kOpenFolder), 1);
  EXPECT_EQ(files.calls(Call::kListDirectory), 0);
  // Each opening asks the system once, with the name as given. Since that succeeds, the listing is
  // never needed.
  EXPECT_EQ(files.calls(Call::kOpen), 2);
  channels.OpenForReading("OTHER.TXT", 2);
  EXPECT_EQ(files.calls(Call::kListDirectory), 1) << "another letter case needs the listing";
  EXPECT_EQ(channels.ReadingSide(2).ReadLine(), "other");
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("missing.txt", 3); }), 53);
  // Two opens for SCENERY.NEW, two for OTHER.TXT (the name as given, then the one from the
  // listing) and one for missing.txt, whose listing offers nothing to try: 5.
  EXPECT_EQ(files.calls(Call::kOpen), 5) << "a name in no letter case is not opened twice";
  EXPECT_EQ(files.calls(Call::kOpenFolder), 1);
}

TEST_F(ChannelsTest, NamesTheFileSystemRefusesRaise64) {
  files.AddDirectory("/work/SUB");
  files.AddFile("/work/SUB/F.TXT", "sub\r\n");
  // Besides the characters that are refused, the list has a name of spaces, names that end in a
  // slash or in "..", and paths that climb above the root, such as "/work/../../X".
  for (const std::string& name : std::vector<std::string>{
           "A*.TXT", "A?.TXT", "A+B",  "A,B",    "A:B",   "A;B",          "A<B",
           "A=B",    "A>B",    "A[B",  "A]B",    "A|B",   "A\"B",         "A\tB",
           "A\0B"s,  "   ",    "SUB/", "SUB/..", "/../X", "/work/../../X"}) {
    EXPECT_EQ(ErrorOf([&] { channels.OpenForReading(name, 1); }), 64) << name;
  }
  // "." and a doubled slash are allowed and change nothing, and ".." may lead out of the folder
  // and back. The search in any letter case works at the end of a path as well.
  channels.OpenForReading("../work/./SUB//f.txt", 1);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "sub");
  channels.OpenForReading("/work/SUB/../SUB/F.TXT", 2);
  EXPECT_EQ(channels.ReadingSide(2).ReadLine(), "sub");
}

// Absolute names are taken as they are; every other name from the folder.
TEST_F(ChannelsTest, NamesAreTakenFromTheFolderOrFromTheRoot) {
  files.AddDirectory("/work/SUB");
  files.AddFile("/work/SUB/F.TXT", "sub\r\n");
  files.AddFile("/TOP.TXT", "top\r\n");
  channels.OpenForReading("SUB/F.TXT", 1);
  channels.OpenForReading("/TOP.TXT", 2);
  channels.OpenForReading("../TOP.TXT", 3);
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "sub");
  EXPECT_EQ(channels.ReadingSide(2).ReadLine(), "top");
  EXPECT_EQ(channels.ReadingSide(3).ReadLine(), "top");
  channels.CreateForWriting("SUB/NEW.TXT", 4);
  channels.CloseChannel(4);
  EXPECT_TRUE(files.Exists("/work/SUB/NEW.TXT"));
  // Names in a subfolder and names with ".." are reached from the one folder taken at the first
  // name, so no further folder is opened.
  EXPECT_EQ(files.calls(Call::kOpenFolder), 1);
}

// A folder that cannot be taken is asked for again at the next name.
TEST_F(ChannelsTest, ACurrentDirectoryThatCannotBeHeldRaisesItsError) {
  files.AddFile("F.TXT", "f\r\n");
  // The first attempt meets a missing directory and raises 68, the second meets too many open
  // files and raises 67. The third is not injected: the directory it is sent to does not exist.
  files.FailCall(Call::kOpenFolder, 1, ENOENT);
  files.FailCall(Call::kOpenFolder, 2, EMFILE);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("F.TXT", 1); }), 68);
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("F.TXT", 1); }), 67);
  files.SetCurrentDirectory("/removed");
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("F.TXT", 1); }), 68);
  EXPECT_FALSE(channels.AnyOpen());
  files.SetCurrentDirectory("/work");
  EXPECT_TRUE(channels.OpenIfPresent("F.TXT", 1));
  // Three attempts have failed and one has succeeded, and just one folder is held: a refused
  // attempt leaves nothing open.
  EXPECT_EQ(files.open_folders(), 1);
}

// Only a file that is not there is an answer; every other refusal is an error.
TEST_F(ChannelsTest, OpenIfPresentAnswersFalseOnlyForAFileThatIsNotThere) {
  files.AddFile("F.TXT", "f\r\n");
  files.AddFile("DENIED.TXT", "");
  files.DenyReading("DENIED.TXT");
  files.AddDirectory("DIR");
  EXPECT_TRUE(channels.OpenIfPresent("f.txt", 1));
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "f");
  // One absent file of each kind: no such name, a directory of that name, a missing directory on
  // the way, and a file where the path needs a directory.
  for (const char* absent : {"MISSING.TXT", "DIR", "NODIR/F.TXT", "F.TXT/F.TXT"}) {
    EXPECT_FALSE(channels.OpenIfPresent(absent, 2)) << absent;
  }
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("DENIED.TXT", 2); }), 75);
  // The count so far plus one stands for the next open, whatever the earlier calls of the test
  // have used up.
  files.FailCall(Call::kOpen, files.calls(Call::kOpen) + 1, EMFILE);
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("F.TXT", 2); }), 67);
  // The open by the exact name says that the file is missing, so the listing has to decide. When
  // the listing itself is refused nobody knows whether another spelling exists, and an answer of
  // false would be a guess.
  files.FailCall(Call::kOpen, files.calls(Call::kOpen) + 1, ENOENT);
  files.FailCall(Call::kListDirectory, files.calls(Call::kListDirectory) + 1, EACCES);
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("F.TXT", 2); }), 75)
      << "a directory that cannot be read hides nothing";
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("BAD*.TXT", 2); }), 64);
  EXPECT_EQ(ErrorOf([&] { channels.OpenIfPresent("F.TXT", 1); }), 55);
  // Only the file on channel 1: none of the refused openings kept a handle.
  EXPECT_EQ(files.open_handles(), 1);
}

// --- Refusals of the system at opening -------------------------------------

struct OpeningRefusal {
  const char* name;
  Call call;
  // Counted among the calls of the same kind from the start of the test, with 1 for the first.
  int nth;
  int posix_errno;
  ErrorNumber expected;
};

void PrintTo(const OpeningRefusal& c, std::ostream* out) {
  *out << c.name;
}

class CreatingTest : public ChannelsTest, public ::testing::WithParamInterface<OpeningRefusal> {};

// Creating lists the directory for the name in any letter case, then
// creates the temporary file.
TEST_P(CreatingTest, LeavesTheChannelFreeAndNoFileBehind) {
  // No call has been made on the table before this, so 1 means the listing or the open of this
  // very creation.
  files.FailCall(GetParam().call, GetParam().nth, GetParam().posix_errno);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("NEW.TXT", 1); }), GetParam().expected);
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(files.open_handles(), 0);
  // Just the directory itself: a creation that fails leaves no temporary file.
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work"}));
}

// The same errno can mean another error here than at a write: ENOSPC at the creation is a
// directory without room and raises 67, while a write that meets it raises 61.
INSTANTIATE_TEST_SUITE_P(
    Channels, CreatingTest,
    ::testing::Values(OpeningRefusal{"ListingFails", Call::kListDirectory, 1, EIO, 57},
                      OpeningRefusal{"ListingDenied", Call::kListDirectory, 1, EACCES, 75},
                      OpeningRefusal{"TooMany", Call::kOpen, 1, EMFILE, 67},
                      OpeningRefusal{"Denied", Call::kOpen, 1, EACCES, 75},
                      OpeningRefusal{"FullDirectory", Call::kOpen, 1, ENOSPC, 67},
                      OpeningRefusal{"ReadOnlyMedium", Call::kOpen, 1, EROFS, 70},
                      OpeningRefusal{"Locked", Call::kOpen, 1, ETXTBSY, 70},
                      OpeningRefusal{"DirectoryGone", Call::kOpen, 1, ENOENT, 76},
                      OpeningRefusal{"MediumFailure", Call::kOpen, 1, EIO, 57},
                      OpeningRefusal{"Other", Call::kOpen, 1, EINVAL, 75}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ChannelsTest, RefusalsOfOpeningForReading) {
  files.AddFile("LOCKED.TXT", "");
  files.AddFile("DENIED.TXT", "");
  files.DenyReading("DENIED.TXT");
  files.AddDirectory("DIR");
  // The opens are numbered over the whole test. MISSING.TXT uses up the first, and the three tries
  // of LOCKED.TXT are opens 2, 3 and 4, each refused with another errno. An unlisted one such as
  // EINVAL raises 53 here but 75 when a file is created.
  files.FailCall(Call::kOpen, 2, EAGAIN);
  files.FailCall(Call::kOpen, 3, EMFILE);
  files.FailCall(Call::kOpen, 4, EINVAL);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("MISSING.TXT", 1); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("LOCKED.TXT", 1); }), 70);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("LOCKED.TXT", 1); }), 67);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("LOCKED.TXT", 1); }), 53);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("DENIED.TXT", 1); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("DIR", 1); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("NODIR/F.TXT", 1); }), 76);
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("LOCKED.TXT/F.TXT", 1); }), 76);
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(files.open_handles(), 0);
}

// Whatever bears the name blocks it: a file in another letter case, a file that may not be read,
// or a directory. The name is found by listing, so it makes no difference whether the entry could
// be opened.
TEST_F(ChannelsTest, CreateForWritingLeavesAnExistingNameUntouched) {
  files.AddFile("scenery.cfg", "keep");
  files.AddFile("PROTECTED.TXT", "keep");
  files.DenyReading("PROTECTED.TXT");
  files.AddDirectory("/work/SUB");
  files.AddDirectory("/work/SUB/SCENERY.CFG");
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SCENERY.CFG", 2); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("protected.txt", 2); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("sub", 2); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SUB/SCENERY.CFG", 2); }), 75);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("NODIR/F.TXT", 2); }), 76);
  // The refusal comes before a temporary file is made, so the system never gets an open call.
  EXPECT_EQ(files.calls(Call::kOpen), 0);
  EXPECT_EQ(files.Content("scenery.cfg"), "keep");
  EXPECT_EQ(files.Content("PROTECTED.TXT"), "keep");
  EXPECT_FALSE(channels.AnyOpen());
}

// --- Creating: complete or not at all -----------------------------------------

// The one temporary file in /work: a dot, the upper-case name, a dot and ten
// digits or upper-case letters.
std::string TemporaryFileOf(const MemoryFileSystem& files, const std::string& name) {
  const std::string prefix = "/work/." + name + ".";
  std::string found;
  for (const std::string& path : files.Paths()) {
    if (!path.starts_with(prefix)) continue;
    // The helper takes for granted that one creation of the name is under way; a second match
    // means that a file was left behind.
    EXPECT_TRUE(found.empty()) << "a second temporary file " << path;
    found = path;
  }
  // When no file was found the string is empty. The minimum then keeps substr within its range,
  // and the size check below reports the failure in place of an exception.
  const std::string suffix = found.substr(std::min(found.size(), prefix.size()));
  EXPECT_EQ(suffix.size(), 10u) << found;
  EXPECT_EQ(suffix.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  return found;
}

class CreatingFileTest : public ChannelsTest {
 protected:
  void SetUp() override { files.AddFile("SCENERY.NEW", "input\r\n"); }

  void Write(Channel channel, std::string_view text) {
    channels.WritingSide(channel).WriteLine(text);
  }

  // The directory holds `files_left` beside SCENERY.NEW and nothing else,
  // and no handle is open.
  void ExpectLeft(std::vector<std::string> files_left) {
    // The paths are absolute and are sorted together with the two that are there from the start,
    // so the caller may give its own in any order.
    files_left.insert(files_left.begin(), {"/work", "/work/SCENERY.NEW"});
    std::sort(files_left.begin(), files_left.end());
    EXPECT_EQ(files.Paths(), files_left);
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_FALSE(channels.AnyOpen());
  }
};

TEST_F(CreatingFileTest, TheFileIsWrittenUnderATemporaryNameAndNamedOnlyAtClosing) {
  channels.CreateForWriting("scenery.cfg", 2);
  const std::string temporary = TemporaryFileOf(files, "SCENERY.CFG");
  EXPECT_FALSE(files.Exists("SCENERY.CFG"));
  Write(2, std::string(600, 'a'));
  // The line and its end are 602 bytes. One piece of 512 has gone to the temporary file and 90
  // bytes still wait in the block.
  EXPECT_EQ(files.Content(temporary), std::string(512, 'a'));
  EXPECT_FALSE(files.Exists("SCENERY.CFG")) << "not while lines are written";
  // The name is taken from the moment of the creation, so opening it raises 55, not the 53 of a
  // missing file.
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("SCENERY.CFG", 1); }), 55);

  channels.CloseChannel(2);
  ExpectLeft({"/work/SCENERY.CFG"});
  EXPECT_EQ(files.Content("SCENERY.CFG"), std::string(600, 'a') + "\r\n");
  EXPECT_TRUE(files.IsDurable("SCENERY.CFG"));
}

// Durable data, then the name, then the name made durable; the name is
// looked for in any letter case right before it is given.
TEST_F(CreatingFileTest, CompletingMakesTheDataDurableBeforeTheNameIsGiven) {
  channels.CreateForWriting("SCENERY.CFG", 2);
  Write(2, "line");
  // Marks where the calls of the close begin, since the creation has put its own listing and open
  // into the history.
  const std::size_t before = files.history().size();
  channels.CloseChannel(2);
  const std::vector<Call> completion(files.history().begin() + static_cast<std::ptrdiff_t>(before),
                                     files.history().end());
  EXPECT_EQ(completion,
            (std::vector<Call>{Call::kWrite, Call::kSync, Call::kClose, Call::kListDirectory,
                               Call::kRename, Call::kSyncDirectory}));
}

TEST_F(CreatingFileTest, EveryCreationHasATemporaryNameOfItsOwn) {
  channels.CreateForWriting("A.TXT", 1);
  channels.CreateForWriting("B.TXT", 2);
  files.FailCall(Call::kOpen, 3, EEXIST);  // a name taken meanwhile: another suffix
  channels.CreateForWriting("C.TXT", 3);
  const std::string a = TemporaryFileOf(files, "A.TXT");
  const std::string b = TemporaryFileOf(files, "B.TXT");
  TemporaryFileOf(files, "C.TXT");
  EXPECT_NE(a.substr(a.size() - 10), b.substr(b.size() - 10));
  // One open each for A and B and two for C, whose first suffix was refused as taken.
  EXPECT_EQ(files.calls(Call::kOpen), 4);
  channels.CloseAllChannels();
  ExpectLeft({"/work/A.TXT", "/work/B.TXT", "/work/C.TXT"});
}

TEST_F(CreatingFileTest, ANameThatIsAlwaysTakenRaises75) {
  // A taken name is answered with a new suffix, but not for ever: after 16 refusals the creation
  // gives up with 75. The injected failures cover exactly these 16 attempts.
  for (int nth = 1; nth <= 16; ++nth) files.FailCall(Call::kOpen, nth, EEXIST);
  EXPECT_EQ(ErrorOf([&] { channels.CreateForWriting("SCENERY.CFG", 2); }), 75);
  EXPECT_EQ(files.calls(Call::kOpen), 16);
  ExpectLeft({});
}

// A temporary file that an earlier run left (it was killed, or the power
// failed) is neither the file nor in the way.
TEST_F(CreatingFileTest, ALeftoverTemporaryFileIsNotTheFile) {
  // The suffix has ten characters like a real one, so this is the form that a killed run leaves
  // behind. Neither reading nor creating SCENERY.CFG may take it for the file.
  files.AddFile(".SCENERY.CFG.LEFTOVER01", "half");
  files.AddFile(".scenery.cfg", "a user's hidden file");
  EXPECT_EQ(ErrorOf([&] { channels.OpenForReading("SCENERY.CFG", 1); }), 53);
  channels.CreateForWriting("SCENERY.CFG", 2);
  Write(2, "new");
  channels.CloseAllChannels();
  ExpectLeft({"/work/.SCENERY.CFG.LEFTOVER01", "/work/.scenery.cfg", "/work/SCENERY.CFG"});
  EXPECT_EQ(files.Content(".SCENERY.CFG.LEFTOVER01"), "half");
  EXPECT_EQ(files.Content("SCENERY.CFG"), "new\r\n");
}

// Another program makes a file of the name while the new one is written.
struct AppearingName {
  const char* name;
  Call call;  // just before this call of the completion
  // Runs inside the close, between two of its steps, and plays the other program.
  std::function<void(MemoryFileSystem&)> appear;
  std::string left;  // what is then in the directory
};

void PrintTo(const AppearingName& c, std::ostream* out) {
  *out << c.name;
}

class AppearingNameTest : public CreatingFileTest,
                          public ::testing::WithParamInterface<AppearingName> {};

TEST_P(AppearingNameTest, StaysUntouchedAndRaises75) {
  channels.CreateForWriting("SCENERY.CFG", 2);
  Write(2, "ours");
  // The creation has already listed the directory once, so the listing of the close is the second.
  // The rename happens only at the close and is the first.
  files.BeforeCall(GetParam().call, GetParam().call == Call::kListDirectory ? 2 : 1,
                   [&] { GetParam().appear(files); });
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(2); }), 75);
  // What the other program made is left, and our temporary file has been removed.
  ExpectLeft({GetParam().left});
}

INSTANTIATE_TEST_SUITE_P(
    Channels, AppearingNameTest,
    ::testing::Values(AppearingName{"ExactName", Call::kListDirectory,
                                    [](MemoryFileSystem& f) { f.AddFile("SCENERY.CFG", "theirs"); },
                                    "/work/SCENERY.CFG"},
                      AppearingName{"OtherLetterCase", Call::kListDirectory,
                                    [](MemoryFileSystem& f) { f.AddFile("Scenery.cfg", "theirs"); },
                                    "/work/Scenery.cfg"},
                      AppearingName{"Directory", Call::kListDirectory,
                                    [](MemoryFileSystem& f) { f.AddDirectory("SCENERY.CFG"); },
                                    "/work/SCENERY.CFG"},
                      // After the listing: only the rename itself can refuse it.
                      AppearingName{"RightBeforeTheRename", Call::kRename,
                                    [](MemoryFileSystem& f) { f.AddFile("SCENERY.CFG", "theirs"); },
                                    "/work/SCENERY.CFG"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CreatingFileTest, TheFileThatAppearedKeepsItsContent) {
  channels.CreateForWriting("SCENERY.CFG", 2);
  Write(2, "ours");
  // Placed after the last look at the directory, so only a rename that refuses to replace an entry
  // can keep the other file. A rename that overwrites would lose "theirs".
  files.BeforeCall(Call::kRename, 1, [&] { files.AddFile("SCENERY.CFG", "theirs"); });
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(2); }), 75);
  EXPECT_EQ(files.Content("SCENERY.CFG"), "theirs");
}

// Each step of the completion fails in turn.
struct CompletionFailure {
  const char* name;
  Call call;
  int nth;
  int posix_errno;
  ErrorNumber expected;
};

void PrintTo(const CompletionFailure& c, std::ostream* out) {
  *out << c.name;
}

class CompletionFailureTest : public CreatingFileTest,
                              public ::testing::WithParamInterface<CompletionFailure> {};

// A failure before the name leaves no file; the directory sync comes after
// the name, and the complete file stays: nothing is removed by name.
TEST_P(CompletionFailureTest, RaisesItsNumberAndLeavesNoFileBehindUnlessNamed) {
  // A bystander: the failing close may free its own channel and no other.
  channels.OpenForReading("SCENERY.NEW", 1);
  channels.CreateForWriting("SCENERY.CFG", 2);
  Write(2, "line");
  // The nth call of its kind from here on, whatever the opening made.
  files.FailCall(GetParam().call, files.calls(GetParam().call) + GetParam().nth,
                 GetParam().posix_errno);
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(2); }), GetParam().expected);
  EXPECT_TRUE(channels.AnyOpen()) << "channel 1 stays open";
  channels.CloseChannel(1);
  // The sync of the directory is the one step after the rename, so it is the only failure that
  // finds the file already under its name.
  const bool named = GetParam().call == Call::kSyncDirectory;
  ExpectLeft(named ? std::vector<std::string>{"/work/SCENERY.CFG"} : std::vector<std::string>{});
  if (named) {
    EXPECT_EQ(files.Content("SCENERY.CFG"), "line\r\n");
  }
  // Before the rename the temporary file is removed exactly once. After it no removal is tried,
  // since that could only hit the finished file.
  EXPECT_EQ(files.calls(Call::kRemove), named ? 0 : 1);
}

// A full disk raises 61 when data is written, synced or closed, but 67 when the rename finds no
// room, as that concerns the directory. An exhausted quota counts as a full disk. The failing
// close is included because some systems report a lost write only there.
INSTANTIATE_TEST_SUITE_P(
    Channels, CompletionFailureTest,
    ::testing::Values(CompletionFailure{"WriteFails", Call::kWrite, 1, EIO, 57},
                      CompletionFailure{"WriteMeetsAFullDisk", Call::kWrite, 1, ENOSPC, 61},
                      CompletionFailure{"SyncFails", Call::kSync, 1, EIO, 57},
                      CompletionFailure{"SyncMeetsAFullDisk", Call::kSync, 1, ENOSPC, 61},
                      CompletionFailure{"SyncMeetsTheQuota", Call::kSync, 1, kQuotaExceeded, 61},
                      CompletionFailure{"SyncRefused", Call::kSync, 1, EBADF, 75},
                      CompletionFailure{"CloseFails", Call::kClose, 1, EIO, 57},
                      CompletionFailure{"CloseMeetsAFullDisk", Call::kClose, 1, ENOSPC, 61},
                      CompletionFailure{"ListingFails", Call::kListDirectory, 1, EIO, 57},
                      CompletionFailure{"RenameFails", Call::kRename, 1, EIO, 57},
                      CompletionFailure{"RenameFindsNoRoom", Call::kRename, 1, ENOSPC, 67},
                      CompletionFailure{"RenameDenied", Call::kRename, 1, EACCES, 75},
                      CompletionFailure{"RenameOnAReadOnlyMedium", Call::kRename, 1, EROFS, 70},
                      CompletionFailure{"RenameFindsNoFile", Call::kRename, 1, ENOENT, 53},
                      CompletionFailure{"RenameRefusedOtherwise", Call::kRename, 1, EMLINK, 75},
                      CompletionFailure{"DirectorySyncFails", Call::kSyncDirectory, 1, EIO, 57},
                      CompletionFailure{"DirectorySyncMeetsAFullDisk", Call::kSyncDirectory, 1,
                                        ENOSPC, 61}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CreatingFileTest, DiscardingGivesUpTheNewFilesAndKeepsTheOtherChannels) {
  channels.OpenForReading("SCENERY.NEW", 1);
  channels.CreateForWriting("A.TXT", 2);
  channels.CreateForWriting("B.TXT", 3);
  // Short enough to stay in the block, so it must never reach the system. The 602 bytes for
  // channel 3 have already sent one piece, the single transfer counted below.
  Write(2, "not yet handed over");
  Write(3, std::string(600, 'b'));
  channels.DiscardUnfinishedFiles();
  EXPECT_EQ(ErrorOf([&] { Write(2, "x"); }), 52) << "channel 2 is free";
  EXPECT_EQ(files.transfers().size(), 1u) << "nothing more is handed over";
  EXPECT_EQ(channels.ReadingSide(1).ReadLine(), "input");
  EXPECT_EQ(files.open_handles(), 1);
  // With nothing unfinished left a second call finds nothing to do, so an abnormal end may call it
  // more than once.
  channels.DiscardUnfinishedFiles();
  channels.CloseAllChannels();
  ExpectLeft({});
}

// Discarding cannot raise, so a refused removal passes in silence. The handle is closed and the
// channel freed all the same; only the file stays on the disk.
TEST_F(CreatingFileTest, DiscardingEvenAFileWhoseRemovalFailsClosesItsChannel) {
  channels.CreateForWriting("A.TXT", 2);
  files.FailCall(Call::kRemove, 1, EIO);
  channels.DiscardUnfinishedFiles();
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(files.open_handles(), 0);
}

// What the notice was told, in order: the path in /work, "-" for nullptr;
// and every folder it was told.
std::vector<std::string> told;
// A set, so that one entry at the end proves that each notice named the same folder.
std::set<FolderHandle> told_folders;
void RecordNotice(FolderHandle folder, const char* path) noexcept {
  // The path is valid only during the call and is copied into a string. The prefix makes it
  // comparable with the paths that MemoryFileSystem lists.
  told.emplace_back(path == nullptr ? "-" : "/work/" + std::string(path));
  told_folders.insert(folder);
}

TEST_F(CreatingFileTest, TheNoticeIsToldOfTheUnfinishedTemporaryFile) {
  told.clear();
  told_folders.clear();
  channels.SetTemporaryFileNotice(RecordNotice);
  channels.CreateForWriting("A.TXT", 1);
  const std::string a = TemporaryFileOf(files, "A.TXT");
  channels.CreateForWriting("B.TXT", 2);
  const std::string b = TemporaryFileOf(files, "B.TXT");
  channels.CloseChannel(1);
  // Told of A and of B at their creation, and of B once more when A gets its name, because then B
  // is the one left over.
  EXPECT_EQ(told, (std::vector<std::string>{a, b, b})) << "B is still unfinished";
  channels.DiscardUnfinishedFiles();
  EXPECT_EQ(told.back(), "-");

  told.clear();
  channels.CreateForWriting("C.TXT", 3);
  const std::string c = TemporaryFileOf(files, "C.TXT");
  // The files so far were closed or discarded without a piece to hand over, so the first write of
  // the test belongs to C.
  files.FailCall(Call::kWrite, 1, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { Write(3, std::string(600, 'c')); }), 61);
  channels.CreateForWriting("D.TXT", 4);
  const std::string d = TemporaryFileOf(files, "D.TXT");
  // The rename of A was the first, so the second is that of D.
  files.FailCall(Call::kRename, 2, EIO);
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(4); }), 57);
  // Each creation is told by its path and each ending by nullptr, whether a full disk during a
  // write or a failed rename brought it about.
  EXPECT_EQ(told, (std::vector<std::string>{c, "-", d, "-"}));
  channels.SetTemporaryFileNotice(nullptr);
  channels.CreateForWriting("E.TXT", 5);
  EXPECT_EQ(told.size(), 4u);
  EXPECT_EQ(told_folders.size(), 1u) << "one folder for every file";
}

// --- Refusals while writing and closing -------------------------------------

TEST_F(WritingTest, AFullDiskFreesTheChannelAndGivesTheNewFileUp) {
  // The system takes 100 of the 512 bytes. The other 412 are tried in a second write, which meets
  // the full disk.
  files.ShortenWrite(1, 100);
  files.FailCall(Call::kWrite, 2, ENOSPC);
  EXPECT_EQ(ErrorOf([&] { WriteLine(std::string(600, 'a')); }), 61);
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(files.open_handles(), 0);
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work"}));
  EXPECT_EQ(ErrorOf([&] { WriteLine("c"); }), 52);
}

// A system that takes nothing of a write has failed; the channel stays open
// as with any other refusal.
TEST_F(WritingTest, AWriteThatTakesNothingIsADeviceFailure) {
  files.ShortenWrite(1, 100);
  // A write that takes no byte and reports no error could be repeated for ever, so it counts as a
  // device failure.
  files.ShortenWrite(2, 0);
  EXPECT_EQ(ErrorOf([&] { WriteLine(std::string(600, 'a')); }), error::kDeviceIoError);
  EXPECT_EQ(files.calls(Call::kWrite), 2) << "not tried again";
  EXPECT_TRUE(channels.AnyOpen());
  // The 412 bytes that were refused are gone and so is the rest of the long line, as the error
  // left WriteLine before it reached them. The new line follows directly on the 100 bytes that the
  // system took.
  WriteLine("b");
  channels.CloseChannel(1);
  EXPECT_EQ(files.Content("OUT.TXT"), std::string(100, 'a') + "b\r\n")
      << "what the system took of the refused block, then what followed";
}

TEST_F(WritingTest, AShortWriteIsCompletedByARetry) {
  files.ShortenWrite(1, 100);
  WriteLine(std::string(600, 'a'));
  channels.CloseChannel(1);
  // 100 and 412 bytes make up the first block; the 88 characters that remain of the line and its
  // CR LF go out at the close.
  EXPECT_EQ(files.transfers(),
            (std::vector<std::string>{std::string(100, 'a'), std::string(412, 'a'),
                                      std::string(88, 'a') + "\r\n"}));
  EXPECT_EQ(files.Content("OUT.TXT"), std::string(600, 'a') + "\r\n");
}

TEST_F(WritingTest, NoRoomOnTheSystemIsAFullDisk) {
#ifdef EDQUOT
  // The first piece succeeds during WriteLine, so the second write is the one at the close.
  files.FailCall(Call::kWrite, 2, EDQUOT);
#else
  files.FailCall(Call::kWrite, 2, ENOSPC);
#endif
  WriteLine(std::string(600, 'a'));
  EXPECT_EQ(ErrorOf([&] { channels.CloseChannel(1); }), 61);
  EXPECT_FALSE(channels.AnyOpen());
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work"}));
}

// The block counts as handed over even when the system refuses it. An
// interrupted write is no exception: only the adapter of the system repeats it.
TEST_F(WritingTest, OtherRefusedWritesLeaveTheChannelOpen) {
  files.FailCall(Call::kWrite, 1, EIO);
  files.FailCall(Call::kWrite, 2, EROFS);
  files.FailCall(Call::kWrite, 3, EBADF);
  files.FailCall(Call::kWrite, 4, EINTR);
  // With its CR LF this fills the 512 bytes, so the refused write comes with the "x" that follows
  // and not with this line.
  const std::string fills_the_block(510, 'a');
  for (const ErrorNumber expected : {error::kDeviceIoError, error::kPermissionDenied,
                                     error::kPathFileAccessError, error::kPathFileAccessError}) {
    WriteLine(fills_the_block);
    // The refused block is emptied and the "x" that set off the write is lost with it. The next
    // round therefore starts with an empty block, and in the end only "y" is in the file.
    EXPECT_EQ(ErrorOf([&] { WriteLine("x"); }), expected);
    EXPECT_TRUE(channels.AnyOpen());
  }
  WriteLine("y");
  channels.CloseChannel(1);
  EXPECT_EQ(files.Content("OUT.TXT"), "y\r\n");
}

TEST_F(ChannelsTest, AFailingCloseFreesTheChannelAndIsNotRepeated) {
  files.AddFile("IN.TXT", "");
  channels.OpenForReading("IN.TXT", 1);
  channels.CreateForWriting("OUT.TXT", 2);
  channels.WritingSide(2).WriteLine("kept");
  // The first close is that of channel 1, which is why the error leaves channel 2 open.
  files.FailCall(Call::kClose, 1, EIO);
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllChannels(); }), 57);
  EXPECT_TRUE(channels.AnyOpen()) << "channel 2 is still open";
  channels.CloseAllChannels();
  EXPECT_FALSE(channels.AnyOpen());
  // One for each channel: the refused close is not tried a second time, since its channel was
  // freed with the error.
  EXPECT_EQ(files.calls(Call::kClose), 2);
  EXPECT_EQ(files.Content("OUT.TXT"), "kept\r\n");
}

TEST_F(ChannelsTest, AFailureCarriesTheCallSite) {
  // Taken in advance and handed over, so that the place expected is this one and not that of the
  // call below.
  const auto here = CallSite::current();
  try {
    channels.ReadingSide(1, here);
    FAIL() << "reading a free channel raises";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.place(), PlaceOf(here));
    EXPECT_EQ(failure.number(), 52);
  }
}

// Past the program's ends nobody completes a file any more.
TEST(ChannelTableEndTest, TheTableGivesUpUnfinishedFilesAndClosesTheRest) {
  MemoryFileSystem files;
  files.AddFile("ONE.TXT", "one\r\n");
  // A failing close inside the destructor must not raise. An exception that left a destructor
  // would end the program, so reaching the checks below is part of the test.
  files.FailCall(Call::kClose, 1, EIO);
  {
    ChannelTable channels(files);
    channels.OpenForReading("ONE.TXT", 1);
    channels.CreateForWriting("TWO.TXT", 2);
    channels.WritingSide(2).WriteLine("two");
    channels.CreateForWriting("THREE.TXT", 3);
  }
  // The file system outlives the table, so what the destructor did can still be looked at: both
  // temporary files are gone, the one with a line in its block as well as the empty one, and
  // neither got its name.
  EXPECT_EQ(files.open_handles(), 0);
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"/work", "/work/ONE.TXT"}));
}

}  // namespace
}  // namespace kelda::runtime
