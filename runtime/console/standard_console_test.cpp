#include "runtime/console/standard_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "testing/memory_console_devices.h"
#include "testing/memory_line_terminal.h"
#include "testing/memory_streams.h"
#include "testing/raised_error.h"
#include "testing/scripted_console_events.h"

namespace kelda::runtime {
namespace {

// A console with its events in memory (events()), so that a test says when
// an interrupt, a resize, a stop or an end comes.
class ScriptedConsole : private testing::ScriptedConsoleEvents, public StandardConsole {
 public:
  explicit ScriptedConsole(const ConsoleDevices& devices) : StandardConsole(devices, *this) {}
  testing::ScriptedConsoleEvents& events() noexcept { return *this; }
};

// The rows of the screen, trailing blanks cut, one line each, then the
// cursor as "@row,column".
std::string Picture(const Screen& screen) {
  std::string picture;
  for (int row = 1; row <= screen.rows(); ++row) {
    std::string_view cells = screen.Row(row);
    cells.remove_suffix(cells.size() - (cells.find_last_not_of(' ') + 1));
    picture.append(cells).append("\n");
  }
  return picture + '@' + std::to_string(screen.cursor().row) + ',' +
         std::to_string(screen.cursor().column);
}

// Both sides on a terminal, the output beginning at row 1, column 1.
ConsoleDevices Terminal(ScreenSize size, Display& display, Keyboard& keyboard) {
  ConsoleDevices devices;
  devices.size = size;
  devices.display = &display;
  devices.keyboard = &keyboard;
  return devices;
}

ConsoleDevices WithOutputTo(ByteOutput& output, ConsoleDevices devices) {
  devices.output_is_console = false;
  devices.standard_output = &output;
  return devices;
}

ConsoleDevices WithInputFrom(ByteInput& input, ConsoleDevices devices) {
  devices.input_is_console = false;
  devices.keyboard = nullptr;
  devices.standard_input = &input;
  return devices;
}

constexpr char kHome = 0x0b;    // Ctrl+K
constexpr char kLeft = 0x1d;    // Ctrl+]
constexpr char kLabels = 0x14;  // Ctrl+T
constexpr char kInsert = 0x12;  // Ctrl+R
constexpr char kBreak = 0x03;
constexpr char kEsc = 0x1b;

// Input and output both on a terminal of 10 columns and 5 rows: a text
// window of four rows above the key row.
class TerminalConsoleTest : public ::testing::Test {
 protected:
  explicit TerminalConsoleTest(ScreenSize size = {10, 5})
      : console_(Terminal(size, display_, keyboard_)) {}

  std::string Type(std::string_view prompt, std::string bytes) {
    keyboard_.Send(std::move(bytes));
    return console_.ReadTypedLine(prompt);
  }

