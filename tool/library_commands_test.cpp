/*
 * Runs RunLibraryCommand on a file system, streams and handles held in memory, and compares the
 * exit code, standard output and standard error with fixed texts. A table of small libraries
 * drives two parameterized tests: one compares the findings of --check, the other compares the
 * bytes of --print with what RenumberPass writes for the same content. The runs that go through
 * MemoryLibrary::Run are framed by checks that no path was made or removed and that no handle or
 * folder stays open. The single tests after the table set up refused opens, reads and writes, and
 * fix how much output still goes out before the failure is told. Files and planned failures must
 * be in place before the run starts.
 */
#include "tool/library_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "runtime/base/run_time_texts.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/memory_file_system.h"
#include "testing/memory_streams.h"
#include "testing/report_place.h"
#include "testing/sample_scenery.h"
#include "tool/renumber_pass.h"

namespace kelda::tool {
namespace {

using namespace std::string_literals;
using testing::MemoryFileSystem;
using Kind = LibraryCommand::Kind;

// The exit code starts at -1, which no test expects, so a result that was never filled in cannot
// pass for a successful run.
struct Result {
  int exit_code = -1;
  std::string output;  // standard output
  std::string error;   // standard error
};

// A library command over files in memory: standard output is a file of its
// own there, which --print writes through its handle.
class MemoryLibrary {
 public:
  static constexpr const char* kStandardOutput = "/dev/stdout";

  // Creates the file that plays standard output and keeps its handle for the life of the object.
  // Run therefore expects one open handle even before the command opens anything.
  MemoryLibrary() {
    files.AddDirectory("/dev");
    runtime::FolderHandle folder = -1;
    EXPECT_EQ(files.OpenCurrentFolder(folder), 0);
    EXPECT_EQ(files.Open(folder, kStandardOutput, runtime::OpenMode::kCreateNew, output_handle_),
              0);
    // The folder handle serves the one Open call. Left open, it would break the check in Run that
    // no folder is open.
    files.CloseFolder(folder);
  }
  ~MemoryLibrary() {
    files.Close(output_handle_);
    if (input_handle >= 0) files.Close(input_handle);
  }

  // Runs one command and gathers its result. --print writes through output_handle_ into the file
  // kStandardOutput, the other kind through the MemoryOutput stream, so the output is taken from
  // the place that belongs to the kind and the other place must be untouched.
  Result Run(Kind kind, const std::optional<std::string>& file) {
    // Taken after the test has added its own files, so those do not count as made by the command.
    // The comparison covers the paths and not the contents.
    const std::vector<std::string> before = files.Paths();
    // What earlier runs printed stays in the file. Its length marks where the output of this run
    // begins.
    const std::string printed_before = files.Content(kStandardOutput);
    testing::MemoryOutput output;
    testing::MemoryOutput error;
    Result result;
    LibraryCommand command;
    command.kind = kind;
    command.file = file;
    // The null stands where main passes the address of ShownOnStandardError. The last member,
    // which main fills from StandardOutputIsTerminal, is left out here.
    result.exit_code = RunLibraryCommand(
        command, {files, output_handle_, output, error, nullptr, input_handle});
    if (kind == Kind::kPrint) {
      result.output = files.Content(kStandardOutput).substr(printed_before.size());
      EXPECT_EQ(output.bytes(), "");
    } else {
      result.output = output.bytes();
      EXPECT_EQ(files.Content(kStandardOutput), printed_before);
    }
    result.error = error.bytes();
    EXPECT_EQ(files.Paths(), before) << "no file made or removed";
    EXPECT_EQ(files.open_handles(), input_handle < 0 ? 1 : 2)
        << "only standard output (and input) stay open";
    EXPECT_EQ(files.open_folders(), 0);
    return result;
  }

  // For the test that calls RunLibraryCommand itself because it needs a stream that refuses
  // writes.
  runtime::FileHandle output_handle() const { return output_handle_; }

  // Standard input, open on a file in memory; -1: none.
  void OpenStandardInput(const std::string& content) {
    // A second call replaces the input. Without closing the old handle, three would be open and
    // the count of two in Run would fail.
    if (input_handle >= 0) files.Close(input_handle);
    files.AddFile("/dev/stdin", content);
    runtime::FolderHandle folder = -1;
    EXPECT_EQ(files.OpenCurrentFolder(folder), 0);
    EXPECT_EQ(files.Open(folder, "/dev/stdin", runtime::OpenMode::kReadOnly, input_handle), 0);
    files.CloseFolder(folder);
  }

