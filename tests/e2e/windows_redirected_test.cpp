// The Windows build under Wine with standard input and output redirected,
// as a script runs it: for each case the POSIX build runs beside it in a
// directory of the same files, and both must write the same bytes to
// standard output and standard error, end with the same exit code and
// leave the same files with the same bytes.
//
// Runs when KELDA_WINDOWS_EXE names the Windows build (scripts/test-windows
// sets it, with the Wine prefix of the build); skipped otherwise.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/dialogue_texts.h"
#include "testing/sample_scenery.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"

namespace kelda::e2e {
namespace {

using namespace std::string_literals;

// Every file of a directory with its bytes.
std::map<std::string, std::string> FilesOf(const TempDirectory& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = directory.Read(name);
  }
  return files;
}

// kelda.exe under Wine, as `settings` give it, its output taken from the
// run. Wine has been seen, once in some two thousand runs, to end at once
// with 1 and nothing written, before any program ran: that run took under
// 10 ms, where a start takes 30 ms and more. kelda.exe always writes
// before it ends, so such a run is made once more.
ProcessResult RunUnderWine(const std::filesystem::path& directory, std::string_view input,
                           const RunSettings& settings) {
  ProcessResult run = RunKelda(directory, input, settings);
  if (run.unavailable.empty() && run.exit_code == 1 && run.output.empty() &&
      run.error_output.empty()) {
    run = RunKelda(directory, input, settings);
  }
  return run;
}

struct WindowsCase {
  const char* name;
  std::map<std::string, std::string> files;  // the directory before the run
  std::string input;
  int exit_code;  // what both must end with
  std::vector<std::string> arguments = {};
};

void PrintTo(const WindowsCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowsBuildRedirected : public ::testing::TestWithParam<WindowsCase> {
 protected:
  void SetUp() override { KELDA_SKIP_IF_MISSING(MissingWindowsBuild()); }
};

TEST_P(WindowsBuildRedirected, WritesAndLeavesTheSameBytesAsThePosixBuild) {
  const WindowsCase& c = GetParam();
  TempDirectory posix_directory;
  TempDirectory windows_directory;
  for (const auto& [name, content] : c.files) {
    posix_directory.Write(name, content);
    windows_directory.Write(name, content);
  }
  RunSettings posix_settings;
  if (!c.arguments.empty()) posix_settings.program = {KELDA_BINARY};
  RunSettings settings;
  settings.limit = std::chrono::seconds(60);
  settings.program = {"wine", WindowsBuild()};
  for (const std::string& argument : c.arguments) {
    posix_settings.program.push_back(argument);
    settings.program.push_back(argument);
  }
  const ProcessResult posix = RunKelda(posix_directory.path(), c.input, posix_settings);
  const ProcessResult windows = RunUnderWine(windows_directory.path(), c.input, settings);

  ASSERT_EQ(windows.unavailable, "");
  EXPECT_FALSE(windows.timed_out);
  EXPECT_EQ(posix.exit_code, c.exit_code);
  EXPECT_EQ(windows.exit_code, c.exit_code);
  EXPECT_EQ(windows.output, posix.output);
  EXPECT_EQ(windows.error_output, posix.error_output);
  EXPECT_EQ(FilesOf(windows_directory), FilesOf(posix_directory));
}

const std::string kSample = "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n[area.3]\r\nlayer=99\r\n";
const testing::SampleScenery kLargeSample = testing::MakeSampleScenery(2000);
// One line longer than a text may be: the pass raises 5.
const std::string kOverlongLine = std::string(40000, 'x') + "\r\n";
// A library with every finding of --check.
const std::string kEveryFinding =
    "Layer=5\r\n[Area.7]\r\nTitle=Multiplayer=yes\r\n; [Area.9] old\r\nLocal=Scenery\\World\r\n"
    "[Area.10]\r\nLocal=scenery/world/\r\nLayer=1\r\nLayer=2\r\nTi\0tle=M\x81nchen\r\n"
    "\x1a[Area.11]\r\n"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsBuildRedirected,
    ::testing::Values(
        WindowsCase{"Renumbers", {{"SCENERY.NEW", kSample}}, "j\r", 0},
        WindowsCase{"AnswersWithUnixLineEnds", {{"SCENERY.NEW", kSample}}, "J\n", 0},
        WindowsCase{"AnswersWithCrLf", {{"SCENERY.NEW", kSample}}, "ja\r\n", 0},
        WindowsCase{"Refuses", {{"SCENERY.NEW", kSample}}, "n\r\r", 0},
        WindowsCase{"RefusesWithUnixLineEnds", {{"SCENERY.NEW", kSample}}, "n\n\n", 0},
        WindowsCase{"RejectsAnAnswerWithACommaAndAsksAgain",
                    {{"SCENERY.NEW", kSample}},
                    "ja,bitte\rj\r",
                    0},
        WindowsCase{"LeavesAnExistingCfgAlone",
                    {{"SCENERY.NEW", kSample}, {"SCENERY.CFG", "old\r\n"}},
                    "j\r\r",
                    0},
        WindowsCase{"LeavesAnExistingCfgInAnyCaseAlone",
                    {{"SCENERY.NEW", kSample}, {"scenery.cfg", "old\r\n"}},
                    "j\r\r",
                    0},
        WindowsCase{"FindsTheInputInAnyCase", {{"scenery.new", kSample}}, "j\r", 0},
        WindowsCase{"MissesTheInput", {}, "j\r\r", 0},
        WindowsCase{"ReportsAnEmptyInputFile", {{"SCENERY.NEW", ""}}, "j\r", 255},
        WindowsCase{"ReportsEmptyStandardInput", {{"SCENERY.NEW", kSample}}, "", 255},
        WindowsCase{"ReportsStandardInputEndingAtTheWaitForEnter", {}, "J\r", 255},
        WindowsCase{"ReportsAnOverlongLine", {{"SCENERY.NEW", kOverlongLine}}, "j\r", 255},
        WindowsCase{"BreaksAtByteThree", {{"SCENERY.NEW", kSample}}, "ja\x03", 0},
        WindowsCase{"RenumbersTwoThousandAreas", {{"SCENERY.NEW", kLargeSample.input}}, "j\r", 0},
        WindowsCase{"CopiesLineEndsAndBytesAsTheRulesSay",
                    {{"SCENERY.NEW", "[AREA.9]\nLayer=4\rx\x84\xe1\0y\n\r\x1az\r\n"s}},
                    "j\r",
                    0},
        WindowsCase{"ChecksEveryFinding", {{"SCENERY.NEW", kEveryFinding}}, "", 1, {"--check"}},
        WindowsCase{"ChecksACleanLibraryInAnyCase",
                    {{"scenery.new", kSample}},
                    "",
                    0,
                    {"--check"}},
        WindowsCase{"ChecksAFileGiven", {{"lib.txt", kSample}}, "", 0, {"--check", "lib.txt"}},
        WindowsCase{"ChecksAnOverlongLine", {{"SCENERY.NEW", kOverlongLine}}, "", 1, {"--check"}},
        WindowsCase{"ChecksAnEmptyFile", {{"SCENERY.NEW", ""}}, "", 1, {"--check"}},
        WindowsCase{"ChecksWithoutTheFile", {}, "", 2, {"--check"}},
        WindowsCase{"ChecksWithTwoFiles", {}, "", 2, {"--check", "a", "b"}},
        WindowsCase{"PrintsTheSample", {{"SCENERY.NEW", kSample}}, "", 0, {"--print"}},
        WindowsCase{"PrintsEveryFinding", {{"SCENERY.NEW", kEveryFinding}}, "", 0, {"--print"}},
        WindowsCase{"PrintsTwoThousandAreas",
                    {{"SCENERY.NEW", kLargeSample.input}},
                    "",
                    0,
                    {"--print"}},
        WindowsCase{"PrintsLineEndsAndBytesAsTheRulesSay",
                    {{"lib.txt", "[AREA.9]\nLayer=4\rx\x84\xe1\0y\n\r\x1az\r\n"s}},
                    "",
                    0,
                    {"--print", "lib.txt"}},
        WindowsCase{"PrintsAnEmptyFileAsThePassFails", {{"SCENERY.NEW", ""}}, "", 255, {"--print"}},
        WindowsCase{"PrintsAnOverlongLineAsThePassFails",
                    {{"SCENERY.NEW", "[Area.1]\r\n" + kOverlongLine}},
                    "",
                    255,
                    {"--print"}},
        WindowsCase{"PrintsWithoutTheFile", {}, "", 2, {"--print"}},
        WindowsCase{"ChecksAJapaneseName",
                    {{"\xE6\x97\xA5\xE6\x9C\xAC.new", kSample}},
                    "",
                    0,
                    {"--check", "\xE6\x97\xA5\xE6\x9C\xAC.new"}},
        WindowsCase{"PrintsAGermanName",
                    {{"B\xC3\xBC" "cher.new", kSample}},
                    "",
                    0,
                    {"--print", "B\xC3\xBC" "cher.new"}},
        WindowsCase{"ChecksAGermanName",
                    {{"B\xC3\xBC" "cher.new", kEveryFinding}},
                    "",
                    1,
                    {"--check", "B\xC3\xBC" "cher.new"}},
        WindowsCase{"AnswersHelp", {}, "", 0, {"--help"}},
        WindowsCase{"RefusesAnUnknownArgument", {}, "", 2, {"--frob"}}),
    [](const auto& test) { return std::string(test.param.name); });

// What the POSIX build is compared with is pinned here once more, so that
// the two cannot agree on a wrong file.
TEST_F(WindowsBuildRedirected, MakesTheRenumberedFileOfTwoThousandAreas) {
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kLargeSample.input);
  RunSettings settings;
  settings.limit = std::chrono::seconds(60);
  settings.program = {"wine", WindowsBuild()};
  const ProcessResult run = RunKelda(directory.path(), "j\r", settings);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, testing::WithCrLf(testing::StartScreenRows()) + testing::Question() +
                            "\r\n\r\n" + testing::WithCrLf(testing::EndScreenRows()));
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kLargeSample.output);
}