  testing::MemoryDisplay display_;
  testing::MemoryKeyboard keyboard_;
  ScriptedConsole console_;
};

TEST_F(TerminalConsoleTest, ShowFitsItemsIntoTheRestOfTheRow) {
  console_.Clear();
  console_.Show("12345");
  console_.Show("678901");  // one too many for the five cells left
  console_.Show("");        // nothing, and no line end
  console_.ShowLine("2345");
  console_.ShowLine("abcdefghij");  // exactly a row, then the line end: no empty row
  console_.Show("x");
  EXPECT_EQ(Picture(console_.screen()),
            "12345\n"
            "6789012345\n"
            "abcdefghij\n"
            "x\n"
            "\n"
            "@4,2");
}

TEST_F(TerminalConsoleTest, LongItemAtColumnOneRunsOverTheMargin) {
  console_.Clear();
  console_.ShowLine("abcdefghijkl");
  EXPECT_EQ(Picture(console_.screen()), "abcdefghij\nkl\n\n\n\n@3,1");
}

TEST_F(TerminalConsoleTest, LineEndOnTheLastWindowRowScrollsAboveTheKeyRow) {
  console_.Clear();
  Type("", std::string{kLabels} + "\r");  // labels on: the key row must stay
  for (const char* row : {"b", "c", "d", "e"}) console_.ShowLine(row);
  EXPECT_EQ(Picture(console_.screen()), "c\nd\ne\n\n1       2\n@4,1");
}

TEST_F(TerminalConsoleTest, TypedLineIsShownAfterThePromptAndEndsTheRow) {
  console_.Clear();
  EXPECT_EQ(Type("OK (n)", "ja\r"), "ja");
  console_.ShowLine("next");
  EXPECT_EQ(Picture(console_.screen()), "OK (n)? ja\nnext\n\n\n\n@3,1");
}

TEST_F(TerminalConsoleTest, PromptThatDoesNotFitStartsANewRow) {
  console_.Clear();
  console_.Show("1234567");
  EXPECT_EQ(Type("OK (n)", "j\r"), "j");
  EXPECT_EQ(Picture(console_.screen()), "1234567\nOK (n)? j\n\n\n\n@3,1");
}

TEST_F(TerminalConsoleTest, AnswerOverTwoRowsEndsFromTheRowOfTheCursor) {
  console_.Clear();
  keyboard_.Send("0123456789");
  keyboard_.Send(std::string{kHome});
  keyboard_.Send("\r");
  EXPECT_EQ(console_.ReadTypedLine("ab"), "0123456789");
  // Enter with the cursor on the first row: the output goes on below it.
  console_.Show("next");
  EXPECT_EQ(Picture(console_.screen()), "ab? 012345\nnext\n\n\n\n@2,5");
}

TEST_F(TerminalConsoleTest, AnswerFillingTheRowLeavesNoEmptyRowAfterEnter) {
  console_.Clear();
  EXPECT_EQ(Type("ab", "012345\r"), "012345");
  console_.Show("x");
  EXPECT_EQ(Picture(console_.screen()), "ab? 012345\nx\n\n\n\n@2,2");
}

TEST_F(TerminalConsoleTest, TypingPastTheWindowBottomScrolls) {
  console_.Clear();
  for (const char* row : {"1", "2", "3"}) console_.ShowLine(row);
  EXPECT_EQ(Type("", "abcdefghijklm\r"), "abcdefghijklm");
  // The second line end comes from the bottom row and scrolls once more.
  EXPECT_EQ(Picture(console_.screen()), "3\n? abcdefgh\nijklm\n\n\n@4,1");
}

TEST_F(TerminalConsoleTest, EscErasesTheLineOnTheScreenToo) {
  console_.Clear();
  keyboard_.Send("abcdefghijk");  // over two rows
  keyboard_.Send(std::string{kEsc});
  keyboard_.Send("");  // silence: the Esc was a key of its own
  keyboard_.Send("x\r");
  EXPECT_EQ(console_.ReadTypedLine(""), "x");
  EXPECT_EQ(Picture(console_.screen()), "? x\n\n\n\n\n@2,1");
  EXPECT_LT(keyboard_.timeouts().at(0), 0);
  EXPECT_GT(keyboard_.timeouts().at(2), 0);  // waited briefly for more of a sequence
}

TEST_F(TerminalConsoleTest, CursorIsVisibleOnlyWhileALineIsTypedShapedByTheMode) {
  console_.Clear();
  keyboard_.Send("a");
  keyboard_.Send(std::string{kInsert});
  keyboard_.Send("\r");
  console_.ReadTypedLine("");
  const auto& frames = display_.frames();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_FALSE(frames.front().cursor_visible());  // after Clear
  const Screen& typing = frames[frames.size() - 3];
  const Screen& inserting = frames[frames.size() - 2];
  EXPECT_TRUE(typing.cursor_visible());
  EXPECT_EQ(typing.cursor_shape(), CursorShape::kUnderline);
  EXPECT_EQ(typing.cursor(), (CursorPosition{1, 4}));
  EXPECT_TRUE(inserting.cursor_visible());
  EXPECT_EQ(inserting.cursor_shape(), CursorShape::kBlock);
  EXPECT_FALSE(frames.back().cursor_visible());  // Enter hides it
}

TEST_F(TerminalConsoleTest, CtrlTTogglesTheKeyLabelsAndClearingKeepsThem) {
  Type("", std::string{kLabels} + "\r");
  console_.Clear();
  EXPECT_EQ(Picture(console_.screen()), "\n\n\n\n1       2\n@1,1");
  Type("", std::string{kLabels} + "\r");
  EXPECT_FALSE(console_.screen().key_labels());
}

TEST_F(TerminalConsoleTest, CtrlCLeavesTheCursorBehindTheTypedText) {
  console_.Clear();
  keyboard_.Send(std::string("ja") + kLeft + kLeft);
  keyboard_.Send(std::string{kBreak});
  EXPECT_THROW(console_.ReadTypedLine("OK"), BreakRequest);
  console_.WriteStandardOutput("*Unterbrochen*");
  EXPECT_EQ(Picture(console_.screen()), "OK? ja*Unt\nerbrochen*\n\n\n\n@2,11");
  EXPECT_FALSE(display_.frames().back().cursor_visible());
}

TEST_F(TerminalConsoleTest, KeysBehindEnterBelongToTheNextLine) {
  keyboard_.Send("ja\rnein\r");
  EXPECT_EQ(console_.ReadTypedLine(""), "ja");
  EXPECT_EQ(console_.ReadTypedLine(""), "nein");
  EXPECT_EQ(keyboard_.timeouts().size(), 1u);
}

TEST_F(TerminalConsoleTest, DiscardTypeaheadDropsTheKeysThatWait) {
  keyboard_.Send("ja\rnein\r");
  console_.ReadTypedLine("");
  console_.DiscardTypeahead();
  EXPECT_EQ(Type("", "x\r"), "x");
  EXPECT_EQ(keyboard_.discards(), 1);
}

TEST_F(TerminalConsoleTest, CharactersThatArriveTogetherAreOneGroup) {
  // 250 characters in groups that fit; then six at once would pass 255.
  for (int read = 0; read < 25; ++read) keyboard_.Send("0123456789");
  keyboard_.Send("abcdef");
  keyboard_.Send("abcde\r");
  EXPECT_EQ(console_.ReadTypedLine("").size(), 255u);
  EXPECT_EQ(console_.screen().beep_count(), 1u);
}

TEST_F(TerminalConsoleTest, ALongRunThatArrivesTogetherIsTakenInGroupsOfSixteen) {
  for (int read = 0; read < 24; ++read) keyboard_.Send("aaaaaaaaaa");
  // The first sixteen would pass 255 and are refused; the last four fit.
  keyboard_.Send("0123456789abcdefWXYZ\r");
  EXPECT_EQ(console_.ReadTypedLine(""), std::string(240, 'a') + "WXYZ");
  EXPECT_EQ(console_.screen().beep_count(), 1u);
}

TEST_F(TerminalConsoleTest, UnusedKeyDuringTheWaitIsTakenAndItsRestDiscarded) {
  keyboard_.Send("\x1b[A");
  console_.WaitForKey();
  EXPECT_EQ(keyboard_.discards(), 1);
  EXPECT_EQ(Type("", "x\r"), "x");
}

TEST_F(TerminalConsoleTest, StandardOutputBytesReturnAndFeedOnTheScreen) {
  console_.Clear();
  console_.Show("abc");
  console_.WriteStandardOutput("\r\nxy\nz");
  EXPECT_EQ(Picture(console_.screen()), "abc\nxy\n  z\n\n\n@3,4");
}

TEST_F(TerminalConsoleTest, RestoreBlanksTheLabelsShowsTheCursorAndGivesBackOnce) {
  Type("", std::string{kLabels} + "\r");
  console_.Restore();
  console_.Restore();
  const Screen& last = display_.frames().back();
  EXPECT_FALSE(last.key_labels());
  EXPECT_TRUE(last.cursor_visible());
  EXPECT_EQ(last.cursor_shape(), CursorShape::kUnderline);
  EXPECT_EQ(display_.restores(), 1);
  const auto frames = display_.frames().size();
  console_.Show("late");
  EXPECT_EQ(display_.frames().size(), frames);  // nothing drawn on a terminal given back
}

// --- A line longer than the text window ---------------------------------

// The letters a to z over and over.
std::string Letters(std::size_t count) {
  std::string letters;
  for (std::size_t index = 0; index < count; ++index) {
    letters += static_cast<char>('a' + index % 26);
  }
  return letters;
}

struct LongLineCase {
  const char* name;
  std::vector<std::string> reads;  // after the 50 letters
  std::string picture;             // as last presented, when the keys ran out
};

void PrintTo(const LongLineCase& c, std::ostream* out) {
  *out << c.name;
}

// 50 letters behind "? " on a window of three rows of ten: the line needs
// six rows, so its first three scrolled off the top.
class LongLineTest : public ::testing::TestWithParam<LongLineCase> {
 protected:
  LongLineTest() : console_(Terminal(kSize, display_, keyboard_)) {}

