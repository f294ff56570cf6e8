// The real binary with arguments: --help, -h and --version answer on standard
// output, anything else is refused on standard error, and none of them looks
// at a file or changes the terminal.
#include "tool/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"
#include "tests/e2e/tmux_session.h"
#include "tool/tool_texts.h"

namespace kelda::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kVersionLine = std::string(tool::texts::kVersionBefore) + KELDA_VERSION + "\n";

struct Answer {
  int exit_code = -1;  // -1: it did not end normally
  std::string output;
  std::string error;
};

// A "j" answer, so that a run of the dialogue shows in the directory.
const std::string kYes = "j\r\r";

// Runs kelda with `arguments` in `directory`, with `input` on standard input.
Answer RunWithArguments(const fs::path& directory, const std::vector<std::string>& arguments,
                        const std::string& standard_output = "", const std::string& input = kYes) {
  // A directory apart from `directory`, because the stream files would otherwise appear in Entries
  // and fail ExpectNothingTouched.
  const TempDirectory streams;
  streams.Write("in", input);
  const std::string in = (streams.path() / "in").string();
  const std::string out =
      standard_output.empty() ? (streams.path() / "out").string() : standard_output;
  const std::string err = (streams.path() / "err").string();
  // argv is complete before the fork, so the child has nothing to allocate for it. Its pointers
  // lead into `arguments`, which outlives the call, and execv needs the null pointer at the end.
  std::vector<char*> argv{const_cast<char*>("kelda")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  // The child opens its streams before it changes directory, so a relative path still means what
  // it means to the parent. On failure it leaves through _exit, which runs none of the test
  // program's exit handlers and flushes none of its copied buffers; 127 differs from the 0, 1 and
  // 2 these tests expect.
  if (child == 0) {
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0 ||
        ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(KELDA_BINARY, argv.data());
    ::_exit(127);
  }
  Answer answer;
  int status = 0;
  // waitpid blocks until the child has ended, so both files are complete before they are read. If
  // fork or waitpid fails, the answer goes back with -1 and empty texts, and the caller's exit
  // code check fails.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return answer;
  if (WIFEXITED(status)) answer.exit_code = WEXITSTATUS(status);
  if (standard_output.empty()) answer.output = streams.Read("out");
  answer.error = streams.Read("err");
  return answer;
}

// Sorted by the set, because directory_iterator gives the entries in no particular order.
std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { directory_.Write("SCENERY.NEW", kSampleScenery); }
  // Only SCENERY.NEW stands in the directory, as it was.
  void ExpectNothingTouched() {
    // The names show a file added or removed, the content a change in place. Since
    // RunWithArguments feeds a "j" by default, a run that wrongly entered the dialogue would leave
    // SCENERY.CFG here.
    EXPECT_EQ(Entries(directory_.path()), std::set<std::string>{"SCENERY.NEW"});
    EXPECT_EQ(directory_.Read("SCENERY.NEW"), kSampleScenery);
  }

  TempDirectory directory_;
};

TEST_F(CommandLine, HelpAndItsShortFormWriteTheUsageAndEndWithZero) {
  for (const std::string argument : {"--help", "-h"}) {
    const Answer answer = RunWithArguments(directory_.path(), {argument});
    EXPECT_EQ(answer.exit_code, 0) << argument;
    EXPECT_EQ(answer.output, tool::texts::WithLongestLine(tool::texts::kUsage)) << argument;
    EXPECT_EQ(answer.error, "") << argument;
  }
  ExpectNothingTouched();
}

TEST_F(CommandLine, VersionWritesTheNameAndTheProjectVersion) {
  const Answer answer = RunWithArguments(directory_.path(), {"--version"});
  EXPECT_EQ(answer.exit_code, 0);
  EXPECT_EQ(answer.output, kVersionLine);
  EXPECT_EQ(answer.error, "");
  ExpectNothingTouched();
}

