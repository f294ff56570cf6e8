// The key wait of a console window that closes with the program, over a
// console in memory: GetConsoleProcessList answering 1 (a double click in
// Explorer, a file dropped onto kelda.exe) or 2 (a shell's console).
#include "runtime/start/win32_lone_console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/console/standard_console.h"
#include "runtime/console/win32/win32_console_screens.h"
#include "runtime/files/channels.h"
#include "testing/memory_file_system.h"
#include "testing/scripted_console_events.h"
#include "testing/win32_console_over_recording.h"
#include "testing/win32_recording_console.h"

namespace kelda::runtime {
namespace {

using testing::ConsoleOverRecording;
using testing::RecordingConsole;

// The key wait as the console shows it, in UTF-8.
const std::string kKeyWaitShown =
    "\r\nBeliebige Taste zum Fortfahren dr\xc3\xbc"
    "cken\r\n";

void NoPause() {}

// A key that comes at the first wait; before it, the pause's discard.
void KeyAtTheFirstWait(RecordingConsole& console) {
  console.during_waits = {[](RecordingConsole& c) { c.Arrive(c.Typed(L" ")); }};
}

void Finish(ChannelTable&, Console& console) {
  console.ShowLine("FERTIG!");
}

TEST(LoneConsoleTest, FertigWaitsForAKeyInAConsoleOfItsOwnAndNotInAShells) {
  const struct {
    DWORD processes;
    bool key_wait;
  } cases[] = {{1, true}, {2, false}, {3, false}};
  for (const auto& c : cases) {
    RecordingConsole console(80, 25);
    console.processes = c.processes;
    testing::MemoryFileSystem files;
    ChannelTable channels(files);
    ConsoleOverRecording over(console);
    if (c.key_wait) KeyAtTheFirstWait(console);
    const ProgramEnd end =
        RunProgramWith(channels, over.standard, Finish, EndKeyWaitsIn(console), NoPause);
    EXPECT_EQ(end.exit_code, 0);
    const std::string shown = console.WrittenUtf8();
    const std::size_t fertig = shown.find("FERTIG!");
    ASSERT_NE(fertig, std::string::npos) << shown;
    const std::size_t key_wait = shown.find(
        "Beliebige Taste zum Fortfahren dr\xc3\xbc"
        "cken");
    EXPECT_EQ(key_wait != std::string::npos, c.key_wait) << c.processes << ": " << shown;
    if (c.key_wait) {
      EXPECT_GT(key_wait, fertig);
      EXPECT_TRUE(console.input.empty()) << "the key is taken";
      EXPECT_FALSE(console.waits.empty());
    } else {
      EXPECT_TRUE(console.waits.empty()) << c.processes;
    }
  }
}

// What main does after the line that refuses a command line (or any other
// answer to it), before the run-time's console is there.
TEST(LoneConsoleTest, TheEndBeforeTheConsoleWaitsForAKeyInAConsoleOfItsOwn) {
  const struct {
    DWORD processes;
    HANDLE input;
    HANDLE output;
    std::string shown;
  } cases[] = {
      {1, RecordingConsole::kInput, RecordingConsole::kOutput, kKeyWaitShown},
      {2, RecordingConsole::kInput, RecordingConsole::kOutput, ""},  // a shell's console
      {0, RecordingConsole::kInput, RecordingConsole::kOutput, ""},  // no console
      {1, nullptr, RecordingConsole::kOutput, ""},                   // input not the console
      {1, RecordingConsole::kInput, nullptr, ""},                    // output not the console
  };
  for (const auto& c : cases) {
    RecordingConsole console(80, 25);
    console.processes = c.processes;
    console.Arrive(console.Typed(L"typed ahead"));
    if (!c.shown.empty()) KeyAtTheFirstWait(console);
    KeyWaitBeforeTheConsole(console, c.input, c.output, NoPause);
    EXPECT_EQ(console.WrittenUtf8(), c.shown) << c.processes;
    if (c.shown.empty()) {
      EXPECT_TRUE(console.waits.empty());
      EXPECT_EQ(console.input.size(), 1u) << "what was typed stays";
    } else {
      EXPECT_EQ(console.waits, (std::vector<DWORD>{INFINITE}));
      EXPECT_TRUE(console.input.empty());
      EXPECT_EQ(console.flushes, 2) << "before the key, and its rest after it";
    }
  }
}

TEST(LoneConsoleTest, AConsoleThatFailsEndsTheWait) {
  RecordingConsole console(80, 25);
  console.processes = 1;
  // Nothing ever comes: the recording console's wait without end throws,
  // as a console whose input cannot be read raises its error.
  KeyWaitBeforeTheConsole(console, RecordingConsole::kInput, RecordingConsole::kOutput, NoPause);
  EXPECT_EQ(console.WrittenUtf8(),
            "\r\nBeliebige Taste zum Fortfahren dr\xc3\xbc"
            "cken");
}

}  // namespace
}  // namespace kelda::runtime