  static constexpr ScreenSize kSize{10, 4};
  testing::MemoryDisplay display_;
  testing::MemoryKeyboard keyboard_;
  ScriptedConsole console_;
};

TEST_P(LongLineTest, WindowShowsThePartLeftAndTheCursorAtTheEditingPosition) {
  console_.Clear();
  keyboard_.Send(Letters(50));
  for (const std::string& read : GetParam().reads) keyboard_.Send(read);
  EXPECT_THROW(console_.ReadTypedLine(""), testing::MemoryKeyboard::Exhausted);
  EXPECT_EQ(Picture(display_.frames().back()), GetParam().picture);
}

constexpr char kBackspace = 0x08;

INSTANTIATE_TEST_SUITE_P(
    TerminalConsole, LongLineTest,
    ::testing::Values(
        LongLineCase{"Typed", {}, "cdefghijkl\nmnopqrstuv\nwx\n\n@3,3"},
        // 17 to the left: the 34th letter, on the top row.
        LongLineCase{
            "LeftIntoTheTopRow", {std::string(17, kLeft)}, "cdefghijkl\nmnopqrstuv\nwx\n\n@1,6"},
        // The start lies above the window: the cursor waits on the top row.
        LongLineCase{
            "HomeAboveTheWindow", {std::string{kHome}}, "cdefghijkl\nmnopqrstuv\nwx\n\n@1,3"},
        LongLineCase{"BackspaceAtTheStart",
                     {std::string{kHome} + kBackspace},
                     "defghijklm\nnopqrstuvw\nx\n\n@1,3"},
        LongLineCase{"EscErasesEveryRowSeen", {std::string{kEsc}, ""}, "\n\n\n\n@1,3"},
        LongLineCase{
            "TypingAfterEscStartsOnTheTopRow", {std::string{kEsc}, "", "ja"}, "  ja\n\n\n\n@1,5"}));

TEST_F(TerminalConsoleTest, EnterAfterALineLongerThanTheWindowReturnsAllOfIt) {
  console_.Clear();
  const std::string line = Letters(50);
  EXPECT_EQ(Type("", line + kHome + "\r"), line);
  // Ended from the top row, where the cursor stood: the output goes on below it.
  console_.Show("z");
  EXPECT_EQ(Picture(console_.screen()), "stuvwxyzab\nzdefghijkl\nmnopqrstuv\nwx\n\n@2,2");
}

// --- A new size while a line is typed -----------------------------------

// Resizes the display at one read, as the terminal is resized while the
// console waits for keys: that read brings no key, and the display tells
// the new size.
class ResizingKeyboard : public KeyboardBytes {
 public:
  ResizingKeyboard(testing::MemoryDisplay& display, ScreenSize size)
      : display_(display), size_(size) {}

