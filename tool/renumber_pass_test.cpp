/*
 * Checks the pass by running it over in-memory files and comparing SCENERY.CFG byte for byte. The
 * first part states expected results for numbering, markers, line ends and failures. The second
 * part feeds generated input through the pass with different read sizes and requires the same
 * outcome as with one byte per read. The pass refuses an existing SCENERY.CFG, so one file system
 * serves one run; tests with several inputs build a new file system, channel table and variables
 * for each.
 */
#include "tool/renumber_pass.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "testing/chunked_reads.h"
#include "testing/memory_file_system.h"

namespace kelda::tool {
namespace {

using Lines = std::vector<std::string>;

// The last line gets a line end too; an empty list gives an empty file, which the pass answers
// with an error.
std::string WithLineEnds(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class RenumberPassTest : public ::testing::Test {
 protected:
  // Runs the pass over `input` as SCENERY.NEW and gives SCENERY.CFG.
  std::string Renumber(const std::string& input) {
    file_system_.AddFile("SCENERY.NEW", input);
    RenumberPass(channels_, variables_);
    // The pass must close its channels itself; the table and the file system are both asked, so a
    // handle lost by the table would show as well.
    EXPECT_FALSE(channels_.AnyOpen());
    EXPECT_EQ(file_system_.open_handles(), 0);
    return file_system_.Content("SCENERY.CFG");
  }

  Lines RenumberLines(const Lines& input) { return SplitLines(Renumber(WithLineEnds(input))); }

  // Splits at CR LF pairs alone, so a lone CR or LF stays inside its line and shows up in the
  // comparison. After the loop, start stands behind the last pair: for "a\r\nb" it is 3 while the
  // size is 4, which fails the check, and "b" is not returned.
  static Lines SplitLines(const std::string& bytes) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end with CR LF";
    return lines;
  }

  // The pass's failure, with SCENERY.NEW holding `input`.
  runtime::ErrorNumber FailureOf(const std::string& input) {
    // On a failure the pass does not reach its closing step, so channels may still be open
    // afterwards; a caller that goes on to look at the files closes them first. The 0 at the end
    // only satisfies the return type, since the test has already been marked as failed.
    file_system_.AddFile("SCENERY.NEW", input);
    try {
      RenumberPass(channels_, variables_);
    } catch (const runtime::RunTimeError& failure) {
      return failure.number();
    }
    ADD_FAILURE() << "the pass raised nothing";
    return 0;
  }

  // The channel table is constructed from the file system, so the file system has to be declared
  // before it.
  testing::MemoryFileSystem file_system_;
  runtime::ChannelTable channels_{file_system_};
  ProgramVariables variables_;
};

TEST_F(RenumberPassTest, RenumbersTheWorkedExampleByteForByte) {
  const std::string input =
      "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n[area.3]\r\nlayer=99\r\nActive=TRUE\r\n";
  EXPECT_EQ(Renumber(input),
            "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n[Area.002]\r\nLayer=2\r\nActive=TRUE\r\n");
  // After two headers the counter already holds the number for a third, while the text still holds
  // the digits of the second, without leading zeros.
  EXPECT_EQ(variables_.AreaCounter, 3u);
  EXPECT_EQ(variables_.AreaNumberText, "2");
}

// The lone CR after Alpen ends a line and becomes CR LF, and the unfinished "last" gains one.
// "Layer 5" has no equals sign, so that line is no layer line and keeps its blank and tab.
TEST_F(RenumberPassTest, CopiesOtherLinesUnchangedAndEndsEveryLineWithCrLf) {
  const std::string input =
      "; M\x81nchen \x82t\xA6\r\n\r\nLocal=scenery\\Alpen\rTitle=x \tLayer 5\r\nlast";
  EXPECT_EQ(Renumber(input),
            "; M\x81nchen \x82t\xA6\r\n\r\nLocal=scenery\\Alpen\r\nTitle=x \tLayer 5\r\nlast\r\n");
}

// Headers are numbered with at least three digits: the 999th is 999 and the
// 1000th keeps all four digits. Layer lines carry the number without zeros.
TEST_F(RenumberPassTest, NumbersBeyondThreeDigitsStandWhole) {
  Lines input;
  for (int area = 1; area <= 1001; ++area) {
    input.push_back("[Area.500]");
    input.push_back("Layer=500");
  }
  const Lines output = RenumberLines(input);
  // Area n has its header at index 2(n - 1) and its layer line at 2n - 1: the 1000th area stands
  // at 1998 and 1999.
  ASSERT_EQ(output.size(), 2002u);
  const std::vector<std::pair<std::size_t, std::string>> expected{
      {0, "[Area.001]"},     {1, "Layer=1"},       {16, "[Area.009]"},    {18, "[Area.010]"},
      {19, "Layer=10"},      {198, "[Area.100]"},  {1996, "[Area.999]"},  {1997, "Layer=999"},
      {1998, "[Area.1000]"}, {1999, "Layer=1000"}, {2000, "[Area.1001]"}, {2001, "Layer=1001"},
  };
  for (const auto& [index, line] : expected) EXPECT_EQ(output[index], line) << "line " << index;
  EXPECT_EQ(variables_.AreaNumberText, "1001");
}

// A layer line before the first header gets an empty number, because no digits have been given out
// yet. An area without a layer line still uses up its number: the header after the second area
// gets 003.
TEST_F(RenumberPassTest, LayerLinesTakeTheNumberOfTheHeaderAboveThem) {
  EXPECT_EQ(RenumberLines({"layer=4", "[Area.9]", "Layer=9", "Title=x", "LAYER=9", "[Area.8]",
                           "Title=no layer", "[Area.7]", "Layer=7"}),
            (Lines{"Layer=", "[Area.001]", "Layer=1", "Title=x", "Layer=1", "[Area.002]",
                   "Title=no layer", "[Area.003]", "Layer=3"}));
}

// The pass leaves the number of the last header of a previous run in place.
TEST_F(RenumberPassTest, LayerBeforeTheFirstHeaderKeepsTheLastNumberGiven) {
  // The state a run with twelve headers would leave. The layer line takes the old 12, but the
  // header gets 001 and not 013, because the pass resets the counter and leaves the text alone.
  variables_.AreaNumberText = "12";
  variables_.AreaCounter = 13;
  EXPECT_EQ(RenumberLines({"Layer=3", "[Area.5]"}), (Lines{"Layer=12", "[Area.001]"}));
}

TEST_F(RenumberPassTest, FindsTheMarkersAnywhereInAnyLetterCase) {
  // A marker replaces the whole line, so text before and after it is lost: "Title=PLAYER=X"
  // contains "LAYER=" and becomes "Layer=", with no number because no header came first. The bytes
  // 0xA6 and 0x98 match as A and Y; 0x83 and 0x85 do not match A. One literal is split after \x98,
  // since the following "e" would otherwise be read as part of the hexadecimal escape.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  [area.5] ; the old one", "[Area.001]"},
      {"Title=My [Area.x]", "[Area.001]"},
      {"[AREA.]", "[Area.001]"},
      {"[aReA.12", "[Area.001]"},
      {"[\xA6rea.7]", "[Area.001]"},
      {"Title=PLAYER=X", "Layer="},
      {"Local=scenery\\layer=x", "Layer="},
      {"la\x98"
       "er=",
       "Layer="},
      {"lAyEr=", "Layer="},
      {"[Area 5]", "[Area 5]"},
      {"[\x83rea.5]", "[\x83rea.5]"},
      {"Layer =5", "Layer =5"},
      {"l\x85yer=5", "l\x85yer=5"},
  };
  for (const auto& [line, rewritten] : cases) {
    // A new set for each case keeps the counter, the last number and the output file of one case
    // out of the next.
    testing::MemoryFileSystem file_system;
    runtime::ChannelTable channels{file_system};
    ProgramVariables variables;
    file_system.AddFile("SCENERY.NEW", line + "\r\n");
    RenumberPass(channels, variables);
    EXPECT_EQ(file_system.Content("SCENERY.CFG"), rewritten + "\r\n") << "line \"" << line << "\"";
  }
}

// Lines may end with CR LF, with a CR alone or with an LF alone; an LF CR
// pair is two line ends with an empty line between.
TEST_F(RenumberPassTest, UnixAndMixedLineEndsEndLinesToo) {
  const std::string crlf = "[Area.7]\r\nTitle=Alpen\r\nlayer=7\r\n\r\n[area.9]\r\nLayer=9\r\n";
  const std::string expected =
      "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n\r\n[Area.002]\r\nLayer=2\r\n";
  EXPECT_EQ(Renumber(crlf), expected);
  // The same six lines with LF, with LF but no end on the last line, with CR, and with a mixture.
  // In the mixture "\r\r\n" is a CR end followed by a CR LF end, which gives the empty line.
  const std::vector<std::string> others{
      "[Area.7]\nTitle=Alpen\nlayer=7\n\n[area.9]\nLayer=9\n",
      "[Area.7]\nTitle=Alpen\nlayer=7\n\n[area.9]\nLayer=9",
      "[Area.7]\rTitle=Alpen\rlayer=7\r\r[area.9]\rLayer=9\r",
      "[Area.7]\r\nTitle=Alpen\nlayer=7\r\r\n[area.9]\nLayer=9\r\n",
  };
  for (const std::string& input : others) {
    testing::MemoryFileSystem file_system;
    runtime::ChannelTable channels{file_system};
    ProgramVariables variables;
    file_system.AddFile("SCENERY.NEW", input);
    RenumberPass(channels, variables);
    EXPECT_EQ(file_system.Content("SCENERY.CFG"), expected) << input;
  }
  testing::MemoryFileSystem file_system;
  runtime::ChannelTable channels{file_system};
  ProgramVariables variables;
  // Each LF CR gives two ends: the LF ends the text line and the CR ends an empty one, so the two
  // text lines become four lines.
  file_system.AddFile("SCENERY.NEW", "[Area.7]\n\rTitle=x\n\r");
  RenumberPass(channels, variables);
  EXPECT_EQ(file_system.Content("SCENERY.CFG"), "[Area.001]\r\n\r\nTitle=x\r\n\r\n");
}

// The header marker wins whichever marker stands first. The layer part is dropped, yet the line
// still counts as a header, so the last layer line gets 2.
TEST_F(RenumberPassTest, ALineWithBothMarkersBecomesAHeaderOnly) {
  EXPECT_EQ(RenumberLines({"[Area.1] Layer=1", "Layer=2 [area.2]", "Layer=3"}),
            (Lines{"[Area.001]", "[Area.002]", "Layer=2"}));
}

TEST_F(RenumberPassTest, AnEmptyInputLeavesAnEmptyOutputAndFailsItsFirstRead) {
  // The byte 0x1A ends the text where it stands, so the header behind it is not read and the
  // second input counts as empty.
  for (const std::string input : {"", "\x1A[Area.1]\r\n"}) {
    testing::MemoryFileSystem file_system;
    runtime::ChannelTable channels{file_system};
    ProgramVariables variables;
    file_system.AddFile("SCENERY.NEW", input);
    try {
      RenumberPass(channels, variables);
      ADD_FAILURE() << "the pass raised nothing";
    } catch (const runtime::RunTimeError& failure) {
      EXPECT_EQ(failure.number(), runtime::error::kInputPastEnd);
    }
    // The failed read leaves the pass before its closing step, so the channels are closed here
    // before the output is examined.
    channels.CloseAllChannels();
    // The output is created before the first line is read, so it remains as an empty file.
    EXPECT_TRUE(file_system.Exists("SCENERY.CFG"));
    EXPECT_EQ(file_system.Content("SCENERY.CFG"), "");
  }
}

TEST_F(RenumberPassTest, NeverTouchesAConfigurationThatExistsInAnyLetterCase) {
  file_system_.AddFile("scenery.cfg", "[Area.001]\r\n");
  EXPECT_EQ(FailureOf("[Area.5]\r\n"), runtime::error::kPathFileAccessError);
  channels_.CloseAllChannels();
  EXPECT_EQ(file_system_.Content("scenery.cfg"), "[Area.001]\r\n");
  // This lookup distinguishes letter case, so it shows that no second file was made beside the
  // lower-case one.
  EXPECT_FALSE(file_system_.Exists("SCENERY.CFG"));
  // Unchanged content alone would not reveal a rewrite with the same bytes; an empty list of
  // writes does.
  EXPECT_TRUE(file_system_.transfers().empty());
}

TEST_F(RenumberPassTest, RaisesAFullDisk) {
  // The pass gathers its output before writing, so the refusal may surface during the copy or when
  // the channels close; either way it must arrive as a full disk.
  file_system_.FailCall(testing::MemoryFileSystem::Call::kWrite, 1, ENOSPC);
  EXPECT_EQ(FailureOf(WithLineEnds(Lines(200, "[Area.5]"))), runtime::error::kDiskFull);
}

// The example directory shows the usual case: headers out of order and in
// mixed case, a layer line in lower case, an area without one.
TEST_F(RenumberPassTest, RenumbersTheExampleLibrary) {
  // Binary mode keeps the line ends as they are in the file; a text stream would turn CR LF into
  // LF on Windows.
  std::ifstream example(KELDA_SOURCE_DIR "/example/SCENERY.NEW", std::ios::binary);
  ASSERT_TRUE(example.is_open());
  const std::string input{std::istreambuf_iterator<char>(example), {}};
  Lines headers_and_layers;
  for (const std::string& line : SplitLines(Renumber(input))) {
    if (line.starts_with("[Area.") || line.starts_with("Layer="))
      headers_and_layers.push_back(line);
  }
  // The fourth area has no layer line, so "Layer=5" directly after the fifth header shows that
  // layers follow headers and are not counted on their own.
  EXPECT_EQ(headers_and_layers,
            (Lines{"[Area.001]", "Layer=1", "[Area.002]", "Layer=2", "[Area.003]", "Layer=3",
                   "[Area.004]", "[Area.005]", "Layer=5"}));
}

// --- The runs of plain lines against the lines one by one -----------------------

// What a pass leaves: SCENERY.CFG, each write the system took, the error and
// the variables.
struct PassOutcome {
  std::string output;
  // Keeping the single writes makes the comparison stricter than the file content: two runs must
  // also cut the output at the same places.
  std::vector<std::string> transfers;
  std::optional<runtime::ErrorNumber> error;
  std::uint64_t area_counter = 0;
  std::string area_number;