// Ctrl+C (SIGINT, which Wine hands to the console's control handler) while
// the question waits for a pipe that stays silent: both builds end with
// "*Unterbrochen*" and exit code 0, without touching a file.
ProcessResult InterruptAtTheQuestion(const TempDirectory& directory, RunSettings settings) {
  TempDirectory streams;
  settings.silent_input = true;
  settings.standard_output = streams.path() / "stdout";
  std::thread interrupter;
  settings.started = [&](pid_t child) {
    interrupter = std::thread([child, output = settings.standard_output] {
      // The program waits at the question until it is interrupted; it is
      // signalled only while it has not ended (asked without reaping it).
      if (WaitUntil([&] { return ReadFileOrEmpty(output.string()).ends_with("(n)? "); },
                    std::chrono::seconds(60))) {
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == 0) {
          kill(child, SIGINT);
        }
      }
    });
  };
  ProcessResult result = RunKelda(directory.path(), "", settings);
  interrupter.join();
  result.output = ReadFileOrEmpty(settings.standard_output.string());
  return result;
}

TEST_F(WindowsBuildRedirected, CtrlCEndsTheWaitForASilentPipeAsOnPosix) {
  TempDirectory posix_directory;
  TempDirectory windows_directory;
  posix_directory.Write("SCENERY.NEW", kSample);
  windows_directory.Write("SCENERY.NEW", kSample);
  const ProcessResult posix = InterruptAtTheQuestion(posix_directory, RunSettings{});
  RunSettings settings;
  settings.limit = std::chrono::seconds(60);
  settings.program = {"wine", WindowsBuild()};
  const ProcessResult windows = InterruptAtTheQuestion(windows_directory, settings);
  ASSERT_EQ(windows.unavailable, "");
  EXPECT_FALSE(windows.timed_out);
  EXPECT_FALSE(posix.timed_out);
  EXPECT_EQ(posix.exit_code, 0);
  EXPECT_EQ(windows.exit_code, 0);
  EXPECT_TRUE(posix.output.ends_with("(n)? *Unterbrochen*")) << posix.output;
  EXPECT_EQ(windows.output, posix.output);
  EXPECT_EQ(FilesOf(windows_directory), FilesOf(posix_directory));
}

