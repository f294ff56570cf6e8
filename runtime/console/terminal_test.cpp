#include "runtime/console/terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>

#include "runtime/base/run_time_error.h"
#include "testing/raised_error.h"

namespace kelda::runtime {
namespace {

// Plays the terminal's side: one script entry answers one Read, so a test decides how input is
// split into pieces. A failure field holds the errno value to return, and a failing call leaves
// the log or the script untouched.
class FakeDevice : public TerminalDevice {
 public:
  int Write(std::string_view bytes) override {
    if (write_failure != 0) return write_failure;
    written.append(bytes);
    return 0;
  }
  std::optional<ScreenSize> Size() override { return size; }
  int Read(int timeout_ms, TerminalInput& input) override {
    if (read_failure != 0) return read_failure;
    if (script.empty()) {
      // An empty script lets the timeout really pass, which the test of the silent terminal
      // measures. A negative timeout returns at once, so a test cannot hang.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
      return 0;
    }
    input = script.front();
    script.pop_front();
    return 0;
  }
  // Empty unless a test sets it, which makes the terminal ask for the cursor with a sequence.
  std::optional<CursorPosition> KnownCursor() override { return known_cursor; }

  // Everything written since the last call.
  std::string TakeWritten() { return std::exchange(written, {}); }

  std::string written;
  std::optional<ScreenSize> size = ScreenSize{10, 5};
  std::deque<TerminalInput> script;
  int write_failure = 0;
  int read_failure = 0;
  std::optional<CursorPosition> known_cursor;
};

// Records the mode changes: raw tells the present state, and the counters show whether a step ran
// once, twice or not at all.
class FakeControl : public TerminalControl {
 public:
  int EnterRawMode(std::size_t& typed_before_raw_mode) override {
    // A failed entry leaves raw false and the count of typed bytes unset, as nothing was changed.
    if (failure != 0) return failure;
    raw = true;
    typed_before_raw_mode = typed_before;
    return 0;
  }
  void RestoreModes() noexcept override {
    raw = false;
    ++restores;
  }
  void PrepareSignalBytes(std::string_view give_back_bytes,
                          std::string_view take_again_bytes) noexcept override {
    // The views are copied into strings, so a test can compare them after the caller's buffers are
    // gone.
    give_back = give_back_bytes;
    take_again = take_again_bytes;
    ++preparations;
  }

  bool raw = false;
  int failure = 0;
  std::size_t typed_before = 0;
  int restores = 0;
  int preparations = 0;
  std::string give_back;
  std::string take_again;
};

TerminalInput Bytes(std::string bytes) {
  return TerminalInput{.bytes = std::move(bytes)};
}

// The screen as the console keeps it: the size and the start the terminal found.
Screen ScreenOf(const Terminal& terminal) {
  Screen screen(terminal.size());
  screen.MoveCursor(terminal.start());
  return screen;
}

void Show(Screen& screen, std::string_view text) {
  for (char c : text) screen.PutCharacter(static_cast<std::uint8_t>(c));
}

// What the terminal is sent to undo its changes on a 10 by 5 terminal.
const std::string kUndo =
    "\x1b\x37"           // the cursor's place kept
    "\x1b[5;1H\x1b[2K"   // key labels blanked
    "\x1b[0 q\x1b[?25h"  // default cursor, visible
    "\x1b[r"             // no scroll region
    "\x1b\x38";          // the cursor back where the output stopped

// A 10 by 5 terminal whose cursor stands in row 3, column 4.
class TerminalTest : public ::testing::Test {
 protected:
  // The answer has to wait in the script before the constructor asks; tests replace it through
  // script.front().
  TerminalTest() { device_.script.push_back(Bytes("\x1b[3;4R")); }

