// The console in a real terminal: the demo program runs in tmux, gets exact
// key bytes, and is judged by the rows, the cursor, the files and the exit
// status that a person would see.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/run_time_texts.h"
#include "tests/e2e/machine_requirements.h"
#include "tests/e2e/tmux_session.h"

namespace kelda::e2e {
namespace {

const std::string kDemo = KELDA_CONSOLE_DEMO;
const std::string kLabelRow =
    "1       2       3       4       5       6       7       8       9       10";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool FileComesToHold(const std::string& path, const std::string& text) {
  for (int poll = 0; poll < 250; ++poll) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class ConsoleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { KELDA_SKIP_IF_MISSING(MissingTerminal()); }
  // Starts the demo and waits for its first question.
  void Start(const std::string& arguments = "", TmuxSession::Options options = {}) {
    session_.emplace(kDemo + " " + arguments, options);
    ASSERT_TRUE(session_->WaitForText("Eingabe?")) << Screen();
  }
  // Types `bytes` and waits until `shown` stands on the screen.
  void TypeAndWait(const std::string& bytes, const std::string& shown) {
    session_->Send(bytes);
    ASSERT_TRUE(session_->WaitForText(shown)) << Screen();
  }
  std::string Row(int row) { return session_->Rows().at(static_cast<std::size_t>(row - 1)); }
  std::string Screen() {
    std::string screen;
    for (const std::string& row : session_->Rows()) screen += row + "|\n";
    return screen;
  }

  std::optional<TmuxSession> session_;
};

TEST_F(ConsoleE2eTest, ClearedScreenShowsTheRowsAndWaitsBehindThePrompt) {
  Start();
  const std::vector<std::string> rows = session_->Rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "   Zeile zwei");
  EXPECT_EQ(rows[2], "Dritte Zeile");
  EXPECT_EQ(rows[3], "Eingabe?");
  EXPECT_EQ(rows[24], "");
  const TerminalCursor cursor = session_->Cursor();
  EXPECT_EQ(cursor.column, 9);
  EXPECT_EQ(cursor.row, 3);
  EXPECT_TRUE(cursor.visible);
}

TEST_F(ConsoleE2eTest, TypingAndEditingThenEnterHidesTheCursorAndEndsTheRow) {
  Start();
  // abc, Left twice, overwrite X, Ins, insert YZ, End, then Enter.
  TypeAndWait("abc\x1b[D\x1b[DX\x1b[2~YZ\x1b[F", "aXYZc");
  TypeAndWait("\r", "Gelesen: aXYZc");
  EXPECT_EQ(Row(4), "Eingabe? aXYZc");
  EXPECT_EQ(Row(6), "61 58 59 5A 63");
  EXPECT_EQ(Row(7), "Eingabe?");
}

TEST_F(ConsoleE2eTest, EscErasesTheTypedLine) {
  Start();
  TypeAndWait("abcdef", "abcdef");
  session_->Send("\x1b");
  ASSERT_TRUE(session_->WaitForRow(4, "Eingabe?")) << Screen();
  EXPECT_EQ(session_->Cursor().column, 9);
  TypeAndWait("x\r", "Gelesen: x");
  EXPECT_EQ(Row(4), "Eingabe? x");
}

TEST_F(ConsoleE2eTest, UmlautsTypedAsUtf8ArriveAsCodePage850) {
  Start();
  TypeAndWait("\xc3\xa4\xc3\xbf", "Eingabe? \xc3\xa4\xc3\xbf");
  TypeAndWait("\r", "84 98");
  EXPECT_EQ(Row(5), "Gelesen: \xc3\xa4\xc3\xbf");
}

TEST_F(ConsoleE2eTest, FortyColumnsWrapTheAnswerAndEnterOnTheFirstRowGoesOnBelowIt) {
  TmuxSession::Options narrow;
  narrow.columns = 40;
  Start("", narrow);
  const std::string answer(40, 'w');
  TypeAndWait(answer, std::string(9, 'w'));
  EXPECT_EQ(Row(4), "Eingabe? " + std::string(31, 'w'));
  EXPECT_EQ(Row(5), std::string(9, 'w'));
  EXPECT_EQ(session_->Cursor().row, 4);
  TypeAndWait("\x1b[H", "");  // Home: the cursor goes back to the first row
  ASSERT_EQ(session_->Cursor().row, 3);
  TypeAndWait("\r", "Gelesen:");
  // The output goes on in the row below the first one; the answer does not
  // fit behind "Gelesen: " and takes a row of its own.
  EXPECT_EQ(Row(5), "Gelesen:");
  EXPECT_EQ(Row(6), answer);
}

TEST_F(ConsoleE2eTest, ScrollingAtTheBottomLeavesTheKeyRowAlone) {
  Start("30");
  TypeAndWait("\x14", kLabelRow);  // Ctrl+T: labels on
  TypeAndWait("a\r", "Gelesen: a");
  EXPECT_EQ(Row(20), "Reihe 30");
  EXPECT_EQ(Row(21), "Eingabe? a");
  EXPECT_EQ(Row(22), "Gelesen: a");
  EXPECT_EQ(Row(23), "61");
  EXPECT_EQ(Row(24), "Eingabe?");
  EXPECT_EQ(Row(25), kLabelRow);
  session_->Send("\x14");  // and off again
  EXPECT_TRUE(session_->WaitForRow(25, "")) << Screen();
}

TEST_F(ConsoleE2eTest, CtrlCEndsWithTheNoteBehindTheTypedText) {
  Start();
  TypeAndWait("ja", "Eingabe? ja");
  const std::string break_text{runtime::texts::kBreak};
  TypeAndWait("\x03", break_text);
  EXPECT_EQ(Row(4), "Eingabe? ja" + break_text);
  EXPECT_EQ(session_->WaitForExit(), 0);
}

TEST_F(ConsoleE2eTest, TerminalIsGivenBackAsItWasFound) {
  TmuxSession::Options options;
  // The last number without a line end: in a scroll region above the last
  // row it could never reach that row.
  options.afterwards = "stty -g > after; seq 1 39; printf 40";
  session_.emplace("stty -g > before; " + kDemo, options);
  ASSERT_TRUE(session_->WaitForText("Eingabe?")) << Screen();
  TypeAndWait("\x14", kLabelRow);
  session_->Send("\r");
  ASSERT_EQ(session_->WaitForExit(), 0);
  ASSERT_TRUE(session_->WaitForText("40")) << Screen();
  // Without a scroll region the whole screen scrolls, the last row too.
  EXPECT_EQ(Row(25), "40") << Screen();
  EXPECT_EQ(Row(24), "39");
  EXPECT_TRUE(session_->Cursor().visible);
  EXPECT_EQ(ReadFile(session_->PathOf("after")), ReadFile(session_->PathOf("before")));
  EXPECT_FALSE(ReadFile(session_->PathOf("before")).empty());
}

TEST_F(ConsoleE2eTest, RedirectedOutputGetsTheBytesAndTheScreenOnlyTheTyping) {
  session_.emplace(kDemo + " > out", TmuxSession::Options{});
  // Keys typed before the program has taken the terminal over would meet
  // the terminal's own line editing; the prompt in the file tells it has.
  ASSERT_TRUE(FileComesToHold(session_->PathOf("out"), "Eingabe? "));
  session_->Send("ja");
  ASSERT_TRUE(session_->WaitForText("ja")) << Screen();
  session_->Send("\r\r");
  ASSERT_EQ(session_->WaitForExit(), 0);
  EXPECT_EQ(Row(1), "ja");
  EXPECT_EQ(ReadFile(session_->PathOf("out")),
            "\r\n   Zeile zwei\r\nDritte Zeile\r\nEingabe? ja\r\nGelesen: ja\r\n6A 61 \r\n"
            "Eingabe? \r\nEnde\r\n");
}

TEST_F(ConsoleE2eTest, RedirectedInputEndingBeforeTheLineRaises62) {
  session_.emplace("printf 'J\\r\\nab' | " + kDemo, TmuxSession::Options{});
  ASSERT_EQ(session_->WaitForExit(), 255);
  EXPECT_EQ(Row(4), "Eingabe? J");
  EXPECT_EQ(Row(5), "Gelesen: J");
  EXPECT_EQ(Row(7), "Eingabe? ab");
  EXPECT_EQ(Row(8), "Fehler 62");
}

TEST_F(ConsoleE2eTest, WithoutAnyTerminalTheScreenGoesNowhere) {
  KELDA_SKIP_IF_MISSING(MissingCommand("setsid"));
  // setsid: no controlling terminal, and both streams redirected.
  session_.emplace("printf 'J\\r\\r' | setsid " + kDemo + " > out", TmuxSession::Options{});
  ASSERT_EQ(session_->WaitForExit(), 0);
  EXPECT_EQ(ReadFile(session_->PathOf("out")),
            "\r\n   Zeile zwei\r\nDritte Zeile\r\nEingabe? \r\nGelesen: J\r\n4A \r\n"
            "Eingabe? \r\nEnde\r\n");
  EXPECT_EQ(Row(1), "");
}

TEST_F(ConsoleE2eTest, FailingStandardOutputEndsWithAnErrorNotAHang) {
  KELDA_SKIP_IF_MISSING(MissingFile("/dev/full"));
  session_.emplace(kDemo + " > /dev/full", TmuxSession::Options{});
  EXPECT_EQ(session_->WaitForExit(), 255);
}

}  // namespace
}  // namespace kelda::e2e
