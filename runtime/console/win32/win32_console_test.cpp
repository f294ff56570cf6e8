// The Windows console's backend over a console in memory: the waits for
// keys, the window that is watched for a new size, the cells and colours of
// the window the program started in, the beep, and the keys typed before
// Ctrl-Break. What a real console does and Wine's does not.
#include "runtime/console/win32/win32_console.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/win32/win32_console_screens.h"
#include "testing/key_names.h"
#include "testing/scripted_console_events.h"
#include "testing/win32_console_over_recording.h"
#include "testing/win32_recording_console.h"

namespace kelda::runtime {
namespace {

using testing::KeysOf;
using testing::ConsoleOverRecording;
using testing::RecordingConsole;

constexpr DWORD kPoll = Win32ConsoleKeyboard::kWindowPollMs;

// --- The wait for keys ---------------------------------------------------

TEST(Win32ConsoleKeyboardTest, AWindowThatChangesInsideItsBufferIsANewSize) {
  RecordingConsole console(80, 25, 300);
  bool resize = false;
  Win32ConsoleKeyboard keyboard(console, RecordingConsole::kInput, RecordingConsole::kWake,
                                RecordingConsole::kOutput, resize);
  // The user drags the window taller during the third wait; no event tells.
  console.during_waits = {{}, {}, [](RecordingConsole& c) { c.MoveWindow(0, 30); }};
  EXPECT_TRUE(keyboard.Read().empty());
  EXPECT_EQ(console.waits, (std::vector<DWORD>{kPoll, kPoll, kPoll}));
  EXPECT_TRUE(std::exchange(resize, false));
  // The same size again is nothing new: the keys that come are the answer.
  console.waits.clear();
  console.during_waits = {{}, [](RecordingConsole& c) { c.Arrive(c.Typed(L"j")); }};
  EXPECT_EQ(keyboard.Read(), KeysOf("j"));
  EXPECT_EQ(console.waits.size(), 2u);
  EXPECT_FALSE(std::exchange(resize, false));
}

TEST(Win32ConsoleKeyboardTest, AWindowMovedInItsBufferIsNoNewSize) {
  RecordingConsole console(80, 25, 300);
  bool resize = false;
  Win32ConsoleKeyboard keyboard(console, RecordingConsole::kInput, RecordingConsole::kWake,
                                RecordingConsole::kOutput, resize);
  // The wait goes on over the move and ends with the keys that come.
  console.during_waits = {[](RecordingConsole& c) { c.MoveWindow(100, 25); },
                          {},
                          [](RecordingConsole& c) { c.Arrive(c.Typed(L"j")); }};
  EXPECT_EQ(keyboard.Read(), KeysOf("j"));
  EXPECT_EQ(console.waits.size(), 3u);
  EXPECT_FALSE(std::exchange(resize, false));
}

TEST(Win32ConsoleKeyboardTest, WithoutAWindowToWatchTheWaitHasNoSlices) {
  RecordingConsole console(80, 25);
  bool resize = false;
  Win32ConsoleKeyboard keyboard(console, RecordingConsole::kInput, RecordingConsole::kWake, nullptr,
                                resize);
  console.Arrive(console.Typed(L"n"));
  EXPECT_EQ(keyboard.Read(), KeysOf("n"));
  EXPECT_EQ(console.waits, (std::vector<DWORD>{INFINITE}));
}

TEST(Win32ConsoleKeyboardTest, TheWakeEventEndsTheWaitWithTheKeysAlreadyQueued) {
  RecordingConsole console(80, 25);
  bool resize = false;
  Win32ConsoleKeyboard keyboard(console, RecordingConsole::kInput, RecordingConsole::kWake,
                                RecordingConsole::kOutput, resize);
  console.during_waits = {[](RecordingConsole& c) { c.wake_set = true; }};
  EXPECT_TRUE(keyboard.Read().empty());
  // The wake event and keys together: the keys are taken.
  console.wake_set = true;
  console.wake_before_input = true;
  console.Arrive(console.Typed(L"ja"));
  EXPECT_EQ(keyboard.Read(), KeysOf("ja"));
}

// --- The keys typed before Ctrl-Break ------------------------------------

TEST(Win32ConsoleTest, KeysTypedBeforeCtrlBreakAreTypedBeforeTheBreak) {
  RecordingConsole console(80, 25);
  ConsoleOverRecording over(console);
  // Keys are queued when the control handler records Ctrl-Break.
  console.during_waits = {[&over](RecordingConsole& c) {
    c.Arrive(c.Typed(L"ja"));
    over.signals.Interrupt();
    c.wake_set = true;
  }};
  console.written.clear();
  EXPECT_THROW(over.standard.ReadTypedLine("Frage"), BreakRequest);
  EXPECT_NE(console.WrittenUtf8().find("ja"), std::string::npos) << console.WrittenUtf8();
  EXPECT_FALSE(over.signals.TakeInterrupt());
  over.standard.Restore();
}

// A window dragged taller inside its buffer, while the question waits: the
// screen is laid out again for 30 rows, its scroll region above the new key
// row, before the typing goes on.
TEST(Win32ConsoleTest, AWindowDraggedTallerIsTakenAsANewSizeWhileTheQuestionWaits) {
  RecordingConsole console(80, 25, 300);
  ConsoleOverRecording over(console);
  console.during_waits = {{},
                          [](RecordingConsole& c) { c.MoveWindow(0, 30); },
                          {},
                          [](RecordingConsole& c) { c.Arrive(c.Typed(L"j\r")); }};
  console.written.clear();
  EXPECT_EQ(over.standard.ReadTypedLine("Frage"), "j");
  const std::string bytes = console.WrittenUtf8();
  const std::size_t new_region = bytes.find("\x1b[1;29r");
  ASSERT_NE(new_region, std::string::npos) << bytes;
  EXPECT_LT(new_region, bytes.rfind('j')) << bytes;
  over.standard.Restore();
}

// --- Cells and colours -----------------------------------------------------

// A console that takes the mode of sequences but shows them as text: it is
// drawn cell by cell.
RecordingConsole CellConsole(int buffer_rows, int top) {
  RecordingConsole console(80, 25, buffer_rows, top);
  console.acts_on_sequences = false;
  return console;
}

TEST(Win32ConsoleCellsTest, AConsoleThatShowsTheSequencesAsTextIsDrawnCellByCell) {
  RecordingConsole console = CellConsole(25, 0);
  Win32ConsoleModes modes(console, RecordingConsole::kInput, RecordingConsole::kOutput);
  ASSERT_EQ(modes.TakeOver(), 0);
  EXPECT_FALSE(modes.virtual_terminal());
  // The output mode as found, the probe's cells and the cursor put back.
  EXPECT_EQ(console.output_mode, DWORD{ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT});
  EXPECT_EQ(console.BufferRow(0), L"");
  EXPECT_EQ(console.info.dwCursorPosition.X, 0);
  modes.GiveBack();
}

TEST(Win32ConsoleCellsTest, DrawsInTheWindowItStartedInWhenTheUserScrollsBack) {
  RecordingConsole console = CellConsole(300, 200);
  console.info.dwCursorPosition = COORD{0, 203};  // row 4 of the window
  Win32ConsoleModes modes(console, nullptr, RecordingConsole::kOutput);
  ASSERT_EQ(modes.TakeOver(), 0);
  Win32CellScreen display(console, RecordingConsole::kOutput, modes);
  EXPECT_EQ(display.start(), (CursorPosition{4, 1}));
  Screen screen(display.size());
  screen.MoveCursor(display.start());
  for (char c : std::string("FERTIG")) screen.PutCharacter(static_cast<std::uint8_t>(c));
  console.MoveWindow(40, 25);  // scrolled back
  display.Present(screen);
  EXPECT_EQ(console.BufferRow(203), L"FERTIG");
  EXPECT_EQ(console.BufferRow(43), L"");
  EXPECT_EQ(console.info.dwCursorPosition.Y, 203);
  screen.Clear();
  display.Present(screen);
  EXPECT_EQ(console.BufferRow(203), L"");
  for (COORD at : console.character_writes) {
    EXPECT_GE(at.Y, 200);
    EXPECT_LE(at.Y, 224);
  }
  display.Restore(screen);
}

TEST(Win32ConsoleCellsTest, ANewSizeIsDrawnInTheWindowAsItStandsThen) {
  RecordingConsole console = CellConsole(300, 200);
  Win32ConsoleModes modes(console, nullptr, RecordingConsole::kOutput);
  ASSERT_EQ(modes.TakeOver(), 0);
  Win32CellScreen display(console, RecordingConsole::kOutput, modes);
  EXPECT_EQ(display.Size(), display.size()) << "the same size";
  console.MoveWindow(180, 30);
  ASSERT_EQ(display.Size(), (ScreenSize{80, 30}));
  Screen screen(ScreenSize{80, 30});
  screen.PutCharacter('x');
  display.Present(screen);
  EXPECT_EQ(console.BufferRow(180), L"x");
  display.Restore(screen);
}

TEST(Win32ConsoleCellsTest, CellsAndScrolledRowsTakeTheColoursTheConsoleHadAtStart) {
  constexpr WORD kYellowOnBlue =
      FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
  RecordingConsole console = CellConsole(25, 0);
  console.info.wAttributes = kYellowOnBlue;
  console.info.dwCursorPosition = COORD{0, 24};  // on the key row: the window moves up first
  Win32ConsoleModes modes(console, nullptr, RecordingConsole::kOutput);
  ASSERT_EQ(modes.TakeOver(), 0);
  Win32CellScreen display(console, RecordingConsole::kOutput, modes);
  Screen screen(display.size());
  screen.MoveCursor(display.start());
  screen.PutCharacter('x');
  screen.EndLine();
  display.Present(screen);
  ASSERT_FALSE(console.filled_attributes.empty());
  for (WORD attribute : console.filled_attributes) EXPECT_EQ(attribute, kYellowOnBlue);
  ASSERT_FALSE(console.scrolls.empty());
  for (const RecordingConsole::ScrollCall& scroll : console.scrolls) {
    EXPECT_EQ(scroll.fill.Attributes, kYellowOnBlue);
  }
  display.Restore(screen);
}

TEST(Win32ConsoleCellsTest, BeepsWithTheBellWhereTheConsoleActsOnItElseWithTheKernel) {
  const struct {
    DWORD output_mode;
    int bells;
    int kernel_beeps;
  } cases[] = {
      {ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT, 1, 0},
      {ENABLE_WRAP_AT_EOL_OUTPUT, 0, 1},
  };
  for (const auto& c : cases) {
    RecordingConsole console = CellConsole(25, 0);
    console.output_mode = c.output_mode;
    Win32ConsoleModes modes(console, nullptr, RecordingConsole::kOutput);
    ASSERT_EQ(modes.TakeOver(), 0);
    Win32ConsoleCells cells(console, RecordingConsole::kOutput, modes);
    cells.Beep();
    EXPECT_EQ(console.bells, c.bells) << c.output_mode;
    EXPECT_EQ(console.kernel_beeps, c.kernel_beeps) << c.output_mode;
    modes.GiveBack();
  }
}

}  // namespace
}  // namespace kelda::runtime
