// The Windows build's console under Wine in a real terminal: Wine's console
// runs in the tmux pane and hands the program the pane's keys as the
// console's key events. What a person sees, row for row, the keys a person
// types, and the files and the exit status it leaves. The program runs in
// cmd's console as a person types it there, or alone in a console of its
// own as Explorer starts it (where every end waits for a key).
//
// Runs when KELDA_WINDOWS_EXE names the Windows build (scripts/test-windows
// sets it, with the Wine prefix of the build); skipped otherwise.
//
// Not run here, because Wine's console lacks them in a terminal: a new size
// of the pane (Wine tells the program no new buffer size, so the screen
// keeps its old layout), Ctrl+\ (the terminal's quit signal ends Wine
// itself) and Ctrl+Z (Wine's terminal side swallows it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/dialogue_texts.h"
#include "testing/report_place.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"
#include "tests/e2e/tmux_session.h"

namespace kelda::e2e {
namespace {

constexpr std::string_view kHome = "\x1b[H";  // Wine takes these for Home and End
constexpr std::string_view kEnd = "\x1b[F";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kDelete = "\x1b[3~";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kCtrlT = "\x14";
// Wine starts slowly the first time a prefix is used.
constexpr auto kStartLimit = std::chrono::seconds(30);
const std::string& kEndRow = EndRow();

// How the program is started: by a shell that owns the console (cmd, as a
// person types kelda in it), or alone in a console of its own, as Explorer
// starts it for a double click or for files dropped onto kelda.exe.
enum class Starter { kShell, kAlone };

// kelda.exe as Windows names it: Wine's drive Z: is the root.
std::string WindowsName(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// Wine with the prefix and the quiet log of the test run, running
// `command` (sh's words). Wine leaves the terminal's Ctrl-C to the
// terminal, which sends SIGINT to the whole group in the pane: the shell
// that waits for Wine must outlive it, so it catches the signal (a caught
// signal is the default again in Wine itself).
std::string Wine(const std::string& command) {
  std::string line = "trap : INT; ";
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
    if (const char* value = std::getenv(name)) {
      line += std::string(name) + "=" + ShellQuoted(value) + " ";
    }
  }
  return line + "wine " + command;
}

// cmd running `line` (cmd's syntax) in the console, and ending with it.
std::string InCmd(const std::string& line) {
  return Wine("cmd /c " + ShellQuoted(line));
}

// kelda.exe with `arguments` (in sh's syntax alone, in cmd's under the shell).
std::string WineCommandLine(Starter starter, const std::string& arguments = "") {
  if (starter == Starter::kAlone) return Wine(ShellQuoted(WindowsBuild()) + " " + arguments);
  return InCmd(WindowsName(WindowsBuild()) + " " + arguments);
}

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KELDA_SKIP_IF_MISSING(MissingTerminal());
    KELDA_SKIP_IF_MISSING(MissingWindowsBuild());
  }

  // `redirection` follows the command line, for example "> out.txt".
  void Start(const std::string& redirection = "", std::string_view shown = kQuestionRow) {
    StartAs(WineCommandLine(Starter::kShell) + " " + redirection, shown);
  }
  void StartAs(const std::string& command, std::string_view shown) {
    TmuxSession::Options options;
    options.directory = directory_.path().string();
    session_.emplace(command, options);
    ASSERT_TRUE(session_->WaitForText(shown, kStartLimit)) << Screen();
  }
  // The key wait is shown on `row` and waits; a key ends the program.
  std::optional<int> PressKeyAtTheKeyWaitOn(int row) {
    if (!session_->WaitForRow(row, KeyWaitRow())) return std::nullopt;
    // Keys typed during the pause before the wait are discarded.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    if (session_->WaitForExit(std::chrono::milliseconds(0))) return std::nullopt;
    session_->Send(" ");
    return session_->WaitForExit(std::chrono::seconds(10));
  }
  void Type(std::string_view bytes, std::string_view shown) {
    session_->Send(bytes);
    ASSERT_TRUE(session_->WaitForText(shown)) << Screen();
  }
  std::string Row(int row) { return session_->Rows().at(static_cast<std::size_t>(row - 1)); }
  std::string Screen() {
    std::string screen;
    for (const std::string& row : session_->Rows()) screen += row + "|\n";
    return screen;
  }