// A directory named SCENERY.NEW is no library: both builds say it is
// missing, byte for byte.
TEST_F(WindowsBuildRedirected, ADirectoryNamedSceneryNewIsMissingAsOnPosix) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--check"}, {"--print"}}) {
    TempDirectory posix_directory;
    TempDirectory windows_directory;
    std::filesystem::create_directory(posix_directory.path() / "SCENERY.NEW");
    std::filesystem::create_directory(windows_directory.path() / "SCENERY.NEW");
    RunSettings posix_settings;
    posix_settings.program = {KELDA_BINARY};
    RunSettings settings;
    settings.limit = std::chrono::seconds(60);
    settings.program = {"wine", WindowsBuild()};
    for (const std::string& argument : arguments) {
      posix_settings.program.push_back(argument);
      settings.program.push_back(argument);
    }
    const ProcessResult posix = RunKelda(posix_directory.path(), "j\r\r", posix_settings);
    const ProcessResult windows = RunUnderWine(windows_directory.path(), "j\r\r", settings);
    const std::string what = arguments.empty() ? "the dialogue" : arguments.front();
    ASSERT_EQ(windows.unavailable, "");
    EXPECT_EQ(windows.exit_code, posix.exit_code) << what;
    EXPECT_EQ(windows.output, posix.output) << what;
    EXPECT_EQ(windows.error_output, posix.error_output) << what;
  }
}

