// Every way the program can end gives the terminal back as it was found:
// the modes (stty -g before and after, from the shell that ran kelda), a
// visible cursor, no scroll region left over, and the true exit status. A
// run that ends before its pass is complete leaves no SCENERY.CFG and no
// temporary file of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"
#include "tests/e2e/process_handle.h"

namespace kelda::e2e {
namespace {

constexpr int kRows = 25;
constexpr std::chrono::seconds kPassLimit{60};
constexpr int kBigAreaCount = 2'000'000;

// The shell around kelda keeps the modes before and after, and then prints
// more lines than the pane has; the last without a line end, so that in a
// scroll region above the last row it could never reach that row.
// `terminal_type`, when given, is exported as TERM for kelda.
KeldaPane::Options Wrapped(const std::string& before, const std::string& after,
                           const std::string& terminal_type = "") {
  KeldaPane::Options options;
  // No core files: a crash signal is one of the ends under test.
  options.before = "ulimit -c 0; stty -g > '" + before + "'";
  if (!terminal_type.empty()) options.before += "; export TERM=" + terminal_type;
  options.afterwards = "stty -g > '" + after + "'; seq 1 40; printf END";
  return options;
}

std::string BigScenery() {
  std::string scenery;
  for (int area = 0; area < kBigAreaCount; ++area) scenery += "[Area.1]\r\nLayer=7\r\n";
  return scenery;
}

// What an undisturbed run makes of `scenery`: the reference for a run that
// a signal cut short.
std::string UndisturbedPass(const std::string& scenery) {
  const TempDirectory directory;
  directory.Write("SCENERY.NEW", scenery);
  const ProcessResult run = RunKelda(directory.path(), "j\r", kPassLimit);
  if (run.exit_code != 0) return {};
  return directory.Read("SCENERY.CFG");
}

class RestoreMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { KELDA_SKIP_IF_MISSING(MissingTerminal()); }
  void Start() {
    pane_.emplace(directory_, Wrapped(Before(), After(), terminal_type_));
    ASSERT_TRUE(pane_->started()) << pane_->Screen();
  }
  std::string Before() const { return (scratch_.path() / "before").string(); }
  std::string After() const { return (scratch_.path() / "after").string(); }

  void ExpectTerminalGivenBack() {
    ASSERT_TRUE(pane_->session().WaitForText("END")) << pane_->Screen();
    // Without a scroll region the whole screen scrolls, the key row too.
    EXPECT_EQ(pane_->Row(kRows), "END") << pane_->Screen();
    EXPECT_EQ(pane_->Row(kRows - 1), "40");
    EXPECT_TRUE(pane_->session().Cursor().visible);
    const std::string before = ReadFileOrEmpty(Before());
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFileOrEmpty(After()), before);
  }

  TempDirectory scratch_;
  TempDirectory directory_;
  std::optional<KeldaPane> pane_;
  std::string terminal_type_;  // TERM for kelda; empty: the pane's
};

// One way of ending while kelda waits at the question with "ja" typed.
struct QuestionEnd {
  const char* name;
  const char* scenery;  // SCENERY.NEW
  const char* keys;     // typed after "ja"
  int signal_number;    // sent after the keys, or 0
  bool key_wait;
  int exit_status;
  const char* config;  // what SCENERY.CFG holds afterwards; null: it does not exist
};

void PrintTo(const QuestionEnd& end, std::ostream* out) {
  *out << end.name;
}

class EndAtTheQuestion : public RestoreMatrixTest,
                         public ::testing::WithParamInterface<QuestionEnd> {
 protected:
  void EndAndExpectTheTerminalGivenBack() {
    const QuestionEnd& end = GetParam();
    directory_.Write("SCENERY.NEW", end.scenery);
    Start();
    ASSERT_TRUE(pane_->TypeAndWait("ja", std::string(kQuestionRow) + " ja")) << pane_->Screen();
    pane_->session().Send(end.keys);
    if (end.signal_number != 0) pane_->Signal(end.signal_number);
    if (end.key_wait) {
      ASSERT_TRUE(pane_->PressKeyAtKeyWait()) << pane_->Screen();
    }
    EXPECT_EQ(pane_->WaitForExit(), end.exit_status) << pane_->Screen();
    ExpectTerminalGivenBack();
    EXPECT_EQ(directory_.Read("SCENERY.NEW"), end.scenery);
    if (end.config) {
      EXPECT_EQ(directory_.Read("SCENERY.CFG"), end.config);
    } else {
      EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
    }
  }
};