  std::string OutputFile() const { return (directory_.path() / "out.txt").string(); }

  TempDirectory directory_;
  std::optional<TmuxSession> session_;
};

TEST_F(WindowsConsoleTest, StartScreenStandsRowForRowAndWaitsBehindTheQuestion) {
  Start();
  const std::vector<std::string> rows = session_->Rows();
  const std::vector<std::string>& expected = StartScreenRows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], row < expected.size() ? expected[row] : "") << "row " << row + 1;
  }
  const TerminalCursor cursor = session_->Cursor();
  EXPECT_EQ(cursor.row, 17);
  EXPECT_EQ(cursor.column, 25);
  EXPECT_TRUE(cursor.visible);
}

// Overwrite and insert mode, the editing keys, the key labels, Esc, and a
// refusal that ends with the end screen.
TEST_F(WindowsConsoleTest, TypingAndEditingAtTheQuestion) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  Type("jb", "(n)? jb");
  session_->Send(kHome);
  Type("x", "(n)? xb");  // overwrite mode
  session_->Send(kEnd);
  Type("y", "(n)? xby");
  session_->Send(kHome);
  session_->Send(kInsert);
  Type("a", "(n)? axby");  // insert mode pushes the rest right
  session_->Send(kDelete);
  Type(kLeft, "(n)? aby");
  Type(kBackspace, "(n)? by");
  EXPECT_EQ(session_->Cursor().column, 25) << "Backspace at the start deletes the first character";
  Type(kCtrlT, kKeyLabelRow);
  EXPECT_EQ(Row(25), kKeyLabelRow);
  session_->Send("\x1b");  // Esc erases the line
  ASSERT_TRUE(session_->WaitForRow(18, std::string(kQuestionRow))) << Screen();
  Type("n\r", RefusalRow());
  EXPECT_EQ(Row(18), std::string(kQuestionRow) + " n");
  EXPECT_EQ(Row(20), RefusalRow());
  Type("\r", kEndRow);
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(Row(7), kEndRow);
  EXPECT_EQ(Row(25), "") << "the key labels are blanked at the end";
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
}

// Started alone: Wine in a terminal sends the pane's Ctrl-C to the whole
// group as SIGINT, which would end a cmd around the program. Alone in its
// console the break end waits for one key, and only one.
TEST_F(WindowsConsoleTest, CtrlCBehindJaEndsWithTheKeyWait) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  StartAs(WineCommandLine(Starter::kAlone), kQuestionRow);
  Type("ja", "(n)? ja");
  Type("\x03", kBreakShown);
  EXPECT_EQ(Row(18), std::string(kQuestionRow) + " ja" + kBreakShown);
  ASSERT_TRUE(session_->WaitForRow(19, KeyWaitRow())) << Screen();
  // Keys typed during the pause before the wait are discarded.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(session_->WaitForExit(std::chrono::milliseconds(0))) << "it waits for a key";
  session_->Send(" ");
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
  EXPECT_TRUE(session_->Cursor().visible);
}

TEST_F(WindowsConsoleTest, JaLeadsToTheEndScreenAndTheRenumberedFile) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  Type("J\r", kEndRow);
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 0);
  const std::vector<std::string> rows = session_->Rows();
  for (std::size_t row = 0; row < 11; ++row) {
    EXPECT_EQ(rows[row], row == 6 ? kEndRow : "") << "row " << row + 1;
  }
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  EXPECT_TRUE(session_->Cursor().visible);
}

