// The real program in a real terminal: the dialogue as a person sees it,
// row for row, with the keys a person types, and the files and the exit
// status it leaves.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/dialogue_texts.h"
#include "testing/report_place.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/machine_requirements.h"

namespace kelda::e2e {
namespace {

constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCtrlT = "\x14";
const std::string& kEndRow = EndRow();
const std::string kEndWord = "FERTIG!";
// The refusal's last word, which stands on one row at any width.
const std::string kRefusalEnd = RefusalRow().substr(RefusalRow().rfind(' ') + 1);

using testing::WithCrLf;

class KeldaTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { KELDA_SKIP_IF_MISSING(MissingTerminal()); }
  void Start(KeldaPane::Options options = {}) {
    pane_.emplace(directory_, options);
    ASSERT_TRUE(pane_->started()) << pane_->Screen();
  }
  void Type(std::string_view bytes, std::string_view shown) {
    ASSERT_TRUE(pane_->TypeAndWait(bytes, shown)) << pane_->Screen();
  }
  std::string Row(int row) { return pane_->Row(row); }
  // The end screen is shown and the program has ended normally.
  void ExpectEndScreen() {
    ASSERT_TRUE(pane_->session().WaitForText(kEndWord)) << pane_->Screen();
    EXPECT_EQ(pane_->WaitForExit(), 0);
    const std::vector<std::string> rows = pane_->session().Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      EXPECT_EQ(rows[row], row == 6 ? kEndRow : "") << "row " << row + 1;
    }
  }

  TempDirectory directory_;
  std::optional<KeldaPane> pane_;
};

TEST_F(KeldaTerminalTest, StartScreenStandsRowForRowAndWaitsBehindTheQuestion) {
  Start();
  const std::vector<std::string> rows = pane_->session().Rows();
  const std::vector<std::string>& expected = StartScreenRows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], row < expected.size() ? expected[row] : "") << "row " << row + 1;
  }
  const TerminalCursor cursor = pane_->session().Cursor();
  EXPECT_EQ(cursor.row, 17);
  EXPECT_EQ(cursor.column, 25);
  EXPECT_TRUE(cursor.visible);
}

// At 40 columns a text that does not fit behind the cursor starts a row of
// its own, longer ones run on at the margin, and the start screen scrolls.
TEST_F(KeldaTerminalTest, FortyColumnsBreakTheRowsAndScroll) {
  Start({.columns = 40});
  const std::vector<std::string> expected = {
      "Programm zum umnumerieren von SCENERY.CF",
      "G Eintr\xc3\xa4gen",
      "                       von Velmarsch",
      "                            Oktober 2000",
      "",
      "",
      "",
      "Dieses Programm nummeriert die Zeilen \"",
      "[Area=.xxx]\"",
      "\"und Layer=xxx\" in der Datei \"",
      "SCENERY.NEW\" der Reihenfolge nach um",
      "wobei eine neue Datei \"SCENERY.CFG\"",
      " erzeugt wird",
      "",
      "Benenne die alte  SCENERY.CFG-Datei in (",
      "z.B.) \"SCENERY.OLD\" um",
      "Erstelle eine Datei \"SCENERY.NEW\"",
      " in der sich alle gew\xc3\xbcnschten",
      "Eintr\xc3\xa4ge in der richtigen Reihenfolge be",
      "finden",
      "Wechsle in das Verzeichnis in dem sich d",
      "ie beiden Dateien befinden!",
      "",
      std::string(kQuestionRow),
      "",
  };
  EXPECT_EQ(pane_->session().Rows(), expected) << pane_->Screen();
  const TerminalCursor cursor = pane_->session().Cursor();
  EXPECT_EQ(cursor.row, 23);
  EXPECT_EQ(cursor.column, 25);
}