TEST_P(EndAtTheQuestion, GivesTheTerminalBackAndEndsWithTheTrueStatus) {
  EndAndExpectTheTerminalGivenBack();
}

// The same ends on a plain terminal, used line by line.
class EndAtTheQuestionOnAPlainTerminal : public EndAtTheQuestion {};

TEST_P(EndAtTheQuestionOnAPlainTerminal, GivesTheTerminalBackAndEndsWithTheTrueStatus) {
  terminal_type_ = "dumb";
  EndAndExpectTheTerminalGivenBack();
}

const std::string kSample(kSampleScenery);
const std::string kRenumbered(kRenumberedSample);

const std::vector<QuestionEnd> kQuestionEnds = {
    QuestionEnd{"NormalEnd", kSample.c_str(), "\r", 0, false, 0, kRenumbered.c_str()},
    QuestionEnd{"ErrorReport", "", "\r", 0, true, 255, nullptr},
    QuestionEnd{"CtrlC", kSample.c_str(), "\x03", 0, true, 0, nullptr},
    // From outside, while the line is read, SIGINT is Ctrl-Break.
    QuestionEnd{"Sigint", kSample.c_str(), "", SIGINT, true, 0, nullptr},
    QuestionEnd{"Sigterm", kSample.c_str(), "", SIGTERM, false, 128 + SIGTERM, nullptr},
    QuestionEnd{"Sighup", kSample.c_str(), "", SIGHUP, false, 128 + SIGHUP, nullptr},
    QuestionEnd{"Sigquit", kSample.c_str(), "", SIGQUIT, false, 128 + SIGQUIT, nullptr},
    // Every other signal that ends a process ends it the same way.
    QuestionEnd{"Sigusr1", kSample.c_str(), "", SIGUSR1, false, 128 + SIGUSR1, nullptr},
    QuestionEnd{"Sigalrm", kSample.c_str(), "", SIGALRM, false, 128 + SIGALRM, nullptr},
    QuestionEnd{"Sigxcpu", kSample.c_str(), "", SIGXCPU, false, 128 + SIGXCPU, nullptr},
    QuestionEnd{"Sigsegv", kSample.c_str(), "", SIGSEGV, false, 128 + SIGSEGV, nullptr},
    QuestionEnd{"Sigabrt", kSample.c_str(), "", SIGABRT, false, 128 + SIGABRT, nullptr}};

INSTANTIATE_TEST_SUITE_P(Ends, EndAtTheQuestion, ::testing::ValuesIn(kQuestionEnds),
                         [](const auto& test) { return std::string(test.param.name); });
INSTANTIATE_TEST_SUITE_P(Ends, EndAtTheQuestionOnAPlainTerminal, ::testing::ValuesIn(kQuestionEnds),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RestoreMatrixTest, SigintAtTheQuestionShowsTheBreakBehindTheTypedText) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  ASSERT_TRUE(pane_->TypeAndWait("ja", std::string(kQuestionRow) + " ja")) << pane_->Screen();
  pane_->Signal(SIGINT);
  ASSERT_TRUE(pane_->session().WaitForRow(18, std::string(kQuestionRow) + " ja" + kBreakShown))
      << pane_->Screen();
  ASSERT_TRUE(pane_->PressKeyAtKeyWait()) << pane_->Screen();
  EXPECT_EQ(pane_->WaitForExit(), 0);
}

// A signal while the pass copies a big SCENERY.NEW: SIGINT is ignored there;
// the termination signals stop the copy and give the new file up, or come
// too late to.
struct PassEnd {
  const char* name;
  int signal_number;
};

void PrintTo(const PassEnd& end, std::ostream* out) {
  *out << end.name;
}

