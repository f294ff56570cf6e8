#include "runtime/files/line_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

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

  // A reader of the file `name` of `files`.
  LineReader& Open(const std::string& name) {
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

}  // namespace
}  // namespace kelda::runtime