  void TellTo(testing::ScriptedConsoleEvents& events) noexcept { events_ = &events; }

  testing::KeyboardScript& keys() noexcept { return keys_; }
  void ResizeAtRead(int read) noexcept { resize_at_ = read; }

  std::string Read(int timeout_ms) override {
    if (reads_++ == resize_at_) {
      display_.ResizeTo(size_);
      if (events_) events_->Resize();
      return "";
    }
    return keys_.Read(timeout_ms);
  }
  void Discard() override { keys_.Discard(); }

 private:
  testing::MemoryDisplay& display_;
  ScreenSize size_;
  testing::KeyboardScript keys_;
  testing::ScriptedConsoleEvents* events_ = nullptr;
  int reads_ = 0;
  int resize_at_ = -1;
};

struct ResizeCase {
  const char* name;
  ScreenSize size;
  std::string picture;  // as presented right after the resize
};

void PrintTo(const ResizeCase& c, std::ostream* out) {
  *out << c.name;
}

class ResizeWhileTypingTest : public ::testing::TestWithParam<ResizeCase> {};

// "ab? 0123456789" on ten columns, then the new size, then no more keys.
TEST_P(ResizeWhileTypingTest, LineIsWrappedAgainAtOnceFromItsStart) {
  testing::MemoryDisplay display;
  ResizingKeyboard bytes(display, GetParam().size);
  DecodingKeyboard keyboard(bytes, TerminalCharset::Utf8());
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  bytes.TellTo(console.events());
  console.Clear();
  bytes.keys().Send("0123456789");
  bytes.ResizeAtRead(1);
  EXPECT_THROW(console.ReadTypedLine("ab"), testing::MemoryKeyboard::Exhausted);
  EXPECT_EQ(Picture(display.frames().back()), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalConsole, ResizeWhileTypingTest,
    ::testing::Values(ResizeCase{"Narrower", {6, 5}, "ab? 01\n234567\n89\n\n\n@3,3"},
                      ResizeCase{"Wider", {12, 5}, "ab? 01234567\n89\n\n\n\n@2,3"},
                      // A window of one row keeps the row of the cursor.
                      ResizeCase{"Shorter", {10, 2}, "6789\n\n@1,5"}));

TEST(ResizeTest, NewSizeWhileShowingIsTakenUpBeforeTheNextFrame) {
  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  console.Clear();
  console.ShowLine("eins");
  display.ResizeTo({6, 3});
  console.events().Resize();
  console.Show("zwei");
  EXPECT_EQ(Picture(display.frames().back()), "eins\nzwei\n\n@2,5");
  EXPECT_EQ(console.screen().size(), (ScreenSize{6, 3}));
}

TEST(ResizeTest, KeyLabelsMoveToTheNewKeyRow) {
  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  ScriptedConsole console(Terminal({20, 5}, display, keyboard));
  keyboard.Send("\x14\r");  // Ctrl+T, Enter
  console.ReadTypedLine("");
  display.ResizeTo({20, 3});
  console.events().Resize();
  console.Show("x");
  EXPECT_EQ(Picture(display.frames().back()), "?\nx\n1       2       3\n@2,2");
}

// After a stop the display is drawn whole, and its size is looked at even
// though no resize came: the terminal may have been resized meanwhile.
TEST(ResumeTest, DisplayIsDrawnWholeAtItsSizeAfterAStop) {
  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  console.Show("eins");
  EXPECT_EQ(display.redraws(), 0);
  display.ResizeTo({6, 3});
  console.events().Resume();
  console.Show("zwei");
  EXPECT_EQ(display.redraws(), 1);
  EXPECT_EQ(console.screen().size(), (ScreenSize{6, 3}));
  // A resize to the size the screen has changes nothing.
  console.events().Resize();
  console.ShowLine("");
  EXPECT_EQ(display.redraws(), 1);
  EXPECT_EQ(console.screen().size(), (ScreenSize{6, 3}));
}

// Keyboard bytes whose every read is a step of the test: `step` is given
// the number of reads before it and the console's events, and its answer is
// what the read brings.
struct EventfulBytes : KeyboardBytes {
  using Step = std::function<std::string(int reads_before, testing::ScriptedConsoleEvents&)>;
  explicit EventfulBytes(Step each_read) : step(std::move(each_read)) {}
  std::string Read(int) override { return step(reads++, *events); }
  void Discard() override {}
  Step step;
  testing::ScriptedConsoleEvents* events = nullptr;
  int reads = 0;
};

// The events that end a wait: a request to end while the program waits for
// a key, and the typed line counted from its start to every kind of end.
TEST(EventsTest, EndingWhileWaitingForAKeyEndsTheWait) {
  EventfulBytes bytes([](int, testing::ScriptedConsoleEvents& events) {
    events.End(15);
    return std::string();
  });
  DecodingKeyboard keyboard(bytes, TerminalCharset::Utf8());
  testing::MemoryDisplay display;
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  bytes.events = &console.events();
  try {
    console.WaitForKey();
    ADD_FAILURE() << "the wait did not end";
  } catch (const TerminationRequest& request) {
    EXPECT_EQ(request.signal_number, 15);
  }
  EXPECT_EQ(bytes.reads, 1);
  // A typed line ends at once, and counted as a typed line no longer.
  EXPECT_THROW(console.ReadTypedLine("OK"), TerminationRequest);
  EXPECT_EQ(console.events().typed_lines(), 1);
  EXPECT_FALSE(console.events().in_typed_line());
}

TEST(EventsTest, InterruptCountsOnlyWhileALineIsTyped) {
  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  console.events().Interrupt();  // before the line: not recorded
  keyboard.Send("ja\r");
  EXPECT_EQ(console.ReadTypedLine("OK"), "ja");
  EXPECT_EQ(console.events().typed_lines(), 1);
  EXPECT_FALSE(console.events().in_typed_line());
}

// Ctrl-Break from outside the keyboard (a SIGINT, a console control event)
// while the line is typed: the break, behind the typed text.
TEST(BreakEventTest, InterruptWhileTypingIsABreakBehindTheTypedText) {
  // Typed "ja", moved left, then the interrupt wakes the wait for keys.
  EventfulBytes bytes([](int reads_before, testing::ScriptedConsoleEvents& events) {
    if (reads_before == 0) return std::string("ja") + kLeft;
    events.Interrupt();
    return std::string();
  });
  DecodingKeyboard keyboard(bytes, TerminalCharset::Utf8());
  testing::MemoryDisplay display;
  ScriptedConsole console(Terminal({10, 5}, display, keyboard));
  bytes.events = &console.events();
  EXPECT_THROW(console.ReadTypedLine("OK"), BreakRequest);
  EXPECT_EQ(console.screen().cursor(), (CursorPosition{1, 7}));
  EXPECT_FALSE(console.screen().cursor_visible());
  EXPECT_EQ(bytes.reads, 2);
  EXPECT_FALSE(console.events().in_typed_line());
}

class StartScreenTest : public TerminalConsoleTest {
 protected:
  StartScreenTest() : TerminalConsoleTest({80, 25}) {}
};

TEST_F(StartScreenTest, RowsAndTheAnswerStandWhereTheyBelong) {
  console_.Clear();
  console_.ShowLine("");
  console_.ShowLine("");
  const std::string banner = "Programm zum umnumerieren von SCENERY.CFG Eintr\x84ge ";
  console_.Show(std::string(11, ' '));
  console_.ShowLine(banner);
  console_.Show(std::string(23, ' '));
  console_.ShowLine("von Velmarsch ");
  for (int row = 5; row <= 17; ++row) console_.ShowLine("");
  EXPECT_EQ(Type("Ist alles soweit OK (n)", "ja\r"), "ja");
  const Screen& screen = console_.screen();
  EXPECT_EQ(screen.Row(3), std::string(11, ' ') + banner + std::string(69 - banner.size(), ' '));
  EXPECT_EQ(screen.Row(4).substr(0, 37), std::string(23, ' ') + "von Velmarsch ");
  EXPECT_EQ(screen.Row(18).substr(0, 28), "Ist alles soweit OK (n)? ja ");
  EXPECT_EQ(screen.cursor(), (CursorPosition{19, 1}));
  EXPECT_EQ(screen.Row(25), std::string(80, ' '));
}

// Standard output redirected; the typing is echoed on the terminal.
class RedirectedOutputConsoleTest : public ::testing::Test {
 protected:
  testing::MemoryDisplay display_;
  testing::MemoryKeyboard keyboard_;
  testing::MemoryOutput output_;
  ScriptedConsole console_{WithOutputTo(output_, Terminal({10, 5}, display_, keyboard_))};
};

TEST_F(RedirectedOutputConsoleTest, ShownRowsPromptAndAnswerGoToStandardOutput) {
  console_.Clear();
  console_.ShowLine("");
  console_.Show("  ");
  console_.ShowLine("Zeile\n2");
  keyboard_.Send("ja\r");
  EXPECT_EQ(console_.ReadTypedLine("OK (n)"), "ja");
  console_.ShowLine("x");
  EXPECT_EQ(output_.bytes(), "\r\n  Zeile\r\n2\r\nOK (n)? ja\r\nx\r\n");
  // The screen shows only the typing.
  EXPECT_EQ(Picture(console_.screen()), "ja\n\n\n\n\n@2,1");
}

TEST_F(RedirectedOutputConsoleTest, LineFitCountsTheColumnsWritten) {
  console_.Show("1234567");
  console_.Show("abcd");
  console_.WriteStandardOutput("\r");
  console_.Show("ABCDEFGHIJ");
  console_.Flush();
  EXPECT_EQ(output_.bytes(), "1234567\r\nabcd\rABCDEFGHIJ");
}

TEST_F(RedirectedOutputConsoleTest, StandardOutputBytesAreWrittenAsTheyAre) {
  console_.WriteStandardOutput(
      "\nEingabe \x81\x62"
      "er\r\n");
  EXPECT_EQ(output_.bytes(),
            "\nEingabe \x81\x62"
            "er\r\n");
}

TEST_F(RedirectedOutputConsoleTest, ClearingStillClearsTheScreen) {
  keyboard_.Send("abc\r");
  console_.ReadTypedLine("");
  console_.Clear();
  EXPECT_EQ(Picture(console_.screen()), "\n\n\n\n\n@1,1");
}

TEST_F(RedirectedOutputConsoleTest, FailedWriteRaisesItsErrorAndAgainAtTheNextWrite) {
  output_.FailWith(ENOSPC);
  const ErrorNumber no_room = ErrorNumberFor(ENOSPC, FileStep::kWrite);
  EXPECT_EQ(testing::ErrorOf([&] { console_.ShowLine("abc"); }), no_room);
  // The report that follows can tell that it must go elsewhere.
  EXPECT_EQ(testing::ErrorOf([&] { console_.WriteStandardOutput("\r\nreport\r\n"); }), no_room);
  EXPECT_EQ(output_.writes(), 1);
  EXPECT_NO_THROW(console_.Flush());
}

// One write for each line end, and what is shown of a line before it is read.
TEST_F(RedirectedOutputConsoleTest, DialogueIsWrittenALineAtATime) {
  console_.Show("  ");
  console_.Show("Zeile");
  console_.ShowLine(" 1");
  EXPECT_EQ(output_.writes(), 1);
  console_.Show("zwei\ndrei");
  EXPECT_EQ(output_.writes(), 2);
  EXPECT_EQ(output_.bytes(), "  Zeile 1\r\nzwei\r\ndrei");
  keyboard_.Send("ja\r");
  console_.Show("OK");
  EXPECT_EQ(console_.ReadTypedLine(""), "ja");
  EXPECT_EQ(output_.writes(), 4) << "the prompt before the reading, then the answer";
  EXPECT_EQ(output_.bytes(), "  Zeile 1\r\nzwei\r\ndreiOK? ja\r\n");
  console_.Show("rest");
  EXPECT_EQ(output_.writes(), 4);
  console_.Restore();
  EXPECT_EQ(output_.writes(), 5);
  EXPECT_TRUE(output_.bytes().ends_with("\r\nrest"));
}

TEST(StandardErrorTest, TakesTheBytesAsTheyAreAndNeverRaises) {
  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  testing::MemoryOutput output;
  testing::MemoryOutput error_output;
  ConsoleDevices devices = WithOutputTo(output, Terminal({10, 5}, display, keyboard));
  devices.standard_error = &error_output;
  ScriptedConsole console(devices);
  error_output.TakeAtMost(3);
  console.WriteStandardError("\r\nBericht\r\n");
  EXPECT_EQ(error_output.bytes(), "\r\nBericht\r\n");
  EXPECT_EQ(output.bytes(), "");
  error_output.FailWith(EBADF);
  EXPECT_NO_THROW(console.WriteStandardError("lost"));
}

// Standard input redirected from the given bytes.
class RedirectedInputConsoleTest : public ::testing::Test {
 protected:
  struct Setup {
    explicit Setup(std::string input, bool output_is_console = true)
        : input_bytes(std::move(input), 3), console(Devices(output_is_console)) {}
    ConsoleDevices Devices(bool output_is_console) {
      ConsoleDevices devices = WithInputFrom(input_bytes, Terminal({10, 5}, display, keyboard));
      return output_is_console ? devices : WithOutputTo(output, devices);
    }
    testing::MemoryDisplay display;
    testing::MemoryKeyboard keyboard;
    testing::MemoryInput input_bytes;
    testing::MemoryOutput output;
    ScriptedConsole console;
  };
};

// CR LF is one line end; a CR alone and an LF alone are one each.
TEST_F(RedirectedInputConsoleTest, LinesEndAtCrLfAtCrAndAtLf) {
  Setup setup(
      "J\r\nab\x08"
      "c\nd\r\re\n\r\n");
  EXPECT_EQ(setup.console.ReadTypedLine("OK"), "J");
  EXPECT_EQ(setup.console.ReadTypedLine(""), "ac");
  EXPECT_EQ(setup.console.ReadTypedLine(""), "d");
  EXPECT_EQ(setup.console.ReadTypedLine(""), "");
  EXPECT_EQ(setup.console.ReadTypedLine(""), "e");
  EXPECT_EQ(setup.console.ReadTypedLine(""), "");  // LF, then CR LF: two ends
  EXPECT_EQ(testing::ErrorOf([&] { setup.console.ReadTypedLine(""); }), error::kInputPastEnd);
}

TEST_F(RedirectedInputConsoleTest, LineFeedAfterACarriageReturnAtTheEndOfTheInputEndsNothing) {
  Setup setup("J\r\n");
  EXPECT_EQ(setup.console.ReadTypedLine("OK"), "J");
  EXPECT_EQ(testing::ErrorOf([&] { setup.console.ReadTypedLine(""); }), error::kInputPastEnd);
}

TEST_F(RedirectedInputConsoleTest, EndOfInputBeforeTheLineEndsRaises62) {
  for (const char* input : {"", "J", "\x1b"}) {
    Setup setup(input);
    EXPECT_EQ(testing::ErrorOf([&] { setup.console.ReadTypedLine("OK"); }), error::kInputPastEnd)
        << input;
  }
}

TEST_F(RedirectedInputConsoleTest, ByteThreeIsTheBreakBehindTheTypedText) {
  Setup setup("ja\x1d\x03rest\r");
  EXPECT_THROW(setup.console.ReadTypedLine("OK"), BreakRequest);
  setup.console.WriteStandardOutput("*Unterbrochen*");
  EXPECT_EQ(Picture(setup.console.screen()), "OK? ja*Unt\nerbrochen*\n\n\n\n@2,11");
}

TEST_F(RedirectedInputConsoleTest, WithBothRedirectedNothingIsEchoed) {
  Setup setup("ja\r", false);
  EXPECT_EQ(setup.console.ReadTypedLine("OK"), "ja");
  EXPECT_EQ(setup.output.bytes(), "OK? \r\n");
  EXPECT_EQ(Picture(setup.console.screen()), "\n\n\n\n\n@1,1");
}

TEST(NoTerminalConsoleTest, EverythingWorksWithTheScreenShownNowhere) {
  testing::MemoryInput input("J\r");
  testing::MemoryOutput output;
  ConsoleDevices devices = WithOutputTo(output, WithInputFrom(input, {}));
  devices.display = nullptr;
  ScriptedConsole console(devices);
  console.Clear();
  console.ShowLine("a");
  EXPECT_EQ(console.ReadTypedLine(""), "J");
  console.DiscardTypeahead();
  console.WaitForKey();
  console.Restore();
  EXPECT_EQ(output.bytes(), "a\r\n? \r\n");
}

// --- A terminal used line by line ---

// Both sides on a line terminal of 10 columns.
ConsoleDevices OnLineTerminal(testing::MemoryLineTerminal& lines, Keyboard& keyboard) {
  ConsoleDevices devices;
  devices.size = {10, 5};
  devices.display = &lines;
  devices.line_terminal = &lines;
  devices.keyboard = &keyboard;
  return devices;
}

// A dialogue with everything the console shows: line ends in and after
// texts, the line-fit rule, clearing, a typed line, the bytes of an end.
void RunDialogue(ScriptedConsole& console, testing::MemoryKeyboard& keyboard) {
  console.Clear();
  console.ShowLine("");
  console.Show("  ");
  console.ShowLine("Zeile\n2");
  console.Show("1234567");
  console.Show("abcd");
  console.Clear();
  console.ShowLine("");
  keyboard.Send("ja\r");
  EXPECT_EQ(console.ReadTypedLine("OK (n)"), "ja");
  console.Show("Eintr\x84ge");
  console.WriteStandardOutput("\r\nBericht\r\n");
  console.Show("rest");
  console.Restore();
}

class LineTerminalConsoleTest : public ::testing::Test {
 protected:
  std::string Type(std::string_view prompt, const std::vector<std::string>& reads) {
    for (const std::string& bytes : reads) keyboard_.Send(bytes);
    return console_.ReadTypedLine(prompt);
  }

  testing::MemoryLineTerminal lines_;
  testing::MemoryKeyboard keyboard_;
  ScriptedConsole console_{OnLineTerminal(lines_, keyboard_)};
};

// Clearing sends nothing, so the terminal gets exactly what a redirected
// standard output gets, the typed line echoed where that has it.
TEST_F(LineTerminalConsoleTest, TerminalGetsTheBytesOfARedirectedStandardOutput) {
  RunDialogue(console_, keyboard_);
  EXPECT_EQ(lines_.bytes(),
            "\r\n  Zeile\r\n2\r\n1234567\r\nabcd\r\nOK (n)? ja\r\nEintr\x84ge\r\nBericht\r\nrest");
  EXPECT_EQ(lines_.restores(), 1);

  testing::MemoryDisplay display;
  testing::MemoryKeyboard keyboard;
  testing::MemoryOutput output;
  ScriptedConsole redirected(WithOutputTo(output, Terminal({10, 5}, display, keyboard)));
  RunDialogue(redirected, keyboard);
  EXPECT_EQ(output.bytes(), lines_.bytes());
}

TEST_F(LineTerminalConsoleTest, TypingIsEchoedAndBackspaceErasesWithBsSpaceBs) {
  EXPECT_EQ(Type("OK", {"n", "x", "\x7f", "\x08", "j", "\r"}), "j");
  EXPECT_EQ(lines_.bytes(), "OK? nx\b \b\b \bj\r\n");
}

// Keys that arrive together are applied first: the echo shows what they made.
TEST_F(LineTerminalConsoleTest, KeysOfOneReadAreEchoedAsTheLineTheyMade) {
  EXPECT_EQ(Type("", {"nx\x7f\x7fja\r"}), "ja");
  EXPECT_EQ(lines_.bytes(), "? ja\r\n");
}

// Every key of the line editor keeps working; the echo moves with BS and by
// printing again.
TEST_F(LineTerminalConsoleTest, EditingKeysInsideTheLineWork) {
  EXPECT_EQ(Type("", {"jx", std::string{kHome}, std::string{kInsert} + "a", "\x1b[C", "\r"}),
            "ajx");
  EXPECT_EQ(lines_.bytes(),
            "? jx"
            "\b\b"     // Home
            "ajx\b\b"  // a inserted before j
            "j"        // Right
            "\r\n");
  lines_.Take();
  EXPECT_EQ(Type("", {"abc", std::string{kEsc}, "", "d\r"}), "d");  // "": no sequence follows
  EXPECT_EQ(lines_.bytes(), "? abc\b\b\b   \b\b\bd\r\n");
}

TEST_F(LineTerminalConsoleTest, EnterInsideTheLineEndsItFromThere) {
  EXPECT_EQ(Type("", {"ja", std::string{kLeft}, "\r"}), "ja");
  EXPECT_EQ(lines_.bytes(), "? ja\b\r\n");
  console_.ShowLine("next");
  EXPECT_TRUE(lines_.bytes().ends_with("\r\nnext\r\n"));
}

TEST_F(LineTerminalConsoleTest, CtrlCLeavesTheCursorBehindTheTypedText) {
  keyboard_.Send("ja");
  keyboard_.Send(std::string{kLeft});
  keyboard_.Send(std::string{kBreak});
  EXPECT_THROW(console_.ReadTypedLine("OK (n)"), BreakRequest);
  console_.WriteStandardOutput("*Unterbrochen*");
  EXPECT_EQ(lines_.bytes(), "OK (n)? ja\ba*Unterbrochen*");
}

TEST_F(LineTerminalConsoleTest, RefusedKeysRingTheBell) {
  const std::string full(LineEditor::kMaxLength, 'a');
  EXPECT_EQ(Type("", {full, "b", "\x1b[A", "\r"}), full);  // one too many, and Up
  EXPECT_EQ(lines_.bytes(), "? " + full + "\a\a\r\n");
}

// Ctrl+T has no key row to show labels on; the typed characters stay
// characters.
TEST_F(LineTerminalConsoleTest, KeyLabelsShowNothing) {
  EXPECT_EQ(Type("", {std::string{kLabels}, "j\r"}), "j");
  console_.Clear();
  EXPECT_EQ(lines_.bytes(), "? j\r\n");
}

TEST_F(LineTerminalConsoleTest, KeyWaitEchoesNothingAndDiscardsTheRest) {
  keyboard_.Send("x");
  console_.WaitForKey();
  console_.DiscardTypeahead();
  EXPECT_EQ(lines_.bytes(), "");
  EXPECT_EQ(keyboard_.discards(), 2);
}

TEST_F(LineTerminalConsoleTest, RestoreWritesWhatIsLeftAndGivesTheTerminalBackOnce) {
  console_.Show("rest");
  EXPECT_EQ(lines_.bytes(), "");
  console_.Restore();
  console_.Restore();
  EXPECT_EQ(lines_.bytes(), "rest");
  EXPECT_EQ(lines_.restores(), 1);
}

TEST_F(LineTerminalConsoleTest, TerminalThatCannotBeWrittenIsADeviceError) {
  lines_.FailWith(EIO);
  EXPECT_EQ(testing::ErrorOf([&] { console_.ShowLine("abc"); }), error::kDeviceIoError);
  keyboard_.Send("j");
  EXPECT_EQ(testing::ErrorOf([&] { console_.ReadTypedLine(""); }), error::kDeviceIoError);
}

// Standard output redirected: the prompt and the line go there, the typing
// is echoed on the line terminal and ends its line.
TEST(LineTerminalRedirectedTest, OutputRedirectedEchoesTheTypingOnTheTerminal) {
  testing::MemoryLineTerminal lines;
  testing::MemoryKeyboard keyboard;
  testing::MemoryOutput output;
  ScriptedConsole console(WithOutputTo(output, OnLineTerminal(lines, keyboard)));
  console.ShowLine("Zeile");
  keyboard.Send("jx");
  keyboard.Send("\x7f\r");
  EXPECT_EQ(console.ReadTypedLine("OK"), "j");
  console.ShowLine("x");
  EXPECT_EQ(output.bytes(), "Zeile\r\nOK? j\r\nx\r\n");
  EXPECT_EQ(lines.bytes(), "jx\b \b\r\n");
}

// Standard input redirected: the dialogue and the line as read go to the
// line terminal.
TEST(LineTerminalRedirectedTest, InputRedirectedShowsTheLinesAsRead) {
  testing::MemoryLineTerminal lines;
  testing::MemoryKeyboard no_keys;
  testing::MemoryInput input("J\rja\x1d\x03");
  ScriptedConsole console(WithInputFrom(input, OnLineTerminal(lines, no_keys)));
  EXPECT_EQ(console.ReadTypedLine("OK"), "J");
  EXPECT_THROW(console.ReadTypedLine("OK"), BreakRequest);
  console.WriteStandardOutput("*Unterbrochen*");
  EXPECT_EQ(lines.bytes(), "OK? J\r\nOK? ja\ba*Unterbrochen*");
}

}  // namespace
}  // namespace kelda::runtime