// Twelve rows: the text window is rows 1 to 11 and scrolls; row 12 keeps
// whatever the key row shows.
TEST_F(KeldaTerminalTest, ShortScreenScrollsTheTextWindowOnlyAndKeepsTheKeyRow) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start({.rows = 12});
  const std::vector<std::string>& start = StartScreenRows();
  std::vector<std::string> expected(start.end() - 11, start.end());
  expected.push_back("");
  EXPECT_EQ(pane_->session().Rows(), expected) << pane_->Screen();

  Type(kCtrlT, kKeyLabelRow);
  Type("n\r", kRefusalEnd);
  EXPECT_EQ(Row(7), std::string(kQuestionRow) + " n");
  EXPECT_EQ(Row(8), "");
  EXPECT_EQ(Row(9), RefusalRow());
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(11), "?");
  EXPECT_EQ(Row(12), kKeyLabelRow);
  Type("\r", kEndWord);
  EXPECT_EQ(pane_->WaitForExit(), 0);
  EXPECT_EQ(Row(7), kEndRow);
  EXPECT_EQ(Row(12), "") << "the labels go when the program ends";
  EXPECT_EQ(directory_.Read("SCENERY.NEW"), kSampleScenery);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
}

TEST_F(KeldaTerminalTest, EditedAnswerIsAcceptedAndThePassRuns) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  const std::string question = std::string(kQuestionRow) + " ";
  Type("nein", question + "nein");
  Type(kEsc, "");
  ASSERT_TRUE(pane_->session().WaitForRow(18, kQuestionRow)) << pane_->Screen();
  EXPECT_EQ(pane_->session().Cursor().column, 25);
  // "na", back to its start, insert "j", over "n", and Backspace takes "n" away.
  Type("na", question + "na");
  Type(std::string(kLeft) + std::string(kLeft) + std::string(kInsert) + "j", question + "jna");
  Type(std::string(kRight) + std::string(kBackspace), question + "ja");
  ASSERT_TRUE(pane_->session().WaitForRow(18, question + "ja")) << pane_->Screen();
  EXPECT_EQ(pane_->session().Cursor().column, 26);
  pane_->session().Send("\r");
  ExpectEndScreen();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
}

// Enter on the first of two rows: the output goes on in the row below it,
// so the refusal's empty line ends the answer's second row, which stays.
TEST_F(KeldaTerminalTest, AnswerOverTwoRowsAtFortyColumnsGoesOnBelowItsFirstRow) {
  Start({.columns = 40});
  const std::string first_row = std::string(kQuestionRow) + " n" + std::string(14, 'x');
  const std::string second_row(10, 'x');
  Type("n" + std::string(24, 'x'), second_row);
  EXPECT_EQ(Row(23), first_row) << "the window scrolled up one row for the answer";
  EXPECT_EQ(Row(24), second_row);
  // The banner's own text, over two rows of 40 columns.
  const std::string banner = "Programm zum umnumerieren von SCENERY.CFG Eintr\x84gen ";
  EXPECT_EQ(Row(1), PaneText(banner.substr(40)));
  pane_->session().Send(kHome);
  ASSERT_TRUE(WaitUntil([&] { return pane_->session().Cursor().row == 22; })) << pane_->Screen();
  Type("\r", kRefusalEnd);
  const std::vector<std::string> rows = pane_->session().Rows();
  EXPECT_EQ(rows[18], first_row) << pane_->Screen();
  EXPECT_EQ(rows[19], second_row);
  const std::string refusal = std::string(testing::kRefusalRow);
  EXPECT_EQ(rows[20], PaneText(refusal.substr(0, 40)));
  EXPECT_EQ(rows[21], PaneText(refusal.substr(40)));
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[23], "?");
  Type("\r", kEndWord);
  EXPECT_EQ(pane_->WaitForExit(), 0);
}

// The letters a to z over and over, so that every cell tells which
// character of the answer it shows.
std::string Letters(std::size_t count) {
  std::string letters;
  for (std::size_t index = 0; index < count; ++index) {
    letters += static_cast<char>('a' + index % 26);
  }
  return letters;
}