TEST_F(WindowsConsoleTest, EmptyInputFileIsReportedBelowTheQuestionWithTheKeyWait) {
  directory_.Write("SCENERY.NEW", "");
  Start();
  Type("j\r", KeyWaitRow());
  EXPECT_EQ(Row(2), "");
  // As the pane shows it: without the line ends, the umlaut in UTF-8.
  const std::string before_place =
      Utf8(testing::ReportBeforePlace(runtime::ErrorMessage(runtime::error::kInputPastEnd)))
          .substr(2);
  EXPECT_TRUE((Row(3) + Row(4)).starts_with(before_place)) << Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  session_->Send("x");
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 255);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
}

// Standard output into a file: the file gets the dialogue as on POSIX, the
// console shows only the typing.
TEST_F(WindowsConsoleTest, RedirectedOutputGetsTheDialogueWhileTheConsoleEchoesTheTyping) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start("> out.txt", "");
  ASSERT_TRUE(
      WaitUntil([&] { return ReadFileOrEmpty(OutputFile()).ends_with("(n)? "); }, kStartLimit));
  Type("ja", "ja");
  EXPECT_EQ(Row(1), "ja");
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(ReadFileOrEmpty(OutputFile()), testing::WithCrLf(testing::StartScreenRows()) +
                                               testing::Question() + "ja\r\n\r\n" +
                                               testing::WithCrLf(testing::EndScreenRows()));
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
}

// Alone in its console (a double click in Explorer), FERTIG! stays readable
// until a key; in cmd's console the program ends at once (above).
TEST_F(WindowsConsoleTest, AloneInItsConsoleFertigWaitsForAKey) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  StartAs(WineCommandLine(Starter::kAlone), kQuestionRow);
  Type("J\r", kEndRow);
  EXPECT_EQ(Row(7), kEndRow);
  EXPECT_EQ(PressKeyAtTheKeyWaitOn(12), 0) << Screen();
  EXPECT_EQ(Row(7), kEndRow);
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  EXPECT_TRUE(session_->Cursor().visible);
}

// A file dropped onto kelda.exe: Explorer starts it alone, with the file's
// full name, and the refusal stays readable until a key.
TEST_F(WindowsConsoleTest, AFileDroppedOntoItIsRefusedAndWaitsForAKey) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  const std::string dropped = WindowsName(directory_.path().string() + "/SCENERY.NEW");
  StartAs(WineCommandLine(Starter::kAlone, ShellQuoted(dropped)), "kelda: ");
  EXPECT_EQ(Row(1) + Row(2), "kelda: unknown argument '" + dropped + "' (see kelda --help)")
      << Screen();
  EXPECT_EQ(PressKeyAtTheKeyWaitOn(4), 2) << Screen();
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
}

// With the console's output code page set to UTF-8 (chcp 65001, as a
// PowerShell profile or the system-wide UTF-8 setting has it), the German
// report still shows its umlaut: the console is given UTF-16.
TEST_F(WindowsConsoleTest, TheReportShowsItsUmlautOnAUtf8Console) {
  directory_.Write("EMPTY.NEW", "");
  StartAs(
      InCmd("chcp 65001 >nul & " + WindowsName(WindowsBuild()) + " --print EMPTY.NEW > out.txt"),
      "Eingabe");
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(10)), 255);
  const std::string before_place =
      Utf8(testing::ReportBeforePlace(runtime::ErrorMessage(runtime::error::kInputPastEnd)))
          .substr(2);
  EXPECT_TRUE(
      before_place.starts_with("Eingabe \xc3\xbc"
                               "ber das Ende der Datei hinaus"));
  EXPECT_TRUE((Row(2) + Row(3)).starts_with(before_place)) << Screen();
  EXPECT_EQ(ReadFileOrEmpty(OutputFile()), "") << "the report is not in the output";
}

}  // namespace
}  // namespace kelda::e2e
