#include "runtime/files/line_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/memory_file_system.h"

namespace kelda::runtime {
namespace {

using namespace std::string_literals;

class LineReaderTest : public ::testing::Test {
 protected:
  ~LineReaderTest() override {
    reader_.reset();
    if (handle_ != -1) files.Close(handle_);
    if (folder_ != -1) files.CloseFolder(folder_);
  }

  // A reader of the file `name` of `files`, in place of the one before.
  LineReader& Open(const std::string& name) {
    reader_.reset();
    if (handle_ != -1) files.Close(handle_);
    if (folder_ != -1) files.CloseFolder(folder_);
    EXPECT_EQ(files.OpenCurrentFolder(folder_), 0);
    EXPECT_EQ(files.Open(folder_, name, OpenMode::kReadOnly, handle_), 0);
    reader_ = std::make_unique<LineReader>(files, handle_, check_);
    return *reader_;
  }

  testing::MemoryFileSystem files;

 private:
  LineReader::BlockReadCheck check_ = nullptr;
  FolderHandle folder_ = -1;
  FileHandle handle_ = -1;
  std::unique_ptr<LineReader> reader_;
};

// A line that lies in the read-ahead is given where it lies; one that holds
// a NUL or crosses into the next block is gathered elsewhere.
TEST_F(LineReaderTest, ALineIsGivenInPlaceWhereItLiesWhole) {
  const std::string fill(30000, 'f');
  files.AddFile("INPUT.TXT", "one\r\ntwo\nt\0ree\r\n"s + fill + "\r\n" + fill + "\r\n" +
                                 std::string(5530, 'x') + "\r\n");
  LineReader& input = Open("INPUT.TXT");
  EXPECT_EQ(input.ReadLine(), "one");
  const std::string_view run = input.PlainLines();
  EXPECT_TRUE(run.empty()) << "an LF alone ends the next line";
  const std::string_view two = input.ReadLine();
  EXPECT_EQ(two, "two");
  EXPECT_EQ(two.data(), run.data()) << "the line is a view into the read-ahead";
  EXPECT_EQ(input.ReadLine(), "tree");
  EXPECT_EQ(input.ReadLine(), fill);
  EXPECT_EQ(input.ReadLine(), fill);
  EXPECT_EQ(input.ReadLine(), std::string(5530, 'x')) << "across the border of the read-ahead";
  EXPECT_TRUE(input.AtEnd());
}

// --- Reading: runs of plain lines ------------------------------------------------

struct PlainRunCase {
  const char* name;
  std::string content;  // the first line, then what follows it
  std::string run;      // PlainLines() once the first line is read
};

void PrintTo(const PlainRunCase& c, std::ostream* out) {
  *out << c.name;
}

class PlainRunTest : public LineReaderTest, public ::testing::WithParamInterface<PlainRunCase> {};

// The run is looked for after the first line, which brings the read-ahead in.
TEST_P(PlainRunTest, EndsBeforeTheFirstLineThatIsNotPlain) {
  files.AddFile("INPUT.TXT", GetParam().content);
  LineReader& input = Open("INPUT.TXT");
  EXPECT_TRUE(input.PlainLines().empty()) << "nothing is read ahead yet";
  input.ReadLine();
  EXPECT_EQ(input.PlainLines(), GetParam().run);
}

const std::string kLine511 = std::string(511, 'p') + "\r\n";
const std::string kLine512 = std::string(512, 'p') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Reader, PlainRunTest,
    ::testing::Values(
        PlainRunCase{"AllPlain", "0\r\na\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        PlainRunCase{"LastLineWithoutEnd", "0\r\na\r\nb", "a\r\n"},
        PlainRunCase{"LastLineEndsWithCr", "0\r\na\r\nb\r", "a\r\n"},
        PlainRunCase{"LfAlone", "0\r\na\r\nb\nc\r\n", "a\r\n"},
        PlainRunCase{"CrAlone", "0\r\na\r\nb\rc\r\n", "a\r\n"},
        PlainRunCase{"LfCr", "0\r\na\r\n\n\rc\r\n", "a\r\n"},
        PlainRunCase{"CrCrLf", "0\r\na\r\nb\r\r\n", "a\r\n"},
        PlainRunCase{"Nul", "0\r\na\r\nb\0\r\nc\r\n"s, "a\r\n"},
        PlainRunCase{"CtrlZ", "0\r\na\r\n\x1a\r\n", "a\r\n"},
        PlainRunCase{"CtrlZAtTheStart", "0\r\n\x1a" + kLine511, ""},
        PlainRunCase{"LongestPlainLine", "0\r\n" + kLine511 + kLine511 + "b\r\n",
                     kLine511 + kLine511 + "b\r\n"},
        PlainRunCase{"LineTooLongForARun", "0\r\n" + kLine511 + kLine512 + "b\r\n", kLine511},
        PlainRunCase{"TooLongAfterShortLines", "0\r\n" + std::string(100, 'a') + "\r\n" + kLine512,
                     std::string(100, 'a') + "\r\n"},
        PlainRunCase{"NulFarIntoTheRun",
                     "0\r\n" + std::string(200, 'a') + "\r\n" + std::string(300, 'b') + "\0\r\n"s,
                     std::string(200, 'a') + "\r\n"},
        PlainRunCase{"CrCrLfAfterAWindow",
                     "0\r\n" + std::string(63, 'a') + "\r\n" + std::string(64, 'b') + "\r\r\n",
                     std::string(63, 'a') + "\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LineReaderTest, SkippingAndReadingWithinARunKeepTheRestOfIt) {
  files.AddFile("INPUT.TXT", "0\r\na\r\nbb\r\nccc\r\nd\ne\r\n");
  LineReader& input = Open("INPUT.TXT");
  input.ReadLine();
  EXPECT_EQ(input.PlainLines(), "a\r\nbb\r\nccc\r\n");
  input.SkipPlainLines(3);
  EXPECT_EQ(input.PlainLines(), "bb\r\nccc\r\n");
  EXPECT_EQ(input.ReadLine(), "bb");
  EXPECT_EQ(input.PlainLines(), "ccc\r\n");
  input.SkipPlainLines(5);
  EXPECT_FALSE(input.AtEnd());
  EXPECT_EQ(input.PlainLines(), "");
  EXPECT_EQ(input.ReadLine(), "d");
  EXPECT_EQ(input.PlainLines(), "e\r\n");
  input.SkipPlainLines(3);
  EXPECT_TRUE(input.AtEnd());
  EXPECT_EQ(input.PlainLines(), "");
}

// The run never reaches past the read-ahead: its last whole line ends in it.
TEST_F(LineReaderTest, ARunEndsWithTheReadAhead) {
  const std::string first = std::string(32500, 'a') + "\r\n" + std::string(32498, 'a') + "\r\n";
  const std::string in_block = std::string(500, 'b') + "\r\n";
  const std::string crossing = std::string(40, 'c') + "\r\n";
  ASSERT_LT(first.size() + in_block.size(), 65536u);
  ASSERT_GT(first.size() + in_block.size() + crossing.size(), 65536u);
  files.AddFile("INPUT.TXT", first + in_block + crossing + "d\r\n");
  LineReader& input = Open("INPUT.TXT");
  input.ReadLine();
  input.ReadLine();
  EXPECT_EQ(input.PlainLines(), in_block);
  input.SkipPlainLines(in_block.size());
  EXPECT_EQ(input.PlainLines(), "");
  EXPECT_EQ(input.ReadLine(), std::string(40, 'c'));
  EXPECT_EQ(input.PlainLines(), "d\r\n");
}


// A letter in both cases makes one class, any other byte one of its own; a
// rule whose triggers need more than two classes each is tested at each anchor.
TEST(TriggerFilterTest, NeighboursOfTwoClassesAtMostBecomePatterns) {
  struct Case {
    std::string neighbours;
    bool in_patterns;
  };
  const std::vector<Case> cases = {
      {"Rr", true},    {"Aa\xA6", true}, {"A", true},      {"", true},    {"@`", true},
      {"ARr", true},   {"ARrx", false}, {"Rr\xA6x", false}, {"abc", false}, {"\x86\xA6", true},
  };
  for (const Case& c : cases) {
    const std::vector<LineTrigger> triggers = {{'=', LineTrigger::Side::kBefore, c.neighbours}};
    EXPECT_EQ(TriggerFilter(triggers).in_patterns(), c.in_patterns) << "\"" << c.neighbours << "\"";
    const std::vector<LineTrigger> two = {{'[', LineTrigger::Side::kAfter, "Aa"}, triggers[0]};
    EXPECT_EQ(TriggerFilter(two).in_patterns(), c.in_patterns) << "\"" << c.neighbours << "\"";
  }
  const TriggerFilter rr(std::vector<LineTrigger>{{'=', LineTrigger::Side::kBefore, "rR"}});
  EXPECT_EQ(rr.patterns()[0].neighbours[0].fold, 0x20);
  EXPECT_EQ(rr.patterns()[0].neighbours[0].value, 'r');
  EXPECT_TRUE(rr.patterns()[0].neighbour_before);
}

// --- Reading: runs up to the lines in which a trigger fires ------------------

using Scan = LineReader::Scan;

// Both ways of looking, on every machine; the vector way is taken again at
// the end.
class EveryScan {
 public:
  EveryScan() = default;
  EveryScan(const EveryScan&) = delete;
  EveryScan& operator=(const EveryScan&) = delete;
  ~EveryScan() { LineReader::UseScan(Scan::kVector); }

  static std::vector<Scan> Ways() { return {Scan::kVector, Scan::kPortable}; }
};

// Whether `trigger` fires in `line` (its text), byte by byte: beside the
// line stand the LF of the line before and its own CR.
bool FiresIn(const LineTrigger& trigger, std::string_view line) {
  const std::string around = "\n" + std::string(line) + "\r";
  for (std::size_t at = 1; at <= line.size(); ++at) {
    if (static_cast<unsigned char>(around[at]) != trigger.anchor) continue;
    const char beside = trigger.side == LineTrigger::Side::kBefore ? around[at - 1] : around[at + 1];
    if (trigger.neighbours.find(beside) != std::string_view::npos) return true;
  }
  return false;
}

// What a copy takes from the reader: the runs and marked lines as they come,
// and the lines that go one by one.
struct Taken {
  std::vector<std::string> pieces;  // "run:", "marked:" or "line:", then the bytes
  std::string lines;                // every line with CR LF, as the copy writes it
};

// A run holds no line in which a trigger fires.
void ExpectNoneFiresIn(std::string_view run, const std::vector<LineTrigger>& triggers) {
  for (std::size_t start = 0, end; start < run.size(); start = end + 2) {
    end = run.find("\r\n", start);
    const std::string_view line = run.substr(start, end - start);
    for (const LineTrigger& trigger : triggers) {
      EXPECT_FALSE(FiresIn(trigger, line)) << "in the run: \"" << line << "\"";
    }
  }
}

// The run as PlainLines gives it, or else the next line through ReadLine.
void TakeRunOrLine(LineReader& input, const TriggerFilter& filter,
                   const std::vector<LineTrigger>& triggers, Taken& taken) {
  const std::string_view run = input.PlainLines(&filter);
  if (!run.empty()) {
    ExpectNoneFiresIn(run, triggers);
    taken.pieces.push_back("run:" + std::string(run));
    taken.lines += run;
    input.SkipPlainLines(run.size());
  } else {
    const std::string_view line = input.ReadLine();
    taken.pieces.push_back("line:" + std::string(line));
    taken.lines.append(line).append("\r\n");
  }
}

// Step by step: each run as PlainLines gives it, and the line after it
// through ReadLine.
Taken TakeAll(LineReader& input, const TriggerFilter& filter,
              const std::vector<LineTrigger>& triggers) {
  Taken taken;
  do {
    TakeRunOrLine(input, filter, triggers, taken);
  } while (!input.AtEnd());
  return taken;
}

// As a copy takes them: the marked lines of each run at once, each with the
// plain lines before it, then the rest of the run or the next line.
Taken TakeAllAtOnce(LineReader& input, const TriggerFilter& filter,
                    const std::vector<LineTrigger>& triggers) {
  Taken taken;
  do {
    const LineReader::MarkedLines marked = input.MarkedLinesOfRun(&filter);
    std::size_t at = marked.from;
    for (std::size_t i = 0; i < marked.count; ++i) {
      const std::size_t start = marked.starts[i];
      const std::size_t end = marked.ends[i];
      if (start > at) {
        const std::string_view run(marked.block + at, start - at);
        ExpectNoneFiresIn(run, triggers);
        taken.pieces.push_back("run:" + std::string(run));
        taken.lines += run;
      }
      input.PassMarkedLine(end);
      const std::string_view line(marked.block + start, end - 2 - start);
      bool fires = false;
      for (const LineTrigger& trigger : triggers) fires = fires || FiresIn(trigger, line);
      EXPECT_TRUE(fires) << "marked: \"" << line << "\"";
      taken.pieces.push_back("marked:" + std::string(line));
      taken.lines.append(line).append("\r\n");
      at = end;
    }
    if (marked.count > 0 && input.AtEnd()) break;
    EXPECT_EQ(input.MarkedLinesOfRun(&filter).count, 0u) << "every marked line of the run was given";
    TakeRunOrLine(input, filter, triggers, taken);
  } while (!input.AtEnd());
  return taken;
}

// Lines of every length up to past the longest plain one, of bytes that
// make and break triggers and line ends, some 200 KiB of them: runs and
// marked lines meet every place of the windows and the borders of the
// read-ahead.
std::string TriggerRichContent(unsigned seed) {
  const std::string bytes = "[=AaRr\xA6\x86xx  ..\t\x80\xff[=";
  std::mt19937 random(seed);
  std::string content;
  while (content.size() < 200000) {
    const auto kind = random() % 100;
    const std::size_t length = kind < 3 ? 400 + random() % 200 : random() % 40;
    for (std::size_t i = 0; i < length; ++i) content.push_back(bytes[random() % bytes.size()]);
    if (kind == 50) {
      content += "\n";
    } else if (kind == 51) {
      content += "\r";
    } else if (kind == 52) {
      content += std::string("\0", 1) + "\r\n";
    } else {
      content += "\r\n";
    }
  }
  return content + "[Area.1]\r\n";
}

struct TriggerSet {
  const char* name;
  std::vector<LineTrigger> triggers;
};

// The runs and marked lines are the same whichever way the reader looks, and
// give the lines ReadLine gives; a run holds no line in which a trigger fires
// and every marked line holds one. The rules: the renumbering's (patterns in
// the compares), one with a third neighbour class and one that fires at
// every anchor (both tested at each anchor), and none.
TEST_F(LineReaderTest, RunsAndMarkedLinesAreTheSameForEveryWayOfLooking) {
  const std::string every_byte = [] {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    return all;
  }();
  const std::vector<TriggerSet> sets = {
      {"renumbering",
       {{'[', LineTrigger::Side::kAfter, "Aa\xA6"}, {'=', LineTrigger::Side::kBefore, "Rr"}}},
      {"three classes", {{'=', LineTrigger::Side::kBefore, "Rr\xA6x"}}},
      {"every neighbour", {{'[', LineTrigger::Side::kAfter, every_byte}}},
      {"one letter after", {{'=', LineTrigger::Side::kAfter, "A"}}},
      {"none", {}},
  };
  const EveryScan restore;
  for (const unsigned seed : {1u, 2u}) {
    const std::string content = TriggerRichContent(seed);
    files.AddFile("ALL.TXT", content);
    std::string expected;
    {
      LineReader& input = Open("ALL.TXT");
      while (!input.AtEnd()) expected.append(input.ReadLine()).append("\r\n");
    }
    for (const TriggerSet& set : sets) {
      const TriggerFilter filter(set.triggers);
      std::vector<std::string> first_pieces;
      std::vector<std::string> first_at_once;
      for (const Scan scan : EveryScan::Ways()) {
        LineReader::UseScan(scan);
        LineReader& input = Open("ALL.TXT");
        ASSERT_EQ(input.scan(), scan);
        const Taken taken = TakeAll(input, filter, set.triggers);
        EXPECT_EQ(taken.lines, expected) << set.name << ", way " << static_cast<int>(scan);
        const Taken at_once = TakeAllAtOnce(Open("ALL.TXT"), filter, set.triggers);
        EXPECT_EQ(at_once.lines, expected) << set.name << ", way " << static_cast<int>(scan);
        if (first_pieces.empty()) {
          first_pieces = taken.pieces;
          first_at_once = at_once.pieces;
        } else {
          EXPECT_EQ(taken.pieces, first_pieces) << set.name << ", way " << static_cast<int>(scan);
          EXPECT_EQ(at_once.pieces, first_at_once) << set.name << ", way " << static_cast<int>(scan);
        }
        std::size_t marked = 0;
        for (const std::string& piece : at_once.pieces) marked += piece.starts_with("marked:");
        if (!set.triggers.empty()) {
          EXPECT_GT(marked, 100u) << set.name;
        }
      }
    }
  }
}

// A block of lines in which a trigger fires, most of them next to each
// other: far more than one run notes. The runs end, a line goes on its own
// and the next run follows, at the same places for both ways of looking,
// and every line is given once.
TEST_F(LineReaderTest, ARunEndsAfterTheMostMarkedLinesItNotesAndTheNextGoesOn) {
  const std::vector<LineTrigger> triggers = {{'[', LineTrigger::Side::kAfter, "Aa\xA6"},
                                             {'=', LineTrigger::Side::kBefore, "Rr"}};
  const TriggerFilter filter(triggers);
  std::string content;
  std::size_t firing = 0;
  for (int line = 0; line < 9000; ++line) {
    const bool fires = line % 9 != 0;
    content += fires ? (line % 2 == 0 ? "[a\r\n" : "r=\r\n") : "x\r\n";
    firing += fires ? 1 : 0;
  }
  ASSERT_LT(content.size(), 65536u) << "one block of the read-ahead";
  files.AddFile("DENSE.TXT", content);
  const EveryScan restore;
  std::vector<std::string> first_pieces;
  for (const Scan scan : EveryScan::Ways()) {
    LineReader::UseScan(scan);
    const Taken taken = TakeAllAtOnce(Open("DENSE.TXT"), filter, triggers);
    EXPECT_EQ(taken.lines, content) << "way " << static_cast<int>(scan);
    std::size_t marked = 0;
    for (const std::string& piece : taken.pieces) marked += piece.starts_with("marked:");
    EXPECT_GT(marked, firing - 10) << "way " << static_cast<int>(scan);
    if (first_pieces.empty()) {
      first_pieces = taken.pieces;
    } else {
      EXPECT_EQ(taken.pieces, first_pieces) << "way " << static_cast<int>(scan);
    }
  }
}

// The bytes right beside a window of the read-ahead and at its borders: a
// trigger whose anchor ends one window and whose neighbour begins the next,
// and the other way round, at every place of a few windows.
TEST_F(LineReaderTest, ATriggerAcrossTheBorderOfTwoWindowsIsFound) {
  const std::vector<LineTrigger> triggers = {{'[', LineTrigger::Side::kAfter, "Aa\xA6"},
                                             {'=', LineTrigger::Side::kBefore, "Rr"}};
  const TriggerFilter filter(triggers);
  const EveryScan restore;
  for (const Scan scan : EveryScan::Ways()) {
    LineReader::UseScan(scan);
    for (const std::string marker : {"[a", "r=", "[\xA6", "R="}) {
      for (std::size_t offset = 0; offset < 200; ++offset) {
        const std::string line = std::string(offset % 120, '.') + marker + "..";
        const std::string content =
            "0\r\n" + std::string(offset, 'p') + "\r\n" + line + "\r\nafter\r\n" + std::string(100, 'q') + "\r\n";
        const std::string name = "B" + std::to_string(offset) + marker + ".TXT";
        files.AddFile(name, content);
        LineReader& input = Open(name);
        input.ReadLine();
        const LineReader::MarkedLines marked = input.MarkedLinesOfRun(&filter);
        ASSERT_EQ(marked.count, 1u) << "way " << static_cast<int>(scan) << " at " << offset;
        EXPECT_EQ(std::string_view(marked.block + marked.from, marked.starts[0] - marked.from),
                  std::string(offset, 'p') + "\r\n");
        EXPECT_EQ(std::string_view(marked.block + marked.starts[0],
                                   marked.ends[0] - 2 - marked.starts[0]),
                  line);
        input.PassMarkedLine(marked.ends[0]);
        EXPECT_EQ(input.PlainLines(&filter), "after\r\n" + std::string(100, 'q') + "\r\n");
      }
    }
  }
}

}  // namespace
}  // namespace kelda::runtime