  friend bool operator==(const PassOutcome&, const PassOutcome&) = default;
};

// Pieces of 512 bytes: a few lines fill one.
constexpr std::size_t kSmallPiece = 512;

// With `chunk` bytes per read at most: with one, no line lies whole in the
// read-ahead and every line goes through ReadLine and WriteLine alone.
PassOutcome RunPassWith(const std::string& input, std::size_t chunk, int failing_write,
                        std::size_t piece = kSmallPiece) {
  testing::ChunkedReads files(chunk);
  files.AddFile("SCENERY.NEW", input);
  // Writes count from 1, and 0 lets all of them succeed.
  if (failing_write > 0)
    files.FailCall(testing::MemoryFileSystem::Call::kWrite, failing_write, EIO);
  PassOutcome outcome;
  {
    runtime::ChannelTable channels{files, piece};
    ProgramVariables variables;
    // A starting number makes layer lines before the first header visible as "Layer=12", so both
    // ways of copying must treat them alike.
    variables.AreaNumberText = "12";
    try {
      RenumberPass(channels, variables);
    } catch (const runtime::RunTimeError& failure) {
      outcome.error = failure.number();
    }
    // After a failure, closing may raise again while channels are still open, so it is repeated
    // until none is. These errors are dropped because the outcome reports the error of the pass
    // itself. The loop relies on each failed attempt closing at least one channel.
    while (channels.AnyOpen()) {
      try {
        channels.CloseAllChannels();
      } catch (const runtime::RunTimeError&) {
      }
    }
    outcome.area_counter = variables.AreaCounter;
    outcome.area_number = variables.AreaNumberText;
  }
  // Read after the channel table is gone, so nothing is left to be written; the marker text tells
  // a missing file from an empty one.
  outcome.output = files.Exists("SCENERY.CFG") ? files.Content("SCENERY.CFG") : "<absent>";
  outcome.transfers = files.transfers();
  return outcome;
}

// Plain, marked, long and unusual lines in a random order, over several
// read-ahead blocks.
std::string RandomScenery(std::mt19937& random, std::size_t size) {
  // Holds full markers, near misses such as "[Are" and "Laye=1", and lengths around the small
  // piece: 510 characters and CR LF fill 512 bytes exactly, 511 overrun by one, and 900 always
  // cross a boundary.
  static const std::vector<std::string> kPieces{"[Area.017]\r\n",
                                                "[area.3] old\r\n",
                                                "x=[AREA.\r\n",
                                                "[\xA6rea.1]\r\n",
                                                "[Are\r\n",
                                                "Layer=17\r\n",
                                                "layer=\r\n",
                                                "Title=PLAYER=X\r\n",
                                                "Laye=1\r\n",
                                                "la\x98"
                                                "er=\r\n",
                                                "Title=Landscape 12 (Europe west)\r\n",
                                                "Local=scenery\\world\r\n",
                                                "Active=TRUE\r\n",
                                                "\r\n",
                                                "\r\n",
                                                "\r\n",
                                                "Required=FALSE\r\n",
                                                "Title=a\tb\r\n",
                                                std::string(511, 'p') + "\r\n",
                                                std::string(510, 'q') + "\r\n",
                                                std::string(512, 'r') + "\r\n",
                                                std::string(900, 's') + "\r\n",
                                                "lone cr\r",
                                                "lone lf\n",
                                                "lf cr\n\r",
                                                "cr cr lf\r\r\n",
                                                "nul\0inside\r\n",
                                                "\0\0\r\n",
                                                "[Ar\0ea.5]\r\n",
                                                "Lay\0er=5\r\n"};
  // The size is a lower bound, passed by less than one piece. It must be above zero, because the
  // insertion below divides by the length reached.
  std::string scenery;
  while (scenery.size() < size) scenery += kPieces[random() % kPieces.size()];
  // One draw in four leaves the last line without an end, and one puts 0x1A somewhere inside, so
  // that the rest must be ignored; the others stay as built.
  switch (random() % 4) {
    case 0:
      scenery += "last line without end";
      break;
    case 1:
      scenery.insert(random() % scenery.size(), "\x1a");
      break;
    default:
      break;
  }
  return scenery;
}

TEST(PlainRunsTest, GiveTheSameSceneryAsTheLinesOneByOne) {
  // The seed is fixed and the C++ standard defines this generator's sequence, so a failing round
  // number can be repeated.
  std::mt19937 random(8);
  for (int round = 0; round < 40; ++round) {
    // Every fourth round is a short file of about 200 bytes; the others grow from 79,000 bytes in
    // round 1 to 421,000 in round 39.
    const std::string input = RandomScenery(
        random, round % 4 == 0 ? 200u : 70000u + 9000u * static_cast<unsigned>(round));
    // The reference: with one byte per read the shortcut for runs of plain lines is not taken. It
    // must succeed, otherwise two equal failures could pass as agreement.
    const PassOutcome line_by_line = RunPassWith(input, 1, 0);
    ASSERT_FALSE(line_by_line.error) << "round " << round;
    // Gives 2 to 70,001 bytes, so reads end at arbitrary points within lines, markers and CR LF
    // pairs.
    const std::size_t chunk = 2 + random() % 70000;
    EXPECT_EQ(RunPassWith(input, 0, 0), line_by_line) << "round " << round;
    EXPECT_EQ(RunPassWith(input, chunk, 0), line_by_line)
        << "round " << round << " chunk " << chunk;
    // The program's large pieces: the same file, whole pieces but the last.
    PassOutcome large = RunPassWith(input, chunk, 0, runtime::ChannelTable::kWritePiece);
    std::string written;
    for (std::size_t at = 0; at < large.transfers.size(); ++at) {
      if (at + 1 < large.transfers.size()) {
        EXPECT_EQ(large.transfers[at].size(), runtime::ChannelTable::kWritePiece);
      }
      written += large.transfers[at];
    }
    EXPECT_EQ(written, line_by_line.output) << "round " << round;
    // Writes of another size cannot match the reference, and their joined bytes have been checked
    // above; taking over the reference list lets the next line compare the remaining fields.
    large.transfers = line_by_line.transfers;
    EXPECT_EQ(large, line_by_line) << "round " << round;
  }
}

// A refused write stops both ways at the same block.
TEST(PlainRunsTest, StopAtTheSameFailingWrite) {
  std::mt19937 random(61);
  for (int round = 0; round < 12; ++round) {
    const std::string input = RandomScenery(random, 30000);
    // Picks one of the first 30 writes. With pieces of 512 bytes, 30 of them need at most 15,360
    // bytes of output, about half the input size.
    const int failing_write = 1 + static_cast<int>(random() % 30);
    const PassOutcome line_by_line = RunPassWith(input, 1, failing_write);
    // Makes sure the chosen write was reached; a run that ended earlier would leave the comparison
    // below without a failure to compare.
    ASSERT_EQ(line_by_line.error, runtime::error::kDeviceIoError) << "round " << round;
    // Equality includes the counter and the last number, so both ways must have handled the same
    // headers when the write was refused.
    EXPECT_EQ(RunPassWith(input, 0, failing_write), line_by_line) << "round " << round;
  }
}

}  // namespace
}  // namespace kelda::tool
