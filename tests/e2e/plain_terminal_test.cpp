// The real program on a plain terminal: TERM=dumb, TERM empty or not set,
// or a terminal that does not answer the question where its cursor stands.
// No escape sequence reaches the terminal (the bytes as the program writes
// them, before the terminal emulator reads them); the dialogue arrives line
// by line as redirected standard output has it, typed lines are echoed with
// BS for Backspace, and every end gives the terminal's modes back. A
// terminal type of the full screen keeps the full screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/console/cp850.h"
#include "runtime/console/posix/posix_wait.h"
#include "testing/dialogue_texts.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/process_handle.h"
#include "tests/e2e/machine_requirements.h"
#include "tests/e2e/tmux_session.h"

namespace kelda::e2e {
namespace {

using testing::WithCrLf;

// Longer than the pause before the key wait, in which keys are discarded.
constexpr auto kPastKeyWaitPause = std::chrono::milliseconds(700);

// Code page 850 text as the program sends it to an ASCII terminal: the
// dialogue's umlauts as plain letters.
std::string Ascii(std::string_view cp850) {
  std::string out(cp850);
  for (char& c : out) {
    if (c == '\x84') c = 'a';
    if (c == '\x81') c = 'u';
    if (c == '\x94') c = 'o';
  }
  return out;
}

// What the program wrote, from what reached the terminal: the terminal's
// output processing, as found, may have turned each LF into CR LF.
std::string AsWritten(std::string log) {
  for (std::size_t at; (at = log.find("\r\r\n")) != std::string::npos;) log.erase(at, 1);
  return log;
}

const std::string kStart = WithCrLf(testing::StartScreenRows()) + testing::Question();
const std::string kEnd = WithCrLf(testing::EndScreenRows());
const std::string kRefusal = std::string(testing::kRefusalRow);

// How the shell starts kelda, with the terminal type under test.
struct TerminalType {
  const char* name;
  const char* setting;  // shell words before kelda's path, in a subshell
};

void PrintTo(const TerminalType& type, std::ostream* out) {
  *out << type.name;
}

const TerminalType kDumb{"Dumb", "TERM=dumb exec"};

// kelda in a tmux pane of 80 by 25, started once every byte that it writes
// to the pane is copied to a log; the shell keeps the modes before and after.
class PlainTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { KELDA_SKIP_IF_MISSING(MissingTerminal()); }

  // `redirection` is added to kelda's command line, e.g. "> answer.txt".
  void Start(const TerminalType& type = kDumb, const std::string& redirection = "") {
    const std::string go = Scratch("go");
    const std::string command = "while [ ! -e " + ShellQuoted(go) +
                                " ]; do sleep 0.02; done; stty -g > " +
                                ShellQuoted(Scratch("before")) + "; (" + type.setting + " " +
                                ShellQuoted(KELDA_BINARY) + " " + redirection + ")";
    TmuxSession::Options options;
    options.directory = directory_.path().string();
    options.afterwards = "stty -g > " + ShellQuoted(Scratch("after"));
    session_.emplace(command, options);
    log_ = session_->PathOf("pane.log");
    session_->CopyOutputTo(log_);
    scratch_.Write("go", "");
  }

  std::string Scratch(std::string_view name) const { return (scratch_.path() / name).string(); }
  std::string Log() const { return ReadFileOrEmpty(log_); }
  std::string Written() const { return AsWritten(Log()); }
  // What the program wrote, compared once the pane's log has caught up:
  // the log is written by tmux, which may still be behind when kelda ends.
  void ExpectWritten(std::string_view cp850) const {
    const std::string shown = Utf8(cp850);
    WaitUntil([&] { return Written() == shown; });
    EXPECT_EQ(Written(), shown);
  }
  // Waits until what the program wrote ends with `tail`, code page 850.
  bool WaitForWritten(std::string_view tail) const {
    const std::string shown = Utf8(tail);
    return WaitUntil([&] { return Written().ends_with(shown); });
  }
  void TypeAndWaitForEcho(std::string_view bytes, std::string_view echo) {
    session_->Send(bytes);
    ASSERT_TRUE(WaitForWritten(echo)) << ::testing::PrintToString(Written());
  }
  std::string Screen() {
    std::string screen;
    for (const std::string& row : session_->Rows()) screen += row + "|\n";
    return screen;
  }
  // The whole start screen has arrived, the question last.
  void ExpectStartScreen() {
    ASSERT_TRUE(WaitForWritten(kStart)) << ::testing::PrintToString(Written());
    EXPECT_EQ(Written(), Utf8(kStart));
    const std::vector<std::string> rows = session_->Rows();
    for (std::size_t row = 0; row < StartScreenRows().size(); ++row) {
      EXPECT_EQ(rows[row], StartScreenRows()[row]) << "row " << row + 1;
    }
  }
  void ExpectNoEscapeAndTheModesBack() {
    EXPECT_EQ(Log().find('\x1b'), std::string::npos) << ::testing::PrintToString(Log());
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(Scratch("after")).empty(); }));
    const std::string before = ReadFileOrEmpty(Scratch("before"));
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFileOrEmpty(Scratch("after")), before);
  }

  TempDirectory scratch_;
  TempDirectory directory_;
  std::optional<TmuxSession> session_;
  std::string log_;
};