  MemoryFileSystem files;
  runtime::FileHandle input_handle = -1;

 private:
  runtime::FileHandle output_handle_ = -1;
};

// GoogleTest builds a new fixture for each test, so files and planned failures do not pass from
// one test to the next. Tests that loop over several runs with different set-ups make a
// MemoryLibrary of their own inside the loop for the same reason.
class LibraryCommandsTest : public ::testing::Test {
 protected:
  Result Run(Kind kind, const std::optional<std::string>& file) {
    return library_.Run(kind, file);
  }

  // The name lib.new is part of the expected texts: every line of output in the table begins with
  // it.
  Result Check(const std::string& content) {
    library_.files.AddFile("lib.new", content);
    return Run(Kind::kCheck, "lib.new");
  }

  // SCENERY.CFG from the dialogue's pass over `content`, or its error number.
  static std::pair<std::string, runtime::ErrorNumber> Pass(const std::string& content) {
    // A file system of its own: SCENERY.CFG, which the pass creates, must not appear among the
    // paths that MemoryLibrary::Run compares.
    MemoryFileSystem files;
    files.AddFile("SCENERY.NEW", content);
    runtime::ChannelTable channels(files);
    ProgramVariables variables;
    try {
      RenumberPass(channels, variables);
    } catch (const runtime::RunTimeError& failure) {
      channels.DiscardUnfinishedFiles();
      // Text written before the failure is not handed back. The caller compares the error number
      // alone, and 0 stands for a pass that ended normally.
      return {"", failure.number()};
    }
    // RenumberPass closes its channels before it returns, so the file is complete when it is read
    // back here.
    return {files.Content("SCENERY.CFG"), 0};
  }