// A window of three rows at 40 columns: 200 characters behind the question
// (which begins 25 columns in) need six rows, so the question and the start
// of the answer scroll away. The window shows the rest, the cursor stands
// where the editing is, on the top row while that lies above the window.
TEST_F(KeldaTerminalTest, AnswerLongerThanTheWindowShowsItsEndAndStaysEditable) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start({.columns = 40, .rows = 4});
  const std::string answer = Letters(200);
  pane_->session().Send(answer);
  ASSERT_TRUE(pane_->session().WaitForRow(3, answer.substr(175))) << pane_->Screen();
  EXPECT_EQ(Row(1), answer.substr(95, 40));
  EXPECT_EQ(Row(2), answer.substr(135, 40));
  EXPECT_EQ(pane_->session().Cursor().row, 2);
  EXPECT_EQ(pane_->session().Cursor().column, 25);

  pane_->session().Send(kHome);
  ASSERT_TRUE(WaitUntil([&] { return pane_->session().Cursor().row == 0; })) << pane_->Screen();
  EXPECT_EQ(pane_->session().Cursor().column, 25);
  EXPECT_EQ(Row(1), answer.substr(95, 40)) << "nothing scrolls back";

  pane_->session().Send(kEsc);
  ASSERT_TRUE(pane_->session().WaitForRow(3, "")) << pane_->Screen();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "");
  Type("ja", std::string(25, ' ') + "ja");
  EXPECT_EQ(pane_->session().Cursor().column, 27);
  pane_->session().Send("\r");  // the end screen scrolls past a window this small
  EXPECT_EQ(pane_->WaitForExit(), 0) << pane_->Screen();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
}

// The answer begins in column 26 of row 18; after each new width it is
// wrapped again from there at once, with nothing of the old rows left.
TEST_F(KeldaTerminalTest, ResizeWrapsTheAnswerAgainForTheNewWidth) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  const std::string answer = "j" + Letters(69);
  const std::string question = std::string(kQuestionRow) + " ";
  Type(answer, answer.substr(55));
  EXPECT_EQ(Row(18), question + answer.substr(0, 55));

  pane_->session().Resize(50, 25);
  ASSERT_TRUE(pane_->session().WaitForRow(19, answer.substr(25))) << pane_->Screen();
  EXPECT_EQ(Row(18), question + answer.substr(0, 25));
  EXPECT_EQ(pane_->session().Cursor().row, 18);
  EXPECT_EQ(pane_->session().Cursor().column, 45);

  pane_->session().Resize(80, 25);
  ASSERT_TRUE(pane_->session().WaitForRow(19, answer.substr(55))) << pane_->Screen();
  EXPECT_EQ(Row(18), question + answer.substr(0, 55));
  EXPECT_EQ(pane_->session().Cursor().column, 15);
  pane_->session().Send("\r");
  ASSERT_TRUE(pane_->session().WaitForText(kEndWord)) << pane_->Screen();
  EXPECT_EQ(pane_->WaitForExit(), 0);
}

// A window too small for the screen (the smallest has two rows) and back:
// what is typed afterwards stands behind the answer, drawn whole from where
// it now begins. A window of one row shows the typed row; a start that
// scrolled off the top of a one-row text window begins again on the top row.
struct TinyWindow {
  const char* name;
  int columns;
  int rows;
  int small_row;           // where "j" stands in the small window (from 1)
  std::string small_text;  // that row
  int back_row;            // where the answer stands at 80 by 25
  std::string back_text;
};

void PrintTo(const TinyWindow& c, std::ostream* out) {
  *out << c.name;
}

class TinyWindowTest : public KeldaTerminalTest,
                       public ::testing::WithParamInterface<TinyWindow> {};

TEST_P(TinyWindowTest, TypingAfterwardsIsShownWholeWithTheCursorBehindIt) {
  const TinyWindow& c = GetParam();
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  Type("j", kQuestionRow + " j");
  pane_->session().Resize(c.columns, c.rows);
  ASSERT_TRUE(pane_->session().WaitForRow(c.small_row, c.small_text)) << pane_->Screen();

  pane_->session().Resize(80, 25);
  Type("abc", "jabc");
  EXPECT_EQ(Row(c.back_row), c.back_text) << pane_->Screen();
  const TerminalCursor cursor = pane_->session().Cursor();
  EXPECT_EQ(cursor.row, c.back_row - 1);
  EXPECT_EQ(cursor.column, static_cast<int>(c.back_text.size()));
  EXPECT_TRUE(cursor.visible);
  pane_->session().Send("\r");
  ExpectEndScreen();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TinyWindowTest,
    ::testing::Values(
        // The question fills more than the row: the answer's start scrolled
        // off the one-row text window with it.
        TinyWindow{"TwentyByTwo", 20, 2, 1, "j", 1, std::string(20, ' ') + "jabc"},
        TinyWindow{"TwentyFiveByTwo", 25, 2, 1, "j", 1, std::string(25, ' ') + "jabc"},
        TinyWindow{"OneRow", 80, 1, 1, kQuestionRow + " j", 1, kQuestionRow + " jabc"},
        // One column keeps the question's first character; the answer begins
        // past its margin, on the row below, and back at 80 columns behind it.
        TinyWindow{"OneColumn", 1, 25, 19, "j", 18, kQuestionRow.substr(0, 1) + "jabc"}),
    [](const auto& test) { return std::string(test.param.name); });

