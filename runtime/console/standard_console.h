// The console over its screen model, the display, the keyboard and the
// standard streams. Standard input and output each are either the console or
// redirected; the console flags say which, and each operation takes its
// path from them. The console owns its screen: a display shows it and tells
// of a new size, and the console resizes the model and draws the typed line
// again itself.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/console_streams.h"
#include "runtime/console/line_echo.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/line_terminal.h"
#include "runtime/console/redirected_input.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/screen.h"
#include "runtime/console/typed_line_view.h"

namespace kelda::runtime {

// What the console works on. A device that is not there is null: without a
// display the console keeps a screen that is shown nowhere. The keyboard is
// needed while standard input is the console, the streams while they are
// redirected; standard error takes what standard output could not.
struct ConsoleDevices {
  bool input_is_console = true;
  bool output_is_console = true;
  // The screen as found: its size, and where the output begins.
  ScreenSize size;
  CursorPosition cursor;
  Display* display = nullptr;
  // Instead of a display, a terminal without escape sequences: what the
  // screen would show goes to it as to a redirected standard output, and
  // typed lines are echoed on it.
  LineTerminal* line_terminal = nullptr;
  Keyboard* keyboard = nullptr;
  ByteInput* standard_input = nullptr;
  ByteOutput* standard_output = nullptr;
  ByteOutput* standard_error = nullptr;
};

class StandardConsole : public Console {
 public:
  explicit StandardConsole(const ConsoleDevices& devices);
  ~StandardConsole() override;

  bool InputIsConsole() const override { return devices_.input_is_console; }
  bool OutputIsConsole() const override { return devices_.output_is_console; }
  void Clear() override;
  void Show(std::string_view text) override;
  void ShowLine(std::string_view text) override;
  std::string ReadTypedLine(std::string_view prompt) override;
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) noexcept override;
  void Flush() override;
  void DiscardTypeahead() override;
  void WaitForKey() override;
  void Restore() override;

  const Screen& screen() const noexcept { return screen_; }

 private:
  enum class Outcome { kGoOn, kAccepted, kInterrupted };

  // The line being typed: its editor and where it stands on the screen.
  struct TypedLine {
    explicit TypedLine(Screen& screen) : view(screen) {}
    LineEditor editor;
    TypedLineView view;
    LineEcho echo;  // on a line terminal
  };

  void ShowOnScreen(std::string_view text);
  void LineFeedOnScreen();
  std::string ReadFromKeyboard();
  std::string ReadFromStandardInput();
  void ReadKeys();
  // Feeds the waiting keys to the editor until one ends the line; characters
  // that came in one read go in groups.
  Outcome ApplyWaitingKeys();
  Outcome Take(EditEffects effects);
  void DrawTypedLine();
  void Beep();
  void SendToLineTerminal(std::string_view bytes);
  std::string Accept();
  [[noreturn]] void Interrupt();
  void CheckSignals();
  // Takes up a new size of the display: the model and the typed line.
  void FollowDisplaySize();
  void Present();

  ConsoleDevices devices_;
  Screen screen_;
  // Keys read but not used yet: those behind the Enter that ended a line
  // belong to the next line.
  std::deque<Key> waiting_keys_;
  std::optional<RedirectedOutput> redirected_output_;
  std::optional<RedirectedInput> redirected_input_;
  // A CR from redirected standard input ended the last line: an LF right
  // behind it belongs to that line end.
  bool line_feed_ends_nothing_ = false;
  std::optional<TypedLine> typed_line_;
  bool echo_typing_;
  bool restored_ = false;
};

}  // namespace kelda::runtime