// Names as PowerShell completes them: ".\" and "..\" before the name, the
// backslash between the levels; the messages show the name as given.
TEST_F(WindowsBuildRedirected, TakesNamesWithDotsAndBackslashes) {
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kEveryFinding);
  std::filesystem::create_directory(directory.path() / "sub");
  RunSettings posix_settings;
  posix_settings.program = {KELDA_BINARY, "--check", "SCENERY.NEW"};
  const ProcessResult posix = RunKelda(directory.path(), "", posix_settings);
  const struct {
    std::filesystem::path where;
    std::string name;
  } cases[] = {{directory.path(), ".\\SCENERY.NEW"},
               {directory.path() / "sub", "..\\SCENERY.NEW"},
               {directory.path() / "sub", "..\\sub\\.\\..\\SCENERY.NEW"}};
  for (const auto& c : cases) {
    for (const char* command : {"--check", "--print"}) {
      RunSettings settings;
      settings.limit = std::chrono::seconds(60);
      settings.program = {"wine", WindowsBuild(), command, c.name};
      const ProcessResult windows = RunUnderWine(c.where, "", settings);
      ASSERT_EQ(windows.unavailable, "");
      if (std::string(command) == "--print") {
        RunSettings posix_print;
        posix_print.program = {KELDA_BINARY, "--print", "SCENERY.NEW"};
        const ProcessResult printed = RunKelda(directory.path(), "", posix_print);
        EXPECT_EQ(windows.exit_code, printed.exit_code) << c.name;
        EXPECT_EQ(windows.output, printed.output) << c.name;
        continue;
      }
      std::string expected = posix.output;
      for (std::size_t at = expected.find("SCENERY.NEW"); at != std::string::npos;
           at = expected.find("SCENERY.NEW", at + c.name.size())) {
        expected.replace(at, std::string_view("SCENERY.NEW").size(), c.name);
      }
      EXPECT_EQ(windows.exit_code, posix.exit_code) << c.name;
      EXPECT_EQ(windows.output, expected) << c.name;
    }
  }
}

// Another program opens the temporary file while kelda writes it, sharing
// read and write but not delete, and holds it three seconds, as scanners
// and indexers do: the run makes SCENERY.CFG all the same and leaves no
// temporary file. Kelda's own DELETE access keeps such an opener out.
TEST_F(WindowsBuildRedirected, AProgramThatHoldsTheTemporaryFileNeitherFailsNorOutlivesTheRun) {
  const std::filesystem::path holder =
      std::filesystem::path(WindowsBuild()).parent_path() / "kelda_file_holder.exe";
  KELDA_SKIP_IF_MISSING(MissingFile(holder.string()));
  static const testing::SampleScenery kLibrary = testing::MakeSampleScenery(200000);
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kLibrary.input);
  std::string unix_path = directory.path().string();
  std::string windows_path = "Z:" + unix_path;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  TempDirectory marks;
  std::string ready = "Z:" + (marks.path() / "ready").string();
  std::replace(ready.begin(), ready.end(), '/', '\\');
  ProcessResult held;
  RunSettings holder_settings;
  holder_settings.limit = std::chrono::seconds(90);
  holder_settings.program = {"wine", holder.string(), windows_path, ready};
  std::thread holding([&] { held = RunKelda(marks.path(), "", holder_settings); });
  // The run begins once the holder looks for its file.
  WaitUntil([&] { return std::filesystem::exists(marks.path() / "ready"); },
            std::chrono::seconds(60));
  RunSettings settings;
  settings.limit = std::chrono::seconds(90);
  settings.program = {"wine", WindowsBuild()};
  const ProcessResult run = RunKelda(directory.path(), "j\r", settings);
  holding.join();
  ASSERT_EQ(run.unavailable, "");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(held.output == "got in" || held.output == "sharing violation") << held.output;
  std::cout << "The holder: " << held.output << "\n";
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kLibrary.output);
  EXPECT_EQ(FilesOf(directory).size(), 2u) << "SCENERY.NEW and SCENERY.CFG alone";
}