  MemoryLibrary library_;
  // Refers into library_ and so is declared after it, as members are initialized in the order of
  // their declaration.
  MemoryFileSystem& files_ = library_.files;
};

// The name becomes part of the GoogleTest name, so it must be unique and hold just letters, digits
// and underscores. The content is a std::string so that it can hold NUL bytes; such a case needs
// the s suffix on its literal, or the text would end at the first NUL.
struct FindingCase {
  const char* name;
  std::string content;
  std::string output;  // standard output of --check lib.new
};

// GoogleTest finds this function through the namespace of FindingCase and shows the name of a
// failing case. Without it the parameter would be printed as the raw bytes of the struct.
void PrintTo(const FindingCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kLongLine(40000, 'x');

// One case for each finding, and a library without any.
const std::vector<FindingCase> kFindingCases{
    {"Clean",
     "[Area.017]\r\nTitle=Alpen\r\nLocal=Scenery\\Alpen\r\n  Layer=17 \r\n[area.3]\r\n"
     "LAYER=99\r\n[Area.4\r\nLayer=\r\n",
     "lib.new: 3 areas, 3 layer lines, 0 findings\n"},
    {"AHandEditedLibrary",
     "Layer=5\r\n[Area.7]\r\nTitle=Multiplayer=yes\r\n; [Area.9] old\r\nLayer=3\r\n",
     "lib.new:1: \"Layer=5\" stands before the first area header and becomes \"Layer=\" with no "
     "number\n"
     "lib.new:3: \"Title=Multiplayer=yes\" holds \"layer=\" and becomes \"Layer=1\": the rest of "
     "the line is lost\n"
     "lib.new:4: \"; [Area.9] old\" becomes the area header \"[Area.002]\": its \"[Area.\" stands "
     "after the comment sign \";\"\n"
     "lib.new: 2 areas, 3 layer lines, 3 findings\n"},
    {"AHeaderLosesText",
     "old [area.3] entry\r\nLayer=1\r\n",
     "lib.new:1: \"old [area.3] entry\" holds \"[area.\" and becomes \"[Area.001]\": the rest of "
     "the line is lost\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
    {"ALayerLineLosesText",
     "[Area.1]\r\nLocal=scenery\\layer=x\r\n",
     "lib.new:2: \"Local=scenery\\layer=x\" holds \"layer=\" and becomes \"Layer=1\": the rest of "
     "the line is lost\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
    {"AHeaderInAComment",
     "[Area.1]\r\nLayer=1\r\n;[AREA.9]\r\nLayer=2\r\n",
     "lib.new:3: \";[AREA.9]\" becomes the area header \"[Area.002]\": its \"[AREA.\" stands after "
     "the comment sign \";\"\n"
     "lib.new: 2 areas, 2 layer lines, 1 finding\n"},
    {"ALayerLineBeforeTheFirstArea",
     "Title=x\r\nlayer=5\r\n[Area.1]\r\nLayer=1\r\n",
     "lib.new:2: \"layer=5\" stands before the first area header and becomes \"Layer=\" with no "
     "number\n"
     "lib.new: 1 area, 2 layer lines, 1 finding\n"},
    {"AnAreaWithoutALayerLine",
     "[Area.1]\r\nTitle=a\r\n[Area.2]\r\nLayer=2\r\n[Area.3]\r\n",
     "lib.new:1: area [Area.001] has no layer line\n"
     "lib.new:5: area [Area.003] has no layer line\n"
     "lib.new: 3 areas, 1 layer line, 2 findings\n"},
    {"AnAreaWithTwoLayerLines",
     "[Area.1]\r\nLayer=1\r\nTitle=a\r\nLayer=7\r\n",
     "lib.new:4: area [Area.001] has a layer line already (line 2): this one becomes \"Layer=1\" "
     "as well\n"
     "lib.new: 1 area, 2 layer lines, 1 finding\n"},
    {"TwoAreasWithTheSameFolder",
     "[Area.1]\r\nLocal=Scenery\\World\r\nLayer=1\r\n[Area.2]\r\nLocal = scenery/WORLD/\r\n"
     "Layer=2\r\n",
     "lib.new:5: area [Area.002] has the same Local= folder as area [Area.001] (line 2)\n"
     "lib.new: 2 areas, 2 layer lines, 1 finding\n"},
    {"ALineTooLong",
     "[Area.1]\r\nLayer=1\r\n" + kLongLine + "\r\n[Area.2]\r\n",
     "lib.new:3: a line longer than 32,766 bytes stops the run here (error 5)\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
    {"AnEmptyFile", "",
     "lib.new:1: the file is empty: the run stops at its first read (error 62)\n"
     "lib.new: 0 areas, 0 layer lines, 1 finding\n"},
    {"ACtrlZFirst", "\x1a[Area.1]\r\nLayer=1\r\n",
     "lib.new:1: the file begins with a Ctrl-Z, which ends the data: the run stops at its first "
     "read (error 62)\n"
     "lib.new: 0 areas, 0 layer lines, 1 finding\n"},
    {"NulBytes", "[Area.1]\r\nTi\0tle=a\0\r\nLayer=1\0\r\n"s,
     "lib.new:2: 2 NUL bytes are dropped from this line\n"
     "lib.new:3: 1 NUL byte is dropped from this line\n"
     "lib.new: 1 area, 1 layer line, 2 findings\n"},
    {"ACtrlZBeforeTheEnd", "[Area.1]\r\nLayer=1\r\n\x1a[Area.2]\r\n",
     "lib.new:3: a Ctrl-Z ends the data here: the rest of the file is ignored\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
    {"ACtrlZWithinALine", "[Area.1]\r\nLayer=1 \x1a\r\nLayer=2\r\n",
     "lib.new:2: a Ctrl-Z ends the data here: the rest of the file is ignored\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
    {"ACtrlZAtTheEndIsNoFinding", "[Area.1]\r\nLayer=1\r\n\x1a\x1a",
     "lib.new: 1 area, 1 layer line, 0 findings\n"},
    {"LinesAsThePassCountsThem", "[Area.1]\rLayer=1\nTitle=x\r\n\n[Area.2]\r\n",
     "lib.new:5: area [Area.002] has no layer line\n"
     "lib.new: 2 areas, 1 layer line, 1 finding\n"},
    {"BytesAreShownAsHex", "[Area.1] M\x81nchen\tx\r\nLayer=1\r\n",
     "lib.new:1: \"[Area.1] M\\x81nchen\\x09x\" holds \"[Area.\" and becomes \"[Area.001]\": the "
     "rest of the line is lost\n"
     "lib.new: 1 area, 1 layer line, 1 finding\n"},
};

// Both tests below run once for each entry of kFindingCases, so a new entry is checked against
// --check's text and against the real pass at once.
class FindingTest : public LibraryCommandsTest, public ::testing::WithParamInterface<FindingCase> {};

// The folders that the cases name are there beside the library.
TEST_P(FindingTest, TellsTheFindingWithItsLineAndTheSummary) {
  const FindingCase& c = GetParam();
  for (const char* folder : {"Scenery", "Scenery/Alpen", "Scenery/World"}) {
    library_.files.AddDirectory(folder);
  }
#ifdef _WIN32
  // By Windows names the system matches the letter case (tested under
  // Wine); the double matches bytes, so the other spelling is there too.
  library_.files.AddDirectory("scenery");
  library_.files.AddDirectory("scenery/WORLD");
#endif
  const Result result = Check(c.content);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.error, "");
  // The expected exit code is derived from the summary line. The space before the 0 matters:
  // without it, a summary with "10 findings" would count as one without findings.
  EXPECT_EQ(result.exit_code, c.output.ends_with(" 0 findings\n") ? 0 : kFindingsExitCode);
}

// --print writes what the dialogue's pass writes into SCENERY.CFG, and fails where it fails.
TEST_P(FindingTest, PrintWritesWhatThePassWrites) {
  const FindingCase& c = GetParam();
  files_.AddFile("lib.new", c.content);
  const Result result = Run(Kind::kPrint, "lib.new");
  // The same bytes go through the dialogue's pass as SCENERY.NEW, so the expected output is
  // computed and not written out by hand in the table.
  const auto [written, failure] = Pass(c.content);
  if (failure == 0) {
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, written);
    EXPECT_EQ(result.error, "");
  } else {
    // Reached by the cases whose finding tells of a stopped run, with error 5 for the long line
    // and 62 for empty data. What was printed before the stop is not compared here; a test further
    // down does that.
    EXPECT_EQ(result.exit_code, kPassFailureExitCode);
    EXPECT_TRUE(testing::EndsWithReport(result.error, runtime::ErrorMessage(failure)))
        << result.error;
    EXPECT_TRUE(result.error.starts_with("\r\n")) << "the report alone";
  }
}

// The generator makes names such as Cases/FindingTest.PrintWritesWhatThePassWrites/NulBytes, so
// one case can be picked with a filter. Without it the cases would carry their index.
INSTANTIATE_TEST_SUITE_P(Cases, FindingTest, ::testing::ValuesIn(kFindingCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(LibraryCommandsTest, PrintOfManyAreasIsThePassByteForByte) {
  // 3000 areas take the numbers past each gain of a digit. At 999, CountUp leaves "000" and
  // returns false, Renumber puts a 1 in front, and Build writes [Area.1000] and Layer=1000. At 9
  // the header becomes [Area.010] but the layer line Layer=10, as only headers are padded.
  const testing::SampleScenery sample = testing::MakeSampleScenery(3000);
  files_.AddFile("big.new", sample.input);
  const Result result = Run(Kind::kPrint, "big.new");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, sample.output);
}

TEST_F(LibraryCommandsTest, APrintThatFailsHasWrittenTheLinesBeforeTheFailureAndNothingAfter) {
  files_.AddFile("lib.new", "[Area.7]\r\nlayer=3\r\n" + kLongLine + "\r\nTitle=after\r\n");
  const Result result = Run(Kind::kPrint, "lib.new");
  EXPECT_EQ(result.exit_code, kPassFailureExitCode);
  EXPECT_EQ(result.output, "[Area.001]\r\nLayer=1\r\n");
  // The report is in code page 850, where \x84 is ä. The escape ends at the s because that is no
  // hexadecimal digit; a letter from a to f in its place would be taken into it.
  EXPECT_TRUE(testing::EndsWithReport(result.error, "Funktionsaufruf unzul\x84ssig"))
      << result.error;
}

TEST_F(LibraryCommandsTest, APrintThatStandardOutputDoesNotTakeIsReportedWith61) {
  // Enough areas for three pieces of the block; the third write fails.
  files_.AddFile("lib.new", testing::MakeSampleScenery(20000).input);
  files_.FailCall(MemoryFileSystem::Call::kWrite, 3, ENOSPC);
  const Result result = Run(Kind::kPrint, "lib.new");
  EXPECT_EQ(result.exit_code, kPassFailureExitCode);
  // Each write carries one piece of kWritePiece bytes. An exact size of two pieces shows that
  // nothing of the third was stored and that no further write followed the refused one.
  EXPECT_EQ(result.output.size(), 2u * runtime::ChannelTable::kWritePiece)
      << "the two blocks before the failure";
  EXPECT_TRUE(testing::EndsWithReport(result.error, "Diskette/Festplatte voll")) << result.error;
}

// One way in which the library cannot be opened. The name appears in failure messages alone and
// may hold spaces, unlike that of FindingCase. A file without a value means that the command looks
// for SCENERY.NEW itself.
struct UnreadableCase {
  const char* name;
  std::function<void(MemoryFileSystem&)> prepare;
  std::optional<std::string> file;
  std::string error;  // standard error
};

TEST_F(LibraryCommandsTest, AFileThatCannotBeReadIsToldOnStandardErrorWithExitCodeTwo) {
  const std::vector<UnreadableCase> cases{
      {"missing", [](MemoryFileSystem&) {}, "none.new", "kelda: none.new: no such file (error 53)\n"},
      {"SCENERY.NEW missing", [](MemoryFileSystem&) {}, std::nullopt,
       "kelda: SCENERY.NEW: no such file (error 53)\n"},
      {"no case search for a name given",
       [](MemoryFileSystem& files) { files.AddFile("scenery.new", "[Area.1]\r\n"); }, "SCENERY.NEW",
       "kelda: SCENERY.NEW: no such file (error 53)\n"},
      {"a directory", [](MemoryFileSystem& files) { files.AddDirectory("lib"); }, "lib",
       "kelda: lib: access denied, or not a file (error 75)\n"},
      {"no directory", [](MemoryFileSystem&) {}, "gone/lib.new",
       "kelda: gone/lib.new: no such file (error 53)\n"},
      {"denied",
       [](MemoryFileSystem& files) {
         files.AddFile("lib.new", "x");
         // The file exists, so the answer is error 75 and not the 53 of a missing file.
         files.DenyReading("lib.new");
       },
       "lib.new", "kelda: lib.new: access denied, or not a file (error 75)\n"},
      {"a control byte in the name", [](MemoryFileSystem&) {}, "a\nb",
       "kelda: a\\x0Ab: no such file (error 53)\n"},
  };
  for (const UnreadableCase& c : cases) {
    for (const Kind kind : {Kind::kCheck, Kind::kPrint}) {
      // A new library for each run, since what prepare adds or denies would otherwise still be
      // there for the cases after it.
      MemoryLibrary library;
      c.prepare(library.files);
      const Result result = library.Run(kind, c.file);
      // --print gives the same plain message and exit code as --check here, because the library
      // could not be opened. The report and kPassFailureExitCode belong to a failure once the pass
      // is under way.
      EXPECT_EQ(result.exit_code, kUsageExitCode) << c.name;
      EXPECT_EQ(result.error, c.error) << c.name;
      EXPECT_EQ(result.output, "") << c.name;
    }
  }
}

// A read that the system refuses keeps --check from reading on (2), and it
// makes the pass fail (255).
TEST_F(LibraryCommandsTest, AReadThatFailsOnTheWay) {
  std::string content = "[Area.1]\r\n";
  while (content.size() < 70000) content += "Title=x\r\n";
  for (const Kind kind : {Kind::kCheck, Kind::kPrint}) {
    MemoryLibrary library;
    library.files.AddFile("lib.new", content);
    library.files.FailCall(MemoryFileSystem::Call::kRead, 2, EIO);
    const Result result = library.Run(kind, "lib.new");
    if (kind == Kind::kCheck) {
      // The area has no layer line, but that can be told only when the area is over. The read
      // fails before that, so there is no finding and the exit code is not kFindingsExitCode.
      EXPECT_EQ(result.exit_code, kUsageExitCode);
      EXPECT_EQ(result.error, "kelda: lib.new: input/output error (error 57)\n");
      EXPECT_EQ(result.output, "") << "the area is not judged";
    } else {
      EXPECT_EQ(result.exit_code, kPassFailureExitCode);
      EXPECT_TRUE(testing::EndsWithReport(result.error, "Ger\x84te-E/A-Fehler")) << result.error;
      // Whole lines, those of the first block that was read.
      ASSERT_TRUE(result.output.starts_with("[Area.001]\r\n")) << result.output;
      // The header takes 10 bytes as read and 12 as written, [Area.001] with its line end. After
      // these the output must be an exact beginning of the rest of the input.
      EXPECT_TRUE(content.substr(10).starts_with(result.output.substr(12)));
      // The first block may end in the middle of a line. Such a piece must not be written, as its
      // end was never read.
      EXPECT_TRUE(result.output.ends_with("\r\n"));
      // The lower bound shows that the lines of the first block are delivered and not lost with
      // the failed read.
      EXPECT_GT(result.output.size(), 60000u);
    }
  }
}

// The findings before a failed read go out, the summary does not.
TEST_F(LibraryCommandsTest, ACheckWhoseReadFailsTellsTheFindingsBeforeIt) {
  std::string content = "[Area.1]\r\nLocal=a\r\nLayer=1 x\r\n[Area.2]\r\nLocal=A\r\nLayer=2\r\n";
  while (content.size() < 70000) content += "Title=x\r\n";
  files_.AddFile("lib.new", content);
  files_.FailCall(MemoryFileSystem::Call::kRead, 2, EIO);
  const Result result = Run(Kind::kCheck, "lib.new");
  // The failed read decides the exit code, although two findings were told.
  EXPECT_EQ(result.exit_code, kUsageExitCode);
  EXPECT_EQ(result.output,
            "lib.new:3: \"Layer=1 x\" holds \"Layer=\" and becomes \"Layer=1\": the rest of the "
            "line is lost\n"
            "lib.new:5: area [Area.002] has the same Local= folder as area [Area.001] (line 2)\n");
  EXPECT_EQ(result.error, "kelda: lib.new: input/output error (error 57)\n");
}

TEST_F(LibraryCommandsTest, SceneryNewIsFoundInAnyLetterCaseAndNamedAsItStands) {
  files_.AddFile("Scenery.New", "[Area.1]\r\n");
  // Without a file name the command looks for SCENERY.NEW in any letter case. A name that is given
  // is taken as written, which the case "no case search for a name given" fixes.
  const Result check = Run(Kind::kCheck, std::nullopt);
  EXPECT_EQ(check.output,
            "Scenery.New:1: area [Area.001] has no layer line\n"
            "Scenery.New: 1 area, 0 layer lines, 1 finding\n");
  EXPECT_EQ(check.exit_code, kFindingsExitCode);
  const Result print = Run(Kind::kPrint, std::nullopt);
  // The pass rewrites layer lines but adds none, so an area without one stays without one.
  EXPECT_EQ(print.output, "[Area.001]\r\n");
  EXPECT_EQ(print.exit_code, 0);
}

TEST_F(LibraryCommandsTest, TheFileMinusIsStandardInputWhichStaysOpen) {
  // A file of that name is not the one read.
  files_.AddFile("-", "[Area.1]\r\n");
  library_.OpenStandardInput("[Area.7]\r\nLayer=7\r\nLayer=8\r\n");
  const Result check = Run(Kind::kCheck, "-");
  EXPECT_EQ(check.output,
            "-:3: area [Area.001] has a layer line already (line 2): this one becomes "
            "\"Layer=1\" as well\n"
            "-: 1 area, 2 layer lines, 1 finding\n");
  EXPECT_EQ(check.exit_code, kFindingsExitCode);
  // The check has read the first input to its end, so the print needs a newly opened one. Its
  // lines end in LF alone, while the output has CR LF.
  library_.OpenStandardInput("[Area.7]\nLayer=7\n");
  const Result print = Run(Kind::kPrint, "-");
  EXPECT_EQ(print.output, "[Area.001]\r\nLayer=1\r\n");
  EXPECT_EQ(print.exit_code, 0);
}

// A refused write is told by its number; a write that takes nothing is an
// I/O error, as for every writer.
TEST_F(LibraryCommandsTest, FindingsThatStandardOutputDoesNotTakeEndWithTwo) {
  files_.AddFile("lib.new", "[Area.1]\r\n");
  for (const bool takes_nothing : {false, true}) {
    // New streams for each round, so that neither the refusal nor the text of the first round
    // reaches the second.
    testing::MemoryOutput output;
    testing::MemoryOutput error;
    if (takes_nothing) {
      output.TakeAtMost(0);
    } else {
      output.FailWith(ENOSPC);
    }
    // Called directly because Run makes its own streams, which take every write. The library has a
    // finding, yet the exit code is kUsageExitCode, since the finding could not be delivered.
    EXPECT_EQ(RunLibraryCommand({Kind::kCheck, "lib.new"},
                                {files_, library_.output_handle(), output, error}),
              kUsageExitCode);
    EXPECT_EQ(error.bytes(), takes_nothing
                                 ? "kelda: cannot write to standard output (error 57)\n"
                                 : "kelda: cannot write to standard output (error 61)\n");
  }
}

}  // namespace
}  // namespace kelda::tool