  FakeDevice device_;
  FakeControl control_;
};

TEST_F(TerminalTest, TakeOverAsksForTheCursorAndSetsTheScrollRegionWithoutClearing) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_TRUE(control_.raw);
  // The order matters: setting the region sends the cursor home, so the move to the reported place
  // comes after it. Of 5 rows the last is the key row, which leaves 1 to 4 for the region.
  EXPECT_EQ(device_.TakeWritten(), "\x1b[6n\x1b[1;4r\x1b[3;4H");
  EXPECT_EQ(terminal.size(), (ScreenSize{10, 5}));
  EXPECT_EQ(terminal.start(), (CursorPosition{3, 4}));
}

// A console that keeps its own screen buffer knows its cursor: the terminal
// is not asked, and nothing waits for an answer.
TEST_F(TerminalTest, CursorThatTheDeviceKnowsIsTakenWithoutAsking) {
  device_.known_cursor = CursorPosition{2, 7};
  Terminal terminal{device_, control_, TerminalCharset::Utf8()};
  EXPECT_EQ(device_.TakeWritten(), "\x1b[1;4r\x1b[2;7H");
  EXPECT_EQ(terminal.start(), (CursorPosition{2, 7}));
  // The fixture's report is still queued because nobody asked for it, and so it passes through as
  // plain input.
  EXPECT_EQ(terminal.ReadInput(0).bytes, "\x1b[3;4R") << "the answer in the script is no answer";
}

TEST_F(TerminalTest, KeysTypedAroundTheCursorReportAreKept) {
  // The report is cut out of the middle, and the keys before and after it are joined in the order
  // typed.
  device_.script.front() = Bytes("ab\x1b[2;1Rc");
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.start(), (CursorPosition{2, 1}));
  EXPECT_EQ(terminal.ReadInput(0).bytes, "abc");
}

// Enter typed before the program had the terminal was turned into LF by the
// modes as found; typed in raw mode an LF is Ctrl+J.
TEST_F(TerminalTest, LineFeedWaitingWhenRawModeBeganIsEnter) {
  // The 5 bytes cover "j\n" and the first three of the next piece, "a\n\x1b". Both line feeds lie
  // inside and become CR; the one in the third piece was typed in raw mode and stays LF.
  control_.typed_before = 5;
  device_.script.front() = Bytes("j\n");
  device_.script.push_back(Bytes("a\n\x1b[3;4R"));
  device_.script.push_back(Bytes("\n"));
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.start(), (CursorPosition{3, 4}));
  EXPECT_EQ(terminal.ReadInput(0).bytes, "j\ra\r");
  EXPECT_EQ(terminal.ReadInput(0).bytes, "\n");
}

TEST_F(TerminalTest, CursorOnTheKeyRowMovesTheScreenUpOneRow) {
  device_.script.front() = Bytes("\x1b[5;7R");
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  // Esc D goes out before the region is set: the cursor is on the bottom row, so the whole screen
  // moves up and row 5 becomes free for the key labels. The literal is split because D is a hex
  // digit and would otherwise extend the \x1b escape.
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[6n\x1b"
            "D\x1b[1;4r\x1b[4;7H");
  EXPECT_EQ(terminal.start(), (CursorPosition{4, 7}));
}

TEST_F(TerminalTest, UnknownSizeIs80By25) {
  device_.size.reset();
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.size(), (ScreenSize{80, 25}));
  // The form depends on the answer to the cursor question, which did come, and not on a known
  // size.
  EXPECT_EQ(terminal.form(), TerminalForm::kFullScreen);
}

// A terminal that does not answer like an xterm gets the line form: after
// the question it is sent nothing, and the screen model is shown nowhere.
TEST_F(TerminalTest, SilentTerminalIsAskedOnlyForAShortWhileAndGetsTheLineForm) {
  device_.script.clear();
  const auto start = std::chrono::steady_clock::now();
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound holds because the fake device sleeps through the timeouts it is given; the
  // upper one leaves room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(Terminal::kCursorReportTimeoutMs));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(terminal.form(), TerminalForm::kLines);
  EXPECT_TRUE(control_.raw);
  EXPECT_EQ(device_.TakeWritten(), "\x1b[6n");
  // Without a report the start falls back to the top left corner.
  EXPECT_EQ(terminal.start(), (CursorPosition{1, 1}));

  Screen screen = ScreenOf(terminal);
  Show(screen, "hi");
  screen.SetKeyLabels(true);
  terminal.Present(screen);
  // The device now has a new size to report, yet in the line form Size() must answer with nothing,
  // so no resize follows.
  device_.size = ScreenSize{20, 8};
  EXPECT_EQ(terminal.Size(), std::nullopt);
  terminal.GiveBack(&screen);
  EXPECT_EQ(device_.TakeWritten(), "");
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.restores, 1);
  // Nothing was changed by sequences, so a signal handler has nothing to undo or to set again.
  EXPECT_EQ(control_.give_back, "");
  EXPECT_EQ(control_.take_again, "");
}

TEST_F(TerminalTest, TerminalThatHangsUpBeforeItAnswersGetsTheLineForm) {
  device_.size.reset();
  // The input ends in place of an answer, and the missing size falls back to 80 by 25 in this form
  // too.
  device_.script.front() = TerminalInput{.ended = true};
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.form(), TerminalForm::kLines);
  EXPECT_EQ(terminal.size(), (ScreenSize{80, 25}));
}