class SignalDuringThePass : public RestoreMatrixTest,
                            public ::testing::WithParamInterface<PassEnd> {
 protected:
  static void SetUpTestSuite() {
    scenery_ = new std::string(BigScenery());
    renumbered_ = new std::string(UndisturbedPass(*scenery_));
  }
  static void TearDownTestSuite() {
    delete scenery_;
    delete renumbered_;
  }
  static const std::string* scenery_;
  static const std::string* renumbered_;
};

const std::string* SignalDuringThePass::scenery_ = nullptr;
const std::string* SignalDuringThePass::renumbered_ = nullptr;

// Whether the pass has written into the temporary file of SCENERY.CFG.
bool PassHasWritten(const std::filesystem::path& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (entry.path().filename().string().starts_with(".SCENERY.CFG.") &&
        entry.file_size(ignored) > 0) {
      return true;
    }
  }
  return false;
}

TEST_P(SignalDuringThePass, LeavesTheWholeFileOrNone) {
  const int signal_number = GetParam().signal_number;
  ASSERT_FALSE(renumbered_->empty()) << "the undisturbed run failed";
  directory_.Write("SCENERY.NEW", *scenery_);
  Start();
  pane_->session().Send("ja\r");
  ASSERT_TRUE(WaitUntil([&] { return PassHasWritten(directory_.path()); }, kPassLimit));
  pane_->Signal(signal_number);
  const std::optional<int> status = pane_->WaitForExit(kPassLimit);
  ASSERT_TRUE(status.has_value()) << pane_->Screen();
  ExpectTerminalGivenBack();

  if (signal_number == SIGINT || *status == 0) {
    EXPECT_EQ(*status, 0);
    const std::string written = directory_.Read("SCENERY.CFG");
    EXPECT_TRUE(written == *renumbered_) << written.size() << " bytes of " << renumbered_->size();
    return;
  }
  EXPECT_EQ(*status, 128 + signal_number);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"SCENERY.NEW"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringThePass,
                         ::testing::Values(PassEnd{"Sigint", SIGINT}, PassEnd{"Sigterm", SIGTERM},
                                           PassEnd{"Sighup", SIGHUP}, PassEnd{"Sigquit", SIGQUIT},
                                           PassEnd{"Sigusr1", SIGUSR1},
                                           PassEnd{"Sigsegv", SIGSEGV}),
                         [](const auto& test) { return std::string(test.param.name); });

// Stopped at the question and continued (nobody's job here, so the shell
// around it waits on): kelda takes the terminal again, draws its screen
// again, and the dialogue goes on to its normal end, whatever stopped it.
struct StopAtTheQuestion {
  const char* name;
  int signal_number;
};

void PrintTo(const StopAtTheQuestion& stop, std::ostream* out) {
  *out << stop.name;
}

bool UseTheTerminalMeanwhile(const std::string& name) {
  const int terminal = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  termios modes{};
  bool done = tcgetattr(terminal, &modes) == 0;
  modes.c_lflag |= ICANON | ECHO;
  done = done && tcsetattr(terminal, TCSANOW, &modes) == 0;
  const std::string clear = "\x1b[r\x1b[H\x1b[2J";
  done = done && write(terminal, clear.data(), clear.size()) == static_cast<ssize_t>(clear.size());
  close(terminal);
  return done;
}

class StopAndContinueAtTheQuestion : public RestoreMatrixTest,
                                     public ::testing::WithParamInterface<StopAtTheQuestion> {};

