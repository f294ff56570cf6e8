// The real binary with --check and --print: what they write, their exit
// codes, that the directory stays as it was, and --print held byte for byte
// to the SCENERY.CFG that a run of the dialogue makes, over the fuzz corpora
// and generated libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "testing/sample_scenery.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"

namespace kelda::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every entry of a directory with its bytes (a directory as "<dir>").
std::map<std::string, std::string> EntriesOf(const TempDirectory& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
    // Relative names leave the temporary directory's own path out of the map, so a file in sub is
    // listed as "sub/lib.txt" and two directories with equal contents give equal maps.
    const std::string name = fs::relative(entry.path(), directory.path()).string();
    entries[name] = entry.is_directory() ? "<dir>" : directory.Read(name);
  }
  return entries;
}

// The binary comes first in the command line and the arguments follow it. The empty second
// argument passes no keystrokes, where a dialogue run below passes "j\r".
ProcessResult RunCommand(const TempDirectory& directory, const std::vector<std::string>& arguments) {
  RunSettings settings;
  settings.program = {KELDA_BINARY};
  settings.program.insert(settings.program.end(), arguments.begin(), arguments.end());
  return RunKelda(directory.path(), "", settings);
}

// Three hand edits that a run loses without a word (the README's example).
const std::string kHandEditedLibrary =
    "Layer=5\r\n[Area.7]\r\nTitle=Multiplayer=yes\r\n; [Area.9] old\r\nLayer=3\r\n";