// Keys typed while the terminal was asked stay; an answer that comes after
// all is no key.
TEST_F(TerminalTest, SilentTerminalKeepsTheKeysTypedMeanwhile) {
  device_.script.front() = Bytes("ja");
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  EXPECT_EQ(terminal.form(), TerminalForm::kLines);
  // Queued after the constructor gave up waiting, so this report is late: it is dropped, while the
  // Enter behind it is kept.
  device_.script.push_back(Bytes("\x1b[7;1R\r"));
  EXPECT_EQ(terminal.ReadInput(0).bytes, "ja");
  EXPECT_EQ(terminal.ReadInput(0).bytes, "\r");
}

// The type allows no more than lines: the terminal is not even asked, and
// nothing that it sends is taken for an answer.
TEST_F(TerminalTest, LineFormByTypeSendsNothingAtAll) {
  // The fixture's report stays in the script, since the constructor does not read for an answer
  // here.
  Terminal terminal{device_, control_, TerminalCharset::Ascii(), TerminalForm::kLines};
  EXPECT_EQ(terminal.form(), TerminalForm::kLines);
  EXPECT_TRUE(control_.raw);
  EXPECT_EQ(terminal.size(), (ScreenSize{10, 5}));
  EXPECT_EQ(terminal.ReadInput(0).bytes, "\x1b[3;4R");  // Shift+F3 on some terminals
  terminal.GiveBack(nullptr);
  EXPECT_EQ(device_.TakeWritten(), "");
  EXPECT_FALSE(control_.raw);
}

TEST_F(TerminalTest, LinesGoOutInTheCharacterSetAndTheirFailuresAsErrno) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii(), TerminalForm::kLines};
  std::size_t count = 0;
  EXPECT_EQ(terminal.Write("Eintr\x84ge\r\n", count), 0);
  // Five letters, the byte 0x84, two letters, CR and LF make 10. In ASCII 0x84 goes out as a plain
  // a, and CR and LF pass unchanged.
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(device_.TakeWritten(), "Eintrage\r\n");
  device_.write_failure = ENXIO;
  // The device's own errno value is not handed on: ENXIO arrives as EIO, and the count goes back
  // to 0.
  EXPECT_EQ(terminal.Write("x", count), EIO);
  EXPECT_EQ(count, 0u);
  const Screen screen = ScreenOf(terminal);
  terminal.Restore(screen);
  // The second call must find the terminal already given back, so the modes are restored once.
  terminal.Restore(screen);
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.restores, 1);
}

TEST(TerminalFormTest, PlainTypesGetTheLineForm) {
  EXPECT_EQ(FormAllowedByType(nullptr), TerminalForm::kLines);
  EXPECT_EQ(FormAllowedByType(""), TerminalForm::kLines);
  EXPECT_EQ(FormAllowedByType("dumb"), TerminalForm::kLines);
  // The last name begins with "dumb" but is another type, so the name has to match as a whole.
  for (const char* type : {"vt100", "linux", "screen", "screen-256color", "tmux", "tmux-256color",
                           "xterm", "xterm-256color", "dumb-emacs-ansi"}) {
    EXPECT_EQ(FormAllowedByType(type), TerminalForm::kFullScreen) << type;
  }
}

TEST_F(TerminalTest, PresentSendsOneFrameOfWhatChanged) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Screen screen = ScreenOf(terminal);
  device_.TakeWritten();
  Show(screen, "hi");
  terminal.Present(screen);
  // The model starts at the cursor found, row 3, column 4, so two characters end at column 6. The
  // first frame also hides the cursor, whose state was unknown.
  EXPECT_EQ(device_.TakeWritten(), "\x1b[?25l\x1b[3;4Hhi\x1b[3;6H");
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(), "");
}