class PlainTypeTest : public PlainTerminalTest,
                      public ::testing::WithParamInterface<TerminalType> {};

TEST_P(PlainTypeTest, DialogueArrivesLineByLineWithoutAnyEscape) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start(GetParam());
  ExpectStartScreen();
  TypeAndWaitForEcho("j", kStart + "j");
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  ExpectWritten(kStart + "j\r\n" + "\r\n" + kEnd);
  EXPECT_TRUE(session_->WaitForText(EndRow())) << Screen();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  ExpectNoEscapeAndTheModesBack();
}

INSTANTIATE_TEST_SUITE_P(Types, PlainTypeTest,
                         ::testing::Values(kDumb, TerminalType{"Empty", "TERM= exec"},
                                           TerminalType{"Unset", "unset TERM; exec"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlainTerminalTest, RefusalEndsAfterOneEnter) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  ExpectStartScreen();
  TypeAndWaitForEcho("n\r", kStart + "n\r\n\r\n" + kRefusal + "\r\n\r\n" + testing::EnterQuestion());
  EXPECT_TRUE(session_->WaitForText(Utf8(kRefusal))) << Screen();
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  ExpectWritten(kStart + "n\r\n\r\n" + kRefusal + "\r\n\r\n" + testing::EnterQuestion() + "\r\n" + kEnd);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
  ExpectNoEscapeAndTheModesBack();
}

TEST_F(PlainTerminalTest, BackspaceErasesTheTypedCharacters) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  ExpectStartScreen();
  TypeAndWaitForEcho("n", kStart + "n");
  TypeAndWaitForEcho("x", "nx");
  TypeAndWaitForEcho("\x7f", "nx\b \b");
  TypeAndWaitForEcho("\x7f", "nx\b \b\b \b");
  TypeAndWaitForEcho("j", "\b \bj");
  EXPECT_TRUE(session_->WaitForRow(18, std::string(kQuestionRow) + " j")) << Screen();
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  ExpectNoEscapeAndTheModesBack();
}

TEST_F(PlainTerminalTest, CtrlCBreaksBehindTheTypedTextAndWaitsForAKey) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  ExpectStartScreen();
  TypeAndWaitForEcho("ja", kStart + "ja");
  session_->Send("\x03");
  const std::string key_wait = "\r\n" + std::string(runtime::texts::kKeyWait);
  ASSERT_TRUE(WaitForWritten("ja" + kBreakShown + key_wait)) << ::testing::PrintToString(Written());
  EXPECT_TRUE(session_->WaitForRow(18, std::string(kQuestionRow) + " ja" + kBreakShown))
      << Screen();
  std::this_thread::sleep_for(kPastKeyWaitPause);
  EXPECT_FALSE(session_->WaitForExit(std::chrono::milliseconds(0))) << "it did not wait";
  session_->Send("x");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  ExpectWritten(kStart + "ja" + kBreakShown + key_wait + "\r\n");
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
  ExpectNoEscapeAndTheModesBack();
}

// Standard output redirected: the dialogue goes there as always, and the
// terminal shows the typing alone, ended by a line end.
TEST_F(PlainTerminalTest, RedirectedOutputLeavesTheTerminalTheEcho) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start(kDumb, "> answer.txt");
  const std::string answer = (directory_.path() / "answer.txt").string();
  ASSERT_TRUE(WaitUntil([&] { return ReadFileOrEmpty(answer).ends_with(kStart); }))
      << ReadFileOrEmpty(answer);
  TypeAndWaitForEcho("jx", "jx");
  TypeAndWaitForEcho("\x7f", "jx\b \b");
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  EXPECT_EQ(Written(), "jx\b \b\r\n");
  EXPECT_EQ(ReadFileOrEmpty(answer), kStart + "j\r\n" + "\r\n" + kEnd);
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  ExpectNoEscapeAndTheModesBack();
}

// Standard input redirected: the terminal shows the dialogue and each line
// as it is read.
TEST_F(PlainTerminalTest, RedirectedInputShowsTheLinesAsRead) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  directory_.Write("answers", "n\r\r");
  Start(kDumb, "< answers");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  ExpectWritten(kStart + "n\r\n\r\n" + kRefusal + "\r\n\r\n" + testing::EnterQuestion() + "\r\n" + kEnd);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
  ExpectNoEscapeAndTheModesBack();
}

// A terminal type of its own, answering like an xterm: the full screen, whose
// end screen stands on a cleared screen.
TEST_F(PlainTerminalTest, Vt100KeepsTheFullScreen) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start(TerminalType{"Vt100", "TERM=vt100 exec"});
  ASSERT_TRUE(session_->WaitForRow(18, kQuestionRow)) << Screen();
  session_->Send("j\r");
  EXPECT_EQ(session_->WaitForExit(), 0) << Screen();
  EXPECT_TRUE(session_->WaitForRow(7, EndRow())) << Screen();
  const std::vector<std::string> rows = session_->Rows();
  for (std::size_t row = 0; row < 6; ++row) EXPECT_EQ(rows[row], "") << "row " << row + 1;
  EXPECT_NE(Log().find("\x1b["), std::string::npos);
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(Scratch("after")).empty(); }));
  EXPECT_EQ(ReadFileOrEmpty(Scratch("after")), ReadFileOrEmpty(Scratch("before")));
}