TEST_P(StopAndContinueAtTheQuestion, TheDialogueGoesOnAndTheTerminalIsGivenBackAtTheEnd) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  const std::string answered = std::string(kQuestionRow) + " ja";
  ASSERT_TRUE(pane_->TypeAndWait("ja", answered)) << pane_->Screen();
  pane_->Signal(GetParam().signal_number);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // While it is stopped another program has the terminal: it sets the
  // modes of line input and clears the screen. A key waits for kelda.
  ASSERT_TRUE(UseTheTerminalMeanwhile(pane_->session().TerminalName()));
  pane_->session().Send("x");
  pane_->Signal(SIGCONT);
  ASSERT_TRUE(pane_->session().WaitForRow(18, answered + "x")) << pane_->Screen();
  EXPECT_EQ(pane_->Row(1), StartScreenRows()[0]);
  pane_->session().Send("\x08\r");
  EXPECT_EQ(pane_->WaitForExit(), 0) << pane_->Screen();
  ExpectTerminalGivenBack();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopAndContinueAtTheQuestion,
                         ::testing::Values(StopAtTheQuestion{"Sigstop", SIGSTOP},
                                           StopAtTheQuestion{"Sigtstp", SIGTSTP},
                                           StopAtTheQuestion{"Sigttin", SIGTTIN},
                                           StopAtTheQuestion{"Sigttou", SIGTTOU}),
                         [](const auto& test) { return std::string(test.param.name); });

// The two kinds of terminal that a stop gives away and takes again.
struct SuspendedTerminal {
  const char* name;
  const char* environment;  // before the command line
  bool full_screen;         // the dialogue stands on the rows of the screen
};

void PrintTo(const SuspendedTerminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class SuspendAndResume
    : public ::testing::TestWithParam<std::tuple<SuspendedTerminal, StopAtTheQuestion>> {};

// Suspended from an interactive shell: the shell gets its modes back while
// kelda is stopped, and after fg kelda takes raw mode again, so that Enter
// ends the typed line; the full screen is drawn again where the shell's
// lines scrolled it away. The same for a stop that kelda cannot see coming
// (SIGSTOP), for which the shell puts its own modes back.

TEST_P(SuspendAndResume, ShellGetsItsModesBackAndTheDialogueGoesOn) {
  KELDA_SKIP_IF_MISSING(MissingTerminal());
  KELDA_SKIP_IF_MISSING(MissingCommand("bash"));
  const SuspendedTerminal& terminal = std::get<0>(GetParam());
  const StopAtTheQuestion& stop = std::get<1>(GetParam());
  const TempDirectory scratch;
  const TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  TmuxSession::Options options;
  options.directory = directory.path().string();
  TmuxSession shell("PS1='$ ' bash --norc --noprofile -i", options);
  ASSERT_TRUE(shell.WaitForText("$"));
  const std::string pid_file = (scratch.path() / "kelda.pid").string();
  const std::string before = (scratch.path() / "before").string();
  const std::string during = (scratch.path() / "during").string();
  const std::string after = (scratch.path() / "after").string();
  shell.Send("stty -g > '" + before + "'; " + terminal.environment + KeldaCommandLine(pid_file) +
             "\r");
  const std::optional<pid_t> pid = WaitForPid(pid_file);
  ASSERT_TRUE(pid.has_value());
  const auto wait_for_question = [&](const std::string& row) {
    return terminal.full_screen ? shell.WaitForRow(18, row) : shell.WaitForText(row);
  };
  ASSERT_TRUE(wait_for_question(std::string(kQuestionRow)));
  // A job of the shell, in a process group of its own: this test ends it.
  const ProcessHandle kelda(*pid);
  struct EndKelda {
    const ProcessHandle& kelda;
    ~EndKelda() { kelda.KillUnlessEnded(); }
  } end_kelda{kelda};
  shell.Send("j");
  ASSERT_TRUE(wait_for_question(std::string(kQuestionRow) + " j"));

  kelda.Signal(stop.signal_number);
  ASSERT_TRUE(shell.WaitForText("Stopped"));
  // The lines scroll everything kelda showed away.
  shell.Send("stty -g > '" + during + "'; seq 1 30\r");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(during).empty(); }));
  EXPECT_EQ(ReadFileOrEmpty(during), ReadFileOrEmpty(before));

  shell.Send("fg\r");
  if (terminal.full_screen) {
    ASSERT_TRUE(wait_for_question(std::string(kQuestionRow) + " j")) << "no redraw";
    EXPECT_EQ(shell.Rows()[2], StartScreenRows()[2]);
  } else {
    // Nothing is drawn again on a terminal used line by line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // running again
  }
  shell.Send("a\r");
  ASSERT_TRUE(shell.WaitForText(EndRow()));
  const std::string status = (scratch.path() / "status").string();
  shell.Send("echo $? > '" + status + "'; stty -g > '" + after + "'\r");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(after).empty(); }));
  EXPECT_EQ(ReadFileOrEmpty(status), "0\n");
  EXPECT_EQ(ReadFileOrEmpty(after), ReadFileOrEmpty(before));
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kRenumberedSample);
  EXPECT_TRUE(shell.Cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalsAndStops, SuspendAndResume,
    ::testing::Combine(::testing::Values(SuspendedTerminal{"FullScreen", "", true},
                                         SuspendedTerminal{"Plain", "TERM=dumb ", false}),
                       ::testing::Values(StopAtTheQuestion{"Sigtstp", SIGTSTP},
                                         StopAtTheQuestion{"Sigstop", SIGSTOP},
                                         StopAtTheQuestion{"Sigttin", SIGTTIN},
                                         StopAtTheQuestion{"Sigttou", SIGTTOU})),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name;
    });