TEST_F(TerminalTest, GiveBackUndoesEveryChangeOnceAndLeavesTheCursorWhereTheOutputStopped) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Screen screen = ScreenOf(terminal);
  screen.SetKeyLabels(true);
  screen.SetCursorVisible(true);
  screen.SetCursorShape(CursorShape::kBlock);
  terminal.Present(screen);
  // These cells are not presented; GiveBack has to draw them itself before it undoes the changes.
  Show(screen, "ok");
  device_.TakeWritten();

  terminal.GiveBack(&screen);
  // The block shape is missing from the last frame because Present had already sent it; just the
  // hiding and showing around the drawing appear.
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[?25l\x1b[3;4Hok\x1b[3;6H\x1b[?25h" + kUndo);  // the last frame, the undo
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.give_back, "");

  // Once given back, the terminal belongs to others: a second GiveBack and a later frame must send
  // nothing.
  terminal.GiveBack(&screen);
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(), "");
  EXPECT_EQ(control_.restores, 1);
}

// The bytes for the signal handlers depend on the changes alone: frames that
// change only cells leave them as they are.
TEST_F(TerminalTest, SignalBytesArePreparedOnceForEachSize) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  // The constructor prepares these already, so a signal that comes before the first frame finds
  // them.
  EXPECT_EQ(control_.give_back, kUndo);
  // The cursor is saved and restored around the region because setting it would send the cursor
  // home.
  EXPECT_EQ(control_.take_again, "\x1b\x37\x1b[1;4r\x1b\x38");
  const int preparations = control_.preparations;
  Screen screen = ScreenOf(terminal);
  for (char c : std::string_view("abc")) {
    Show(screen, std::string(1, c));
    terminal.Present(screen);
  }
  EXPECT_EQ(control_.preparations, preparations);

  screen.Resize({6, 3});
  terminal.Present(screen);
  // With 3 rows the key row is 3 and the region ends at 2, so both strings had to be prepared
  // again.
  EXPECT_EQ(control_.give_back, "\x1b\x37\x1b[3;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b\x38");
  EXPECT_EQ(control_.take_again, "\x1b\x37\x1b[1;2r\x1b\x38");
}

TEST(UndoBytesTest, UndoOnlyWhatWasChanged) {
  // Without changes even the saving and restoring of the cursor is left out.
  EXPECT_EQ(UndoBytes({}), "");
  EXPECT_EQ(UndoBytes({.cursor_look = true}), "\x1b\x37\x1b[0 q\x1b[?25h\x1b\x38");
  EXPECT_EQ(UndoBytes({.scroll_region = true, .window_rows = 1}), "\x1b\x37\x1b[r\x1b\x38");
  // A window of one row cannot be a scroll region: there is nothing to set again.
  EXPECT_EQ(RedoBytes({.scroll_region = true, .window_rows = 1}), "");
  // Here the window is large enough, but no region was set, so none is set again.
  EXPECT_EQ(RedoBytes({.scroll_region = false, .window_rows = 24}), "");
}