struct TypedUmlaut {
  const char* name;
  const char* typed;  // UTF-8
  bool goes_on;
};

void PrintTo(const TypedUmlaut& c, std::ostream* out) {
  *out << c.name;
}

class TypedUmlautTest : public KeldaTerminalTest,
                        public ::testing::WithParamInterface<TypedUmlaut> {};

// Only the first character counts: ÿ upper-cases to Y, ä to Ä.
TEST_P(TypedUmlautTest, IsShownAsTypedAndAnswersByItsUpperCase) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  const TypedUmlaut& c = GetParam();
  Type(c.typed, std::string(kQuestionRow) + " " + c.typed);
  pane_->session().Send("\r");
  if (c.goes_on) {
    ExpectEndScreen();
    EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  } else {
    ASSERT_TRUE(pane_->session().WaitForText(kRefusalEnd)) << pane_->Screen();
    Type("\r", kEndWord);
    EXPECT_EQ(pane_->WaitForExit(), 0);
    EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, TypedUmlautTest,
                         ::testing::Values(TypedUmlaut{"YDiaeresis", "\xc3\xbf\xc3\xa4", true},
                                           TypedUmlaut{"ADiaeresis", "\xc3\xa4\xc3\xbf", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(KeldaTerminalTest, CtrlTSwitchesTheKeyLabelsOnAndOff) {
  Start();
  Type(kCtrlT, kKeyLabelRow);
  const std::string labels = Row(25);
  ASSERT_EQ(labels, kKeyLabelRow);
  for (int field = 0; field < 10; ++field) {
    const auto column = static_cast<std::size_t>(field * 8);
    EXPECT_EQ(labels.substr(column, labels.find(' ', column) - column), std::to_string(field + 1));
  }
  EXPECT_EQ(pane_->session().Cursor().column, 25) << "the typing goes on where it was";
  pane_->session().Send(kCtrlT);
  EXPECT_TRUE(pane_->session().WaitForRow(25, "")) << pane_->Screen();
}

TEST_F(KeldaTerminalTest, CtrlCEndsBehindTheTypedTextAfterOneKey) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  Type("ja", std::string(kQuestionRow) + " ja");
  Type("\x03", kBreakShown);
  EXPECT_EQ(Row(18), std::string(kQuestionRow) + " ja" + kBreakShown);
  ASSERT_TRUE(pane_->PressKeyAtKeyWait()) << pane_->Screen();
  EXPECT_EQ(Row(19), KeyWaitRow());
  EXPECT_EQ(pane_->WaitForExit(), 0);
  EXPECT_EQ(directory_.Read("SCENERY.NEW"), kSampleScenery);
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG"));
}

// The report line is longer than a row and runs on at the margin.
TEST_F(KeldaTerminalTest, EmptyInputFileEndsWithTheReportAfterOneKey) {
  directory_.Write("SCENERY.NEW", "");
  Start();
  pane_->session().Send("ja\r");
  ASSERT_TRUE(pane_->PressKeyAtKeyWait()) << pane_->Screen();
  EXPECT_EQ(pane_->WaitForExit(), 255);
  const std::vector<std::string> rows = pane_->session().Rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "");
  const std::string report = rows[2] + rows[3];
  // As the pane shows it: without the line ends, the umlaut in UTF-8.
  const std::string before_place =
      Utf8(testing::ReportBeforePlace(runtime::ErrorMessage(runtime::error::kInputPastEnd)))
          .substr(2);
  EXPECT_EQ(report.substr(0, before_place.size()), before_place) << pane_->Screen();
  EXPECT_TRUE(testing::IsPlace(report.substr(before_place.size()))) << report;
  EXPECT_EQ(rows[4], "");
  EXPECT_EQ(rows[5], KeyWaitRow());
  EXPECT_FALSE(directory_.Exists("SCENERY.CFG")) << "a failed run leaves none";
}

TEST_F(KeldaTerminalTest, NormalRunEndsWithTheEndScreenAndTheRenumberedFile) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  pane_->session().Send("ja\r");
  ExpectEndScreen();
  EXPECT_EQ(directory_.Read("SCENERY.CFG"), kRenumberedSample);
  EXPECT_EQ(directory_.Read("SCENERY.NEW"), kSampleScenery);
}

