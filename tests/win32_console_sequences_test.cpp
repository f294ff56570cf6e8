// The Windows console in the mode of virtual-terminal sequences, as Windows
// 10 and 11 draw it (Wine shows the sequences as text, so there it is
// always drawn cell by cell): the whole dialogue runs over a recording
// console, and the bytes it writes are those that the terminal of the POSIX
// build is sent for the same keys, after the one question the POSIX
// terminal is asked (where its cursor stands), which the console answers
// without being asked.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console/decoding_keyboard.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/terminal.h"
#include "runtime/console/terminal_charset.h"
#include "runtime/console/win32/win32_console_screens.h"
#include "runtime/files/channels.h"
#include "testing/memory_file_system.h"
#include "testing/scripted_console_events.h"
#include "testing/win32_recording_console.h"
#include "tool/program_flow.h"

namespace kelda {
namespace {

using runtime::ConsoleDevices;
using testing::RecordingConsole;

constexpr std::string_view kCursorQuestion = "\x1b[6n";
constexpr std::string_view kProbe = "\x1b[0m";

// A terminal of the POSIX build in memory: it answers the question for its
// cursor (at the top left), then gives one scripted string of bytes a read.
class MemoryTerminal final : public runtime::TerminalDevice, public runtime::TerminalControl {
 public:
  struct Exhausted : std::runtime_error {
    Exhausted() : std::runtime_error("the terminal was read with nothing left to come") {}
  };

  int Write(std::string_view bytes) override {
    written.append(bytes);
    if (bytes.find(kCursorQuestion) != std::string_view::npos) reads.push_front("\x1b[1;1R");
    return 0;
  }
  std::optional<runtime::ScreenSize> Size() override { return runtime::ScreenSize{80, 25}; }
  int Read(int, runtime::TerminalInput& input) override {
    if (reads.empty()) throw Exhausted();
    input.bytes = reads.front();
    reads.pop_front();
    return 0;
  }

  int EnterRawMode(std::size_t& typed_before) override {
    typed_before = 0;
    return 0;
  }
  void RestoreModes() noexcept override {}
  void PrepareSignalBytes(std::string_view, std::string_view) noexcept override {}

  std::string written;
  std::deque<std::string> reads;
};

// The keys of the dialogue, one read each: an answer over two rows with a
// comma in it (asked again), the key labels on, then "j" and Enter; the
// pass and the end screen follow.
const std::string kAnswerOverTwoRows = "ja,bitte" + std::string(60, 'x');
std::vector<std::string> DialogueKeys() {
  std::vector<std::string> keys;
  for (char c : kAnswerOverTwoRows) keys.emplace_back(1, c);
  keys.emplace_back("\r");
  keys.emplace_back("\x14");  // Ctrl+T
  keys.emplace_back("j");
  keys.emplace_back("\r");
  return keys;
}

std::vector<INPUT_RECORD> EventsOf(const std::string& key) {
  if (key == "\x14") return RecordingConsole::Ctrl('T');
  return RecordingConsole::Typed(std::wstring(key.begin(), key.end()));
}

const std::string kScenery = "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n";

// Runs the dialogue to its end over `devices`, then gives the console back.
void RunDialogue(const ConsoleDevices& devices, runtime::ConsoleEvents& events,
                 testing::MemoryFileSystem& files) {
  files.AddFile("SCENERY.NEW", kScenery);
  runtime::ChannelTable channels(files);
  runtime::StandardConsole console(devices, events);
  tool::ProgramFlow(channels, console);
  console.Restore();
}

TEST(Win32ConsoleSequencesTest, TheDialogueWritesTheBytesOfThePosixTerminal) {
  // The POSIX build.
  MemoryTerminal terminal;
  for (const std::string& key : DialogueKeys()) terminal.reads.push_back(key);
  testing::MemoryFileSystem posix_files;
  {
    runtime::Terminal over(terminal, terminal, runtime::TerminalCharset::Utf8());
    runtime::DecodingKeyboard keyboard(over, runtime::TerminalCharset::Utf8());
    ConsoleDevices devices;
    devices.size = over.size();
    devices.cursor = over.start();
    devices.display = &over;
    devices.keyboard = &keyboard;
    testing::ScriptedConsoleEvents events;
    RunDialogue(devices, events, posix_files);
  }

  // The Windows build over a console that acts on the sequences.
  RecordingConsole console(80, 25, 300);
  for (const std::string& key : DialogueKeys()) console.Arrive(EventsOf(key));
  testing::MemoryFileSystem windows_files;
  {
    std::optional<runtime::Win32ConsoleParts> parts;
    parts.emplace(console, RecordingConsole::kInput, RecordingConsole::kOutput,
                  RecordingConsole::kWake);
    ASSERT_TRUE(parts->virtual_terminal());
    ConsoleDevices devices;
    parts->AddTo(devices);
    testing::ScriptedConsoleEvents signals;
    runtime::Win32ConsoleEvents events(signals, parts);
    RunDialogue(devices, events, windows_files);
  }

  ASSERT_TRUE(terminal.written.starts_with(kCursorQuestion));
  const std::string posix = terminal.written.substr(kCursorQuestion.size());
  // The console was first asked whether it acts on the sequences, with the
  // normal attribute.
  ASSERT_TRUE(console.WrittenUtf8().starts_with(kProbe));
  const std::string windows = console.WrittenUtf8().substr(kProbe.size());
  EXPECT_EQ(windows, posix);
  // The dialogue went where it was meant to: both made the file, and the
  // two-row answer, the key labels, the umlauts and the end are in the bytes.
  EXPECT_EQ(windows_files.Content("SCENERY.CFG"), posix_files.Content("SCENERY.CFG"));
  EXPECT_EQ(windows_files.Content("SCENERY.CFG"), "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n");
  for (const std::string_view part :
       {std::string_view("x\x1b"), std::string_view("FERTIG!"),
        std::string_view("Eintr\xc3\xa4gen"), std::string_view("Eingabe korrigieren")}) {
    EXPECT_NE(windows.find(part), std::string::npos) << part;
  }
  EXPECT_NE(windows.find("1       2       3"), std::string::npos) << "the key labels";
  EXPECT_TRUE(console.input.empty()) << "every key was read";
  // The modes and the cursor's look as found.
  EXPECT_EQ(console.input_mode,
            DWORD{ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT});
  EXPECT_EQ(console.output_mode, DWORD{ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT});
  EXPECT_EQ(console.cursor.dwSize, 25u);
  EXPECT_TRUE(console.cursor.bVisible);
}

}  // namespace
}  // namespace kelda