TEST_F(CommandLine, AnyOtherArgumentIsNamedInOneLineOnStandardErrorWithExitCodeTwo) {
  const std::vector<std::vector<std::string>> command_lines{
      {"-x"}, {"--verbose"}, {"SCENERY.NEW"}, {""}, {"--help", "now"}, {"-x", "--help"}};
  for (const std::vector<std::string>& arguments : command_lines) {
    // The argument expected in the message is the first one that does not fit: "now" for --help
    // now, since --help itself is known, but "-x" for -x --help. The empty argument must show as
    // two quotes with nothing between.
    const std::string named =
        arguments.size() > 1 && arguments[0] == "--help" ? arguments[1] : arguments[0];
    const Answer answer = RunWithArguments(directory_.path(), arguments);
    EXPECT_EQ(answer.exit_code, 2) << named;
    EXPECT_EQ(answer.output, "") << named;
    EXPECT_TRUE(answer.error.starts_with(tool::texts::kMessageBefore)) << answer.error;
    EXPECT_NE(answer.error.find("'" + named + "'"), std::string::npos) << answer.error;
    EXPECT_NE(answer.error.find("--help"), std::string::npos) << answer.error;
    EXPECT_EQ(std::count(answer.error.begin(), answer.error.end(), '\n'), 1) << answer.error;
    EXPECT_TRUE(answer.error.ends_with("\n")) << answer.error;
  }
  ExpectNothingTouched();
}

TEST_F(CommandLine, EndOfOptionsAloneRunsTheDialogueAndNothingMayFollowIt) {
  Answer answer = RunWithArguments(directory_.path(), {"--", "-x"});
  EXPECT_EQ(answer.exit_code, 2);
  EXPECT_EQ(answer.error, "kelda: unexpected argument '-x' after '--' (see kelda --help)\n");
  // This check has to come before the second run, which writes SCENERY.CFG and would make it fail.
  ExpectNothingTouched();
  answer = RunWithArguments(directory_.path(), {"--"});
  EXPECT_EQ(answer.exit_code, 0);
  EXPECT_NE(answer.output.find("FERTIG!"), std::string::npos) << answer.output;
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
}

TEST_F(CommandLine, CheckAndPrintReadAFileThatStartsWithAMinusAfterTheEndOfOptions) {
  directory_.Write("-name.new", "[Area.5]\r\nLayer=5\r\n");
  Answer answer = RunWithArguments(directory_.path(), {"--check", "--", "-name.new"});
  EXPECT_EQ(answer.exit_code, 0) << answer.error;
  EXPECT_EQ(answer.output, "-name.new: 1 area, 1 layer line, 0 findings\n");
  answer = RunWithArguments(directory_.path(), {"--print", "--", "-name.new"});
  EXPECT_EQ(answer.exit_code, 0) << answer.error;
  EXPECT_EQ(answer.output, "[Area.001]\r\nLayer=1\r\n");
  // Without "--" the name is taken for an option.
  answer = RunWithArguments(directory_.path(), {"--check", "-name.new"});
  EXPECT_EQ(answer.exit_code, 2);
  EXPECT_EQ(answer.error,
            "kelda: unknown argument '-name.new' after '--check' (see kelda --help)\n");
  // Entries is compared directly, as ExpectNothingTouched allows no second file. Neither --check
  // nor --print may have written one.
  EXPECT_EQ(Entries(directory_.path()), (std::set<std::string>{"-name.new", "SCENERY.NEW"}));
}