// A small stack, as "(ulimit -s N; echo j | kelda)" gives it, answered from
// a pipe while the screen is the terminal: at every size from 8 KiB to 64 KiB
// the run either ends normally with the renumbered file, or it ends with
// SIGSEGV (the system cannot even load a program on the smallest stacks)
// with the terminal as it was found and neither SCENERY.CFG nor its
// temporary file left. (An overflow forced inside the program's own code is
// tested where the crash handler is, in the signals' tests.)
TEST(SmallStackTest, RunEndsNormallyOrGivesTheTerminalBackAndLeavesNothing) {
  KELDA_SKIP_IF_MISSING(MissingTerminal());
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers make every frame several times larger and need a stack of "
                    "their own to start";
  }
  int normal_ends = 0;
  for (int kibibytes = 8; kibibytes <= 64; kibibytes += 4) {
    SCOPED_TRACE("ulimit -s " + std::to_string(kibibytes));
    const TempDirectory directory;
    directory.Write("SCENERY.NEW", kSampleScenery);
    const std::string status = (directory.path() / "status").string();
    const std::string before = (directory.path() / "before").string();
    const std::string after = (directory.path() / "after").string();
    const std::string command = "ulimit -c 0; stty -g > " + ShellQuoted(before) + "; (ulimit -s " +
                                std::to_string(kibibytes) + "; echo j | exec " +
                                ShellQuoted(KELDA_BINARY) + "); echo $? > " + ShellQuoted(status) +
                                "; stty -g > " + ShellQuoted(after) + "; seq 1 40; printf END";
    TmuxSession session("sh -c " + ShellQuoted(command),
                        {.columns = 80, .rows = kRows, .directory = directory.path().string(), .afterwards = ""});
    ASSERT_TRUE(session.WaitForText("END", std::chrono::seconds(20)));
    // Without a scroll region the whole screen scrolls, the key row too.
    EXPECT_EQ(session.Rows().back(), "END");
    EXPECT_TRUE(session.Cursor().visible);
    EXPECT_FALSE(ReadFileOrEmpty(before).empty());
    EXPECT_EQ(ReadFileOrEmpty(after), ReadFileOrEmpty(before));
    const std::string exit_status = ReadFileOrEmpty(status);
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "SCENERY.NEW" && name != "status" && name != "before" && name != "after") {
        made.push_back(name);
      }
    }
    if (exit_status == "0\n") {
      EXPECT_EQ(made, std::vector<std::string>{"SCENERY.CFG"});
      EXPECT_EQ(directory.Read("SCENERY.CFG"), kRenumberedSample);
      ++normal_ends;
    } else {
      EXPECT_EQ(exit_status, std::to_string(128 + SIGSEGV) + "\n");
      EXPECT_EQ(made, std::vector<std::string>{});
    }
  }
  // The program's own frames fit in 16 KiB; where the loader and the
  // environment leave that much depends on the machine, 64 KiB always.
  EXPECT_GT(normal_ends, 0);
}

}  // namespace
}  // namespace kelda::e2e