TEST_F(TerminalTest, SizeIsWhatTheDeviceReportsAndAResizedScreenIsDrawnWhole) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Screen screen = ScreenOf(terminal);
  Show(screen, "ab");
  terminal.Present(screen);
  device_.TakeWritten();
  EXPECT_EQ(terminal.Size(), (ScreenSize{10, 5}));

  device_.size = ScreenSize{3, 3};
  // Size() asks the device again, while size() below keeps what the constructor found.
  EXPECT_EQ(terminal.Size(), (ScreenSize{3, 3}));
  EXPECT_EQ(terminal.size(), (ScreenSize{10, 5}));  // as found
  // The cursor stood at row 3, column 6 behind "ab". Two text rows and three columns remain, so it
  // moves up one row and ends at row 2, column 3. The letters were in columns 4 and 5, beyond the
  // new width, which is why the frame has blanks alone.
  EXPECT_EQ(screen.Resize({3, 3}), 1);
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[?25l\x1b[0m\x1b[1;2r\x1b[1;1H   \x1b[2;1H   \x1b[3;1H   \x1b[2;3H");
}

// The smallest screen has two rows; a terminal of one row shows its text
// window's row and nothing of the key row, not even at the end. Any new
// size of the terminal, even one that leaves the screen's size as it was,
// draws every row again: a terminal may have moved rows into or out of its
// scrollback.
TEST_F(TerminalTest, TerminalOfOneRowShowsTheWindowRowAndEveryNewSizeIsDrawnWhole) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Screen screen = ScreenOf(terminal);
  screen.SetKeyLabels(true);
  terminal.Present(screen);
  device_.TakeWritten();

  device_.size = ScreenSize{4, 1};
  ASSERT_EQ(terminal.Size(), (ScreenSize{4, 1}));
  screen.Resize({4, 1});
  ASSERT_EQ(screen.size(), (ScreenSize{4, 2}));
  screen.MoveCursor({1, 1});
  Show(screen, "ab");
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(), "\x1b[?25l\x1b[0m\x1b[r\x1b[1;1Hab  \x1b[1;3H");
  EXPECT_EQ(control_.give_back, "\x1b\x37\x1b[0 q\x1b[?25h\x1b[r\x1b\x38");

  device_.size = ScreenSize{4, 2};
  ASSERT_EQ(terminal.Size(), (ScreenSize{4, 2}));
  screen.Resize({4, 2});
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(),
            "\x1b[?25l\x1b[0m\x1b[r\x1b[1;1Hab  \x1b[2;1H1   \x1b[1;3H");
  EXPECT_EQ(control_.give_back,
            "\x1b\x37\x1b[2;1H\x1b[2K\x1b[0 q\x1b[?25h\x1b[r\x1b\x38");
}

TEST_F(TerminalTest, LateCursorReportIsNoKey) {
  // With no answer in the script the constructor's question stays open, so one later report is
  // still expected.
  device_.script.clear();
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.script.push_back(Bytes("\x1b[3;1Rj"));
  device_.script.push_back(Bytes("\x1b[3;1R"));
  EXPECT_EQ(terminal.ReadInput(-1).bytes, "j");
  EXPECT_EQ(terminal.ReadInput(-1).bytes, "\x1b[3;1R");  // only one answer was asked for
}

TEST_F(TerminalTest, AfterRedrawAllTheNextFrameDrawsEverything) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  const Screen screen = ScreenOf(terminal);
  device_.TakeWritten();
  terminal.Present(screen);
  device_.TakeWritten();
  terminal.Present(screen);
  EXPECT_EQ(device_.TakeWritten(), "");
  terminal.RedrawAll();
  terminal.Present(screen);
  // The 16 bytes are 6 for hiding the cursor, 4 for the attributes and 6 for the region; the rows
  // that follow are not compared here.
  EXPECT_EQ(device_.TakeWritten().substr(0, 16), "\x1b[?25l\x1b[0m\x1b[1;4r");
}

TEST_F(TerminalTest, FailuresOfTheDeviceAreDeviceErrors) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  Screen screen = ScreenOf(terminal);
  // Set after the constructor, which itself needs a working read for the cursor report.
  device_.read_failure = EBADF;
  EXPECT_EQ(testing::ErrorOf([&] { terminal.Read(0); }), error::kDeviceIoError);
  device_.write_failure = EIO;
  Show(screen, "x");
  EXPECT_EQ(testing::ErrorOf([&] { terminal.Present(screen); }), error::kDeviceIoError);
}

TEST_F(TerminalTest, ModesComeBackEvenWhenTheTerminalCannotBeWritten) {
  Terminal terminal{device_, control_, TerminalCharset::Ascii()};
  device_.write_failure = EIO;
  const Screen screen = ScreenOf(terminal);
  // The failed write must neither escape as an exception nor keep the modes from being restored.
  terminal.GiveBack(&screen);
  EXPECT_FALSE(control_.raw);
}

TEST_F(TerminalTest, FailedTakeOverGivesTheModesBack) {
  device_.write_failure = EIO;
  // The destructor of an object whose constructor throws does not run, so the constructor has to
  // leave raw mode by itself.
  EXPECT_THROW((Terminal{device_, control_, TerminalCharset::Ascii()}), RunTimeError);
  EXPECT_FALSE(control_.raw);
  EXPECT_EQ(control_.restores, 1);
}

TEST_F(TerminalTest, ModesThatCannotBeSetFailTheStart) {
  control_.failure = ENOTTY;
  EXPECT_THROW((Terminal{device_, control_, TerminalCharset::Ascii()}), StartupFailure);
  // Raw mode was never entered, so there is nothing to restore.
  EXPECT_EQ(control_.restores, 0);
}

TEST(CursorReportTest, TakesTheFirstCompleteReportOutOfTheInput) {
  struct Case {
    std::string input;
    std::optional<CursorPosition> report;
    std::string rest;
  };
  // An incomplete report stays in the input whole, so that later bytes can complete it; one
  // without a row number is no report and stays as well.
  const Case cases[] = {
      {"\x1b[12;34R", CursorPosition{12, 34}, ""},
      {"x\x1b[1;2Ry", CursorPosition{1, 2}, "xy"},
      {"\x1b[A\x1b[3;4R", CursorPosition{3, 4}, "\x1b[A"},  // an arrow key typed ahead
      {"\x1b[3;", std::nullopt, "\x1b[3;"},                 // not complete yet
      {"\x1b[;4R", std::nullopt, "\x1b[;4R"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The call removes the report from its argument, so it works on a copy.
    std::string input = c.input;
    EXPECT_EQ(TakeCursorReport(input), c.report) << c.input.substr(1);
    EXPECT_EQ(input, c.rest) << c.input.substr(1);
  }
}

}  // namespace
}  // namespace kelda::runtime