TEST_F(CommandLine, MinusIsStandardInputForCheckAndPrint) {
  const std::string library = "[Area.5]\nLayer=5\n[Area.6]\n";
  for (const std::vector<std::string>& check : {std::vector<std::string>{"--check", "-"},
                                                std::vector<std::string>{"--check", "--", "-"}}) {
    const Answer answer = RunWithArguments(directory_.path(), check, "", library);
    EXPECT_EQ(answer.exit_code, 1) << answer.error;
    EXPECT_EQ(answer.output,
              "-:3: area [Area.002] has no layer line\n"
              "-: 2 areas, 1 layer line, 1 finding\n");
  }
  for (const std::vector<std::string>& print : {std::vector<std::string>{"--print", "-"},
                                                std::vector<std::string>{"--print", "--", "-"}}) {
    const Answer answer = RunWithArguments(directory_.path(), print, "", library);
    EXPECT_EQ(answer.exit_code, 0) << answer.error;
    // --print ends with 0 for the same input, although --check reports a finding in it, and the
    // line feeds come out as carriage return and line feed.
    EXPECT_EQ(answer.output, "[Area.001]\r\nLayer=1\r\n[Area.002]\r\n");
  }
  ExpectNothingTouched();
}

TEST_F(CommandLine, AnArgumentIsQuotedWithEveryControlEscaped) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  // Some literals are split because a hexadecimal escape in C++ takes every hex digit that
  // follows: without the break, \x9b and 31 would be read as one escape. The bytes C2 9B are valid
  // UTF-8 and still come out as \xC2\x9B, as they encode a control.
  const std::vector<Case> cases{
      {"\x1b[2J\x07", "'\\x1B[2J\\x07'"},
      // The C1 control sequence introducer in UTF-8 and as a byte alone.
      {"\xc2\x9b" "31m", "'\\xC2\\x9B31m'"},
      {"\x9b" "31m\x85", "'\\x9B31m\\x85'"},
      // Letters in UTF-8 stay as typed; a byte that is no UTF-8 is written out.
      {"gr\xc3\xbc\xc3\x9f\xe4", "'gr\xc3\xbc\xc3\x9f\\xE4'"},
  };
  for (const Case& test : cases) {
    const Answer answer = RunWithArguments(directory_.path(), {test.argument});
    EXPECT_EQ(answer.exit_code, 2) << test.quoted;
    EXPECT_EQ(answer.error, "kelda: unknown argument " + test.quoted + " (see kelda --help)\n");
  }
  ExpectNothingTouched();
}

TEST_F(CommandLine, UsageThatStandardOutputDoesNotTakeIsToldAndEndsWithOne) {
  // Opening /dev/full works, but each write to it fails for want of space. The exit code is then
  // 1, not the 2 of a refused argument.
  KELDA_SKIP_IF_MISSING(MissingFile("/dev/full"));
  for (const std::string argument : {"--help", "--version"}) {
    const Answer answer = RunWithArguments(directory_.path(), {argument}, "/dev/full");
    EXPECT_EQ(answer.exit_code, 1) << argument;
    EXPECT_TRUE(answer.error.starts_with(std::string(tool::texts::kMessageBefore) +
                                         std::string(tool::texts::kCannotWriteOutput)))
        << answer.error;
  }
  ExpectNothingTouched();
}

// In a terminal: the answer is plain text at the cursor, the terminal's modes
// (stty -g before and after) stay as they were, the cursor stays visible.
class CommandLineInTerminal : public CommandLine {
 protected:
  void SetUp() override {
    KELDA_SKIP_IF_MISSING(MissingTerminal());
    CommandLine::SetUp();
  }
  // Runs `arguments` in a pane and returns its rows once kelda has ended
  // with `exit_code`.
  std::vector<std::string> RunInPane(const std::string& arguments, int exit_code) {
    // Kept in scratch_, since two more files in directory_ would fail ExpectNothingTouched.
    const std::string before = (scratch_.path() / "before").string();
    const std::string after = (scratch_.path() / "after").string();
    TmuxSession::Options options;
    options.directory = directory_.path().string();
    // `arguments` goes in unquoted, so that a test may use shell syntax in it. The status is saved
    // at once because the second stty replaces $?, and the closing subshell sets it again: after
    // --frob it ends with 2, which WaitForExit then reports.
    TmuxSession session("stty -g > '" + before + "'; '" + std::string(KELDA_BINARY) + "' " +
                            arguments + "; status=$?; stty -g > '" + after + "'; (exit $status)",
                        options);
    EXPECT_EQ(session.WaitForExit(), exit_code) << arguments;
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(after).empty(); }));
    // Two empty files would compare as equal, so both must first be shown to hold something.
    EXPECT_FALSE(ReadFileOrEmpty(before).empty());
    EXPECT_EQ(ReadFileOrEmpty(after), ReadFileOrEmpty(before)) << arguments;
    EXPECT_TRUE(session.Cursor().visible) << arguments;
    return session.Rows();
  }

  TempDirectory scratch_;
};