// kelda with a pseudo-terminal of its own as its controlling terminal and
// its standard streams, whose other side never answers anything.
class SilentTerminal {
 public:
  explicit SilentTerminal(const std::filesystem::path& directory) {
    emulator_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (emulator_ < 0 || grantpt(emulator_) != 0 || unlockpt(emulator_) != 0) return;
    const std::string name = ptsname(emulator_);
    // Kept open here, so that its modes can be read after kelda has ended.
    terminal_ = open(name.c_str(), O_RDWR | O_NOCTTY);
    if (terminal_ < 0) return;
    const winsize size{25, 80, 0, 0};
    ioctl(emulator_, TIOCSWINSZ, &size);
    tcgetattr(terminal_, &found_);
    // Everything the child needs is made before the fork.
    const std::string binary = KELDA_BINARY;
    const std::string directory_name = directory.string();
    std::array<char*, 2> argv{const_cast<char*>(binary.c_str()), nullptr};
    std::array<const char*, 3> envp{"TERM=xterm-256color", "LC_ALL=C", nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int own = open(name.c_str(), O_RDWR);  // the first terminal opened: the controlling one
      if (own < 0) _exit(126);
#ifdef TIOCSCTTY
      ioctl(own, TIOCSCTTY, 0);
#endif
      dup2(own, STDIN_FILENO);
      dup2(own, STDOUT_FILENO);
      dup2(own, STDERR_FILENO);
      if (own > STDERR_FILENO) close(own);
      if (chdir(directory_name.c_str()) != 0) _exit(126);
      execve(binary.c_str(), argv.data(), const_cast<char* const*>(envp.data()));
      _exit(127);
    }
  }
  ~SilentTerminal() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
    if (emulator_ >= 0) close(emulator_);
  }
  SilentTerminal(const SilentTerminal&) = delete;
  SilentTerminal& operator=(const SilentTerminal&) = delete;

  bool started() const {
    return pid_ > 0;
  }
  const std::string& received() const {
    return received_;
  }
  const termios& found() const {
    return found_;
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(terminal_, &modes);
    return modes;
  }

  // Reads what kelda writes until what it wrote ends with `tail`; false
  // after `limit`.
  bool ReadUntil(std::string_view tail, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!AsWritten(received_).ends_with(tail)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      std::array<runtime::DescriptorWait, 1> wait{{{.fd = emulator_}}};
      if (runtime::WaitForDescriptors(wait, static_cast<int>(left.count()),
                                      runtime::kTerminalWaitMethod) != 0) {
        return false;
      }
      if (!wait[0].ready) continue;
      std::array<char, 1024> buffer;
      const ssize_t got = read(emulator_, buffer.data(), buffer.size());
      if (got <= 0) return false;
      received_.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return true;
  }
  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(emulator_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::optional<int> WaitForExit() {
    for (int round = 0; round < 500 && !status_; ++round) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return status_;
  }

 private:
  int emulator_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  termios found_{};
  std::string received_;
  std::optional<int> status_;
};

// The question is the only escape sequence the terminal gets; then the
// dialogue goes on line by line as on a plain terminal, in the character set
// of the locale (ASCII in the C locale).
TEST(SilentTerminalTest, TerminalThatDoesNotAnswerGetsTheDialogueLineByLine) {
  const TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  SilentTerminal terminal(directory.path());
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.ReadUntil(Ascii(kStart))) << ::testing::PrintToString(terminal.received());
  EXPECT_EQ(AsWritten(terminal.received()), "\x1b[6n" + Ascii(kStart));
  terminal.Type("n");
  ASSERT_TRUE(terminal.ReadUntil("n"));
  terminal.Type("\x7f");
  ASSERT_TRUE(terminal.ReadUntil("n\b \b"));
  terminal.Type("j\r");
  ASSERT_TRUE(terminal.ReadUntil(Ascii(kEnd))) << ::testing::PrintToString(terminal.received());
  EXPECT_EQ(terminal.WaitForExit(), 0);
  const std::string written = AsWritten(terminal.received());
  EXPECT_EQ(written, "\x1b[6n" + Ascii(kStart + "n\b \bj\r\n\r\n" + kEnd))
      << ::testing::PrintToString(written);
  EXPECT_EQ(written.find('\x1b', 1), std::string::npos);
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kRenumberedSample);
  const termios back = terminal.Modes();
  EXPECT_EQ(back.c_lflag, terminal.found().c_lflag);
  EXPECT_EQ(back.c_iflag, terminal.found().c_iflag);
  EXPECT_EQ(back.c_oflag, terminal.found().c_oflag);
}

}  // namespace
}  // namespace kelda::e2e