// One run of the binary and what it must give. In the cases below the exit code is 0 for a printed
// library or a check with no findings, 1 for a check with findings, and 2 when the file cannot be
// read or the arguments are wrong.
struct CommandCase {
  const char* name;
  std::map<std::string, std::string> files;  // the directory before the run
  std::vector<std::string> arguments;
  int exit_code;
  std::string output;
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages;
// without it a failure would dump the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class LibraryCommandsBinary : public ::testing::TestWithParam<CommandCase> {};

TEST_P(LibraryCommandsBinary, WritesItsAnswerAndLeavesTheDirectoryAsItWas) {
  const CommandCase& c = GetParam();
  TempDirectory directory;
  // Made in each case, because some files are written into it and one case gives "sub" itself as
  // the file to check.
  fs::create_directory(directory.path() / "sub");
  for (const auto& [name, content] : c.files) directory.Write(name, content);
  // Taken after the case's files are written, so that the comparison at the end catches an entry
  // that the run adds, removes or changes.
  const std::map<std::string, std::string> before = EntriesOf(directory);
  const ProcessResult result = RunCommand(directory, c.arguments);
  ASSERT_EQ(result.unavailable, "");
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.error_output, c.error);
  EXPECT_EQ(EntriesOf(directory), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryCommandsBinary,
    ::testing::Values(
        CommandCase{"CheckOfAHandEditedLibrary",
                    {{"SCENERY.NEW", kHandEditedLibrary}},
                    {"--check"},
                    1,
                    "SCENERY.NEW:1: \"Layer=5\" stands before the first area header and becomes "
                    "\"Layer=\" with no number\n"
                    "SCENERY.NEW:3: \"Title=Multiplayer=yes\" holds \"layer=\" and becomes "
                    "\"Layer=1\": the rest of the line is lost\n"
                    "SCENERY.NEW:4: \"; [Area.9] old\" becomes the area header \"[Area.002]\": "
                    "its \"[Area.\" stands after the comment sign \";\"\n"
                    "SCENERY.NEW: 2 areas, 3 layer lines, 3 findings\n",
                    ""},
        CommandCase{"CheckOfACleanLibrary",
                    {{"scenery.new", std::string(kSampleScenery)}},
                    {"--check"},
                    0,
                    "scenery.new: 2 areas, 2 layer lines, 0 findings\n",
                    ""},
        CommandCase{"CheckOfAFileGiven",
                    {{"sub/My Library [old].cfg", "[Area.1]\r\n"}},
                    {"--check", "sub/My Library [old].cfg"},
                    1,
                    "sub/My Library [old].cfg:1: area [Area.001] has no layer line\n"
                    "sub/My Library [old].cfg: 1 area, 0 layer lines, 1 finding\n",
                    ""},
        CommandCase{"CheckOfAnEmptyFile",
                    {{"SCENERY.NEW", ""}},
                    {"--check"},
                    1,
                    "SCENERY.NEW:1: the file is empty: the run stops at its first read (error "
                    "62)\nSCENERY.NEW: 0 areas, 0 layer lines, 1 finding\n",
                    ""},
        CommandCase{"CheckWithoutTheFile", {}, {"--check"}, 2, "",
                    "kelda: SCENERY.NEW: no such file (error 53)\n"},
        CommandCase{"CheckSearchesNoOtherCaseOfAName",
                    {{"scenery.new", std::string(kSampleScenery)}},
                    {"--check", "SCENERY.NEW"},
                    2,
                    "",
                    "kelda: SCENERY.NEW: no such file (error 53)\n"},
        CommandCase{"CheckOfADirectory", {}, {"--check", "sub"}, 2, "",
                    "kelda: sub: access denied, or not a file (error 75)\n"},
        CommandCase{"CheckWithTwoFiles", {}, {"--check", "a", "b"}, 2, "",
                    "kelda: unexpected argument 'b' after 'a' (see kelda --help)\n"},
        // A name or a line with controls: each written out as \\xHH, so that
        // nothing of them reaches the terminal; here the C1 control sequence
        // introducer U+009B in UTF-8, which a terminal takes as ESC [.
        CommandCase{"CheckOfAMissingFileWithAControlInItsName", {}, {"--check", "x\xc2\x9b" "2J"},
                    2, "", "kelda: x\\xC2\\x9B2J: no such file (error 53)\n"},
        CommandCase{"CheckOfAFileWithControlsInItsName",
                    {{"x\xc2\x9b" "2J\x1b[1m\x9b", "[Area.1]\r\n"}},
                    {"--check", "x\xc2\x9b" "2J\x1b[1m\x9b"},
                    1,
                    "x\\xC2\\x9B2J\\x1B[1m\\x9B:1: area [Area.001] has no layer line\n"
                    "x\\xC2\\x9B2J\\x1B[1m\\x9B: 1 area, 0 layer lines, 1 finding\n",
                    ""},
        CommandCase{"CheckOfLinesWithControls",
                    {{"SCENERY.NEW", "[Area.1] \x9b" "2J\r\nLayer=1\r\nx Layer=\xc2\x9b\x07\r\n"}},
                    {"--check"},
                    1,
                    "SCENERY.NEW:1: \"[Area.1] \\x9B2J\" holds \"[Area.\" and becomes "
                    "\"[Area.001]\": the rest of the line is lost\n"
                    "SCENERY.NEW:3: \"x Layer=\\xC2\\x9B\\x07\" holds \"Layer=\" and becomes "
                    "\"Layer=1\": the rest of the line is lost\n"
                    "SCENERY.NEW:3: area [Area.001] has a layer line already (line 2): this one "
                    "becomes \"Layer=1\" as well\n"
                    "SCENERY.NEW: 1 area, 2 layer lines, 3 findings\n",
                    ""},
        CommandCase{"PrintOfAMissingFileWithAControlInItsName", {}, {"--print", "x\xc2\x9b" "2J"},
                    2, "", "kelda: x\\xC2\\x9B2J: no such file (error 53)\n"},
        CommandCase{"PrintOfAMissingPathWithControlsInItsName", {},
                    {"--print", "sub/\xc2\x9b" "2J\x1b]0;x\x07"}, 2, "",
                    "kelda: sub/\\xC2\\x9B2J\\x1B]0;x\\x07: no such file (error 53)\n"},
        CommandCase{"PrintOfAFileWithAControlInItsName",
                    {{"x\xc2\x9b" "2J", "[area.9]\r\nlayer=4\r\n"}},
                    {"--print", "x\xc2\x9b" "2J"},
                    0,
                    "[Area.001]\r\nLayer=1\r\n",
                    ""},
        CommandCase{"PrintOfAHandEditedLibrary",
                    {{"SCENERY.NEW", kHandEditedLibrary}},
                    {"--print"},
                    0,
                    "Layer=\r\n[Area.001]\r\nLayer=1\r\n[Area.002]\r\nLayer=2\r\n",
                    ""},
        CommandCase{"PrintOfAFileGiven",
                    {{"sub/lib.txt", "[area.9]\nx\rlayer=4"}},
                    {"--print", "sub/lib.txt"},
                    0,
                    "[Area.001]\r\nx\r\nLayer=1\r\n",
                    ""},
        CommandCase{"PrintWithoutTheFile", {}, {"--print"}, 2, "",
                    "kelda: SCENERY.NEW: no such file (error 53)\n"},
        CommandCase{"PrintWithAnUnknownOption", {}, {"--print", "-v"}, 2, "",
                    "kelda: unknown argument '-v' after '--print' (see kelda --help)\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The libraries of every fuzz corpus, a large generated one and random ones:
// --print writes what the dialogue writes into SCENERY.CFG, or fails with
// the report that ends the dialogue's output.
std::vector<std::string> Libraries() {
  std::vector<std::string> libraries;
  for (const auto& corpus : fs::directory_iterator(fs::path(KELDA_SOURCE_DIR) / "fuzz/corpus")) {
    for (const auto& entry : fs::directory_iterator(corpus.path())) {
      std::ifstream file(entry.path(), std::ios::binary);
      libraries.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
  }
  libraries.push_back(testing::MakeSampleScenery(2000).input);
  // The fixed seed and the plain remainders below give the same libraries on each run, so the
  // index in a failure message leads back to the same bytes.
  std::mt19937 random(18);
  constexpr std::string_view kPieces[] = {"[Area.", "[area.7]", "Layer=", "layer=3", "Local=a\\b",
                                          "\r\n",   "\r",       "\n",     "\0",      "\x1a",
                                          ";",      "x",        "  "};
  for (int library = 0; library < 40; ++library) {
    std::string bytes;
    // From 0 to 199 pieces, so a library can also come out empty.
    const int pieces = static_cast<int>(random() % 200);
    for (int piece = 0; piece < pieces; ++piece) {
      const std::string_view chosen = kPieces[random() % std::size(kPieces)];
      // A string_view made from "\0" stops at the NUL and has length 0, and so has the "\0"
      // compared with it here. The match is turned into a string of one NUL byte, which would
      // otherwise never get into a library.
      bytes.append(chosen == "\0" ? "\0"s : std::string(chosen));
    }
    libraries.push_back(bytes);
  }
  return libraries;
}

TEST(LibraryCommandsDifferential, PrintIsTheSceneryCfgOfADialogueRunByteForByte) {
  const std::vector<std::string> libraries = Libraries();
  // The generated libraries are 41 (1 large and 40 random), so at least 260 must come from the
  // corpora; an almost empty corpus directory cannot pass unnoticed.
  ASSERT_GT(libraries.size(), 300u);
  int failures = 0;
  for (std::size_t index = 0; index < libraries.size(); ++index) {
    const std::string& library = libraries[index];
    // Each run gets a directory of its own: the dialogue's SCENERY.CFG must not be there when
    // --print runs, as its directory has to end with SCENERY.NEW alone.
    TempDirectory dialogue_directory;
    dialogue_directory.Write("SCENERY.NEW", library);
    const ProcessResult dialogue = RunKelda(dialogue_directory.path(), "j\r");
    TempDirectory print_directory;
    print_directory.Write("SCENERY.NEW", library);
    const ProcessResult print = RunCommand(print_directory, {"--print"});
    ASSERT_TRUE(dialogue.exit_code == 0 || dialogue.exit_code == 255) << index;
    EXPECT_EQ(print.exit_code, dialogue.exit_code) << index;
    if (dialogue.exit_code == 0) {
      EXPECT_EQ(print.output, dialogue_directory.Read("SCENERY.CFG")) << index;
      EXPECT_EQ(print.error_output, "") << index;
    } else {
      ++failures;
      EXPECT_FALSE(dialogue_directory.Exists("SCENERY.CFG")) << index;
      // Every string ends with the empty string, so without this check a silent failure of --print
      // would pass the next one.
      ASSERT_FALSE(print.error_output.empty()) << index;
      EXPECT_TRUE(dialogue.output.ends_with(print.error_output)) << index;
    }
    EXPECT_EQ(EntriesOf(print_directory), (std::map<std::string, std::string>{
                                              {"SCENERY.NEW", library}}))
        << index;
    // Stops at the first library that differs, since the checks above mostly let the loop go on
    // and one fault could repeat for hundreds of libraries.
    if (::testing::Test::HasFailure()) return;
  }
  // Without a failing library the else branch above would never have been tried.
  EXPECT_GT(failures, 0) << "some of the libraries make the pass fail";
}

}  // namespace
}  // namespace kelda::e2e

namespace kelda::e2e {
namespace {

// A simulator's folder made in the test, with the library in it.
struct SceneryTree {
  TempDirectory directory;

  SceneryTree() {
    fs::create_directories(directory.path() / "Addon Scenery" / "Found");
    fs::create_directories(directory.path() / "Scenery" / "World");
    directory.Write("Scenery/afile", "x");
    fs::create_symlink("nowhere", directory.path() / "dangling");
  }
};

std::string Library(const std::vector<std::string>& folders) {
  std::string library;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    library += "[Area." + number + "]\r\nLocal=" + folders[i] + "\r\nLayer=" + number + "\r\n";
  }
  return library;
}

struct LookUpCase {
  const char* name;
  std::string local;
  std::string finding;  // after "lib.cfg:5: the folder "LOCAL" of area [Area.002] ", or none
};

class CheckedFoldersBinary : public ::testing::TestWithParam<LookUpCase> {};

// One folder found in area 1; the folder of the case in area 2, at line 5.
TEST_P(CheckedFoldersBinary, AFolderIsJudgedAtItsLine) {
  SceneryTree tree;
  tree.directory.Write("lib.cfg", Library({"Scenery\\World", GetParam().local}));
  const ProcessResult result = RunCommand(tree.directory, {"--check", "lib.cfg"});
  const std::string finding =
      GetParam().finding.empty()
          ? ""
          : "lib.cfg:5: the folder \"" + GetParam().local + "\" of area [Area.002] " +
                GetParam().finding + "\n";
  EXPECT_EQ(result.output, finding + "lib.cfg: 2 areas, 2 layer lines, " +
                               (finding.empty() ? "0 findings\n" : "1 finding\n"));
  EXPECT_EQ(result.exit_code, finding.empty() ? 0 : 1);
  EXPECT_EQ(result.error_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedFoldersBinary,
    ::testing::Values(LookUpCase{"OtherLetterCase", "addon SCENERY\\FOUND", ""},
                      LookUpCase{"Slashes", "Addon Scenery/Found", ""},
                      LookUpCase{"TrailingSeparator", "Addon Scenery\\Found\\", ""},
                      LookUpCase{"Missing", "Addon Scenery\\Missing One", "is not there"},
                      LookUpCase{"AFileInItsPlace", "Scenery\\AFile", "is a file, not a folder"},
                      LookUpCase{"DanglingLink", "Dangling", "is not there"},
                      LookUpCase{"DriveLetter", "D:\\Addons\\X", ""}),
    [](const ::testing::TestParamInfo<LookUpCase>& param) { return param.param.name; });

TEST(CheckedFoldersBinaryTest, FoldersAreFoundBesideTheFileNotTheCurrentDirectory) {
  SceneryTree tree;
  fs::create_directories(tree.directory.path() / "run");
  tree.directory.Write("lib.cfg", Library({"Scenery\\World", "Gone"}));
  RunSettings settings;
  settings.program = {KELDA_BINARY, "--check", "../lib.cfg"};
  const ProcessResult result = RunKelda(tree.directory.path() / "run", "", settings);
  EXPECT_EQ(result.output,
            "../lib.cfg:5: the folder \"Gone\" of area [Area.002] is not there\n"
            "../lib.cfg: 2 areas, 2 layer lines, 1 finding\n");
}

TEST(CheckedFoldersBinaryTest, NoneOfManyThereIsOneNoteAndNoFindingByLine) {
  SceneryTree tree;
  std::vector<std::string> folders;
  for (int i = 0; i < 30; ++i) folders.push_back("Gone\\" + std::to_string(i));
  tree.directory.Write("lib.cfg", Library(folders));
  const ProcessResult result = RunCommand(tree.directory, {"--check", "lib.cfg"});
  EXPECT_EQ(result.output, "lib.cfg: 30 areas, 30 layer lines, 0 findings\n");
  EXPECT_EQ(result.error_output,
            "kelda: lib.cfg: none of the first Local= folders looked up is there: the library's "
            "folders are not beside this file, and no more are looked up\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(CheckedFoldersBinaryTest, OneMissingAmongManyFoundIsToldAtItsLineOnly) {
  SceneryTree tree;
  std::vector<std::string> folders;
  for (int i = 0; i < 40; ++i) {
    fs::create_directories(tree.directory.path() / "Scenery" / std::to_string(i));
    folders.push_back("Scenery\\" + std::to_string(i));
  }
  folders[25] = "Scenery\\Gone";
  tree.directory.Write("lib.cfg", Library(folders));
  const ProcessResult result = RunCommand(tree.directory, {"--check", "lib.cfg"});
  EXPECT_EQ(result.output,
            "lib.cfg:77: the folder \"Scenery\\Gone\" of area [Area.026] is not there\n"
            "lib.cfg: 40 areas, 40 layer lines, 1 finding\n");
}

TEST(CheckedFoldersBinaryTest, APipeAsTheFileHasNothingLookedUp) {
  SceneryTree tree;
  tree.directory.Write("lib.cfg", Library({"Gone1", "Gone2"}));
  RunSettings settings;
  settings.program = {"/bin/sh", "-c", "cat lib.cfg | \"$0\" --check /dev/stdin", KELDA_BINARY};
  const ProcessResult result = RunKelda(tree.directory.path(), "", settings);
  EXPECT_EQ(result.output, "/dev/stdin: 2 areas, 2 layer lines, 0 findings\n");
  EXPECT_EQ(result.error_output, "");
}

TEST(CheckedFoldersBinaryTest, StandardInputHasNothingLookedUpBesideAFileNamedDash) {
  SceneryTree tree;
  tree.directory.Write("lib.cfg", Library({"Gone1", "Gone2"}));
  tree.directory.Write("-", Library({"Gone1", "Gone2"}));
  RunSettings settings;
  settings.program = {"/bin/sh", "-c", "\"$0\" --check - <lib.cfg", KELDA_BINARY};
  const ProcessResult result = RunKelda(tree.directory.path(), "", settings);
  EXPECT_EQ(result.output, "-: 2 areas, 2 layer lines, 0 findings\n");
  EXPECT_EQ(result.error_output, "");
}

// As root every folder can be read; the denial is tested in memory then.
TEST(CheckedFoldersBinaryTest, AnUnreadableParentFolderTellsWhatFailed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  SceneryTree tree;
  fs::create_directories(tree.directory.path() / "Locked" / "Inner");
  fs::permissions(tree.directory.path() / "Locked", fs::perms::none);
  tree.directory.Write("lib.cfg", Library({"Scenery\\World", "Locked\\Inner"}));
  const ProcessResult result = RunCommand(tree.directory, {"--check", "lib.cfg"});
  fs::permissions(tree.directory.path() / "Locked", fs::perms::owner_all);
  EXPECT_EQ(result.output,
            "lib.cfg:5: the folder \"Locked\\Inner\" of area [Area.002] cannot be read: access "
            "denied, or not a file (error 75)\nlib.cfg: 2 areas, 2 layer lines, 1 finding\n");
}

}  // namespace
}  // namespace kelda::e2e