TEST_F(CommandLineInTerminal, HelpScrollsByAsPlainLinesAndLeavesTheTerminalAlone) {
  const std::vector<std::string> rows = RunInPane("--help", 0);
  // The last rows of the usage stand above the cursor's row, which is empty.
  std::vector<std::string> usage;
  const std::string filled = tool::texts::WithLongestLine(tool::texts::kUsage);
  std::string_view text = filled;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    std::string line(text.substr(0, end));
    // On a blank line find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    usage.push_back(line);
    text.remove_prefix(end + 1);
  }
  // A usage shorter than the screen would not scroll, and the unsigned subtraction below could
  // wrap around, so the test stops here.
  ASSERT_GE(usage.size(), rows.size());
  for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
    // With 25 rows and 40 usage lines, row 0 holds usage[16] and row 23 holds usage[39]; the 16
    // lines before them have scrolled off.
    EXPECT_EQ(rows[row], usage[usage.size() - rows.size() + 1 + row]) << "row " << row + 1;
  }
  EXPECT_EQ(rows.back(), "");
  ExpectNothingTouched();
}

TEST_F(CommandLineInTerminal, VersionAndARefusalLeaveTheTerminalAlone) {
  std::vector<std::string> rows = RunInPane("--version", 0);
  EXPECT_EQ(rows[0], kVersionLine.substr(0, kVersionLine.size() - 1));
  rows = RunInPane("--frob", 2);
  EXPECT_EQ(rows[0], std::string(tool::texts::kMessageBefore) +
                        std::string(tool::texts::kUnknownArgument) + "'--frob'" +
                        std::string(tool::texts::kSeeHelp));
  EXPECT_EQ(rows[1], "");
  // Neither the clearing sequence nor the C1 introducer of a colour reaches
  // the terminal: the line stands as written, on the first row.
  rows = RunInPane("\"$(printf 'x\\033[2J\\302\\23331m')\"", 2);
  // printf takes at most three octal digits for an escape, so \302\23331m gives the bytes C2 and
  // 9B and then 31m as plain text. The double quotes keep the result one argument.
  EXPECT_EQ(rows[0], "kelda: unknown argument 'x\\x1B[2J\\xC2\\x9B31m' (see kelda --help)");
  EXPECT_EQ(rows[1], "");
  ExpectNothingTouched();
}

TEST_F(CommandLineInTerminal, CheckAndPrintWriteTheirLinesAndLeaveTheTerminalAlone) {
  std::vector<std::string> rows = RunInPane("--check", 0);
  EXPECT_EQ(rows[0], "SCENERY.NEW: 2 areas, 2 layer lines, 0 findings");
  EXPECT_EQ(rows[1], "");
  rows = RunInPane("--print", 0);
  const std::vector<std::string> renumbered{"[Area.001]", "Title=Alpen", "Layer=1",
                                            "[Area.002]", "Layer=2",     "Active=TRUE"};
  // The sample's [area.3] and layer=99 come out as [Area.002] and Layer=2, in the program's own
  // spelling. The empty seventh row shows that nothing follows directly.
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6), renumbered);
  EXPECT_EQ(rows[6], "");
  ExpectNothingTouched();
}

}  // namespace
}  // namespace kelda::e2e