// Enter typed while the shell still starts kelda: the terminal's own modes
// turn it into an LF, which waits until kelda reads it, and counts as Enter.
TEST(KeldaTypedAheadTest, EnterTypedBeforeKeldaHasTheTerminalAnswersTheQuestion) {
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  TmuxSession::Options options;
  options.directory = directory.path().string();
  TmuxSession session("sleep 1; " + std::string(KELDA_BINARY), options);
  session.Send("j\r");
  ASSERT_TRUE(session.WaitForText(kEndWord)) << "the answer was not taken";
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kRenumberedSample);
}

TEST_F(KeldaTerminalTest, CtrlJTypedAtTheQuestionDoesNothing) {
  directory_.Write("SCENERY.NEW", kSampleScenery);
  Start();
  Type("j\n", std::string(kQuestionRow) + " j");
  Type(kCtrlT, kKeyLabelRow);  // the keys after it are still taken, at the question
  EXPECT_EQ(Row(18), std::string(kQuestionRow) + " j");
  EXPECT_EQ(Row(19), "");
  pane_->session().Send("\r");
  ExpectEndScreen();
}

// Run by a script with both streams redirected, kelda leaves the terminal
// alone: nothing cleared, nothing drawn, the modes as they were.
TEST(KeldaScriptedTest, BothStreamsRedirectedLeaveTheScreenAndTheModesAlone) {
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  TmuxSession::Options options;
  options.directory = directory.path().string();
  TmuxSession session("printf 'earlier text\\n'; stty -g > before; printf 'n\\r\\r' | " +
                          std::string(KELDA_BINARY) + " > out.txt; stty -g > after",
                      options);
  ASSERT_EQ(session.WaitForExit(), 0);
  std::vector<std::string> expected(25);
  expected[0] = "earlier text";
  EXPECT_EQ(session.Rows(), expected);
  const std::string before = directory.Read("before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(directory.Read("after"), before);
  EXPECT_TRUE(directory.Read("out.txt").ends_with(
      WithCrLf(std::string(testing::kRefusalRow) + "\n\n" + testing::EnterQuestion() + "\n" +
               testing::EndScreenRows())));
  EXPECT_FALSE(directory.Exists("SCENERY.CFG"));
}

// Started without KeldaPane: the question goes to the file, not the screen.
TEST(KeldaRedirectedOutputTest, FileGetsTheDialogueAndTheScreenOnlyTheTyping) {
  KELDA_SKIP_IF_MISSING(MissingTerminal());
  TempDirectory directory;
  directory.Write("SCENERY.NEW", kSampleScenery);
  TmuxSession::Options options;
  options.directory = directory.path().string();
  TmuxSession session(std::string(KELDA_BINARY) + " > out.txt", options);
  const std::string out = (directory.path() / "out.txt").string();
  ASSERT_TRUE(WaitUntil([&] { return ReadFileOrEmpty(out).ends_with("(n)? "); }));
  session.Send("ja");
  ASSERT_TRUE(session.WaitForRow(1, "ja"));
  std::vector<std::string> expected(25);
  expected[0] = "ja";
  EXPECT_EQ(session.Rows(), expected);
  session.Send("\r");
  ASSERT_EQ(session.WaitForExit(), 0);

  const std::string dialogue = testing::StartScreenRows() +
                               testing::Question() + "ja\n\n" +
                               testing::EndScreenRows();
  EXPECT_EQ(ReadFileOrEmpty(out), WithCrLf(dialogue));
  EXPECT_EQ(directory.Read("SCENERY.CFG"), kRenumberedSample);
}

}  // namespace
}  // namespace kelda::e2e