// A scenery tree on Wine's drive C: (the prefix's drive_c), removed again
// afterwards; the program runs in a directory of the Z: drive, which Wine
// gives the whole POSIX tree.
struct DriveCTree {
  std::string name = "kelda-folders-" + std::to_string(getpid());
  std::filesystem::path path;

  DriveCTree() {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    path = (prefix != nullptr ? std::filesystem::path(prefix)
                              : std::filesystem::path(home != nullptr ? home : "/") / ".wine") /
           "drive_c" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "Addon Scenery" / "Found");
    std::filesystem::create_directories(path / "Addon Scenery" / "Other");
    std::filesystem::create_directories(path / "Scenery" / "World");
    std::ofstream(path / "Scenery" / "afile") << "x";
  }
  ~DriveCTree() { std::filesystem::remove_all(path); }
  DriveCTree(const DriveCTree&) = delete;
  DriveCTree& operator=(const DriveCTree&) = delete;

  // The tree's folder `below` by its Z: name.
  std::string OnDriveZ(const std::string& below) const {
    std::string windows = "Z:" + path.string() + "/" + below;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }
};

// Each Local= folder of the library looked up as Windows finds it; one
// found first, so that the missing ones are told at their lines.
TEST_F(WindowsBuildRedirected, ChecksTheFoldersOfAFixtureTreeAsWindowsFindsThem) {
  DriveCTree tree;
  const std::vector<std::string> folders = {
      "Scenery\\World",
      "addon SCENERY\\FOUND",                        // another letter case
      "Addon Scenery/Other/",                        // with "/", a separator at the end
      "Addon Scenery\\Missing One",                  // line 11
      "Scenery\\afile",                              // line 14: a file in its place
      tree.OnDriveZ("Addon Scenery/Found"),          // a drive letter, looked up
      tree.OnDriveZ("Gone"),                         // line 20
      "\\" + tree.name + "\\Scenery\\World\\",    // from the root of the file's drive, C:
      "\\" + tree.name + "\\Gone",                  // line 26
      "Addon Scenery\\NUL"};                         // line 29: a device, never opened
  std::string library;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    library += "[Area." + number + "]\r\nLocal=" + folders[i] + "\r\nLayer=" + number + "\r\n";
  }
  std::ofstream(tree.path / "lib.cfg", std::ios::binary) << library;
  const std::string file = "C:\\" + tree.name + "\\lib.cfg";

  TempDirectory current;  // on Z:, where none of the folders is
  RunSettings settings;
  settings.limit = std::chrono::seconds(60);
  settings.program = {"wine", WindowsBuild(), "--check", file};
  const ProcessResult run = RunUnderWine(current.path(), "", settings);
  ASSERT_EQ(run.unavailable, "");
  // A folder is quoted with its first 60 bytes.
  const auto told = [&](int line, std::size_t area, const std::string& what) {
    const std::string& folder = folders[area - 1];
    const std::string quoted =
        "\"" + folder.substr(0, 60) + "\"" + (folder.size() > 60 ? "..." : "");
    return file + ":" + std::to_string(line) + ": the folder " + quoted + " of area [Area." +
           (area < 10 ? "00" : "0") + std::to_string(area) + "] " + what + "\n";
  };
  EXPECT_EQ(run.output, told(11, 4, "is not there") + told(14, 5, "is a file, not a folder") +
                            told(20, 7, "is not there") + told(26, 9, "is not there") +
                            told(29, 10, "names a device, not a folder") + file +
                            ": 10 areas, 10 layer lines, 5 findings\n");
  EXPECT_EQ(run.error_output, "");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace kelda::e2e
