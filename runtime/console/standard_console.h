// The console over the screen model, the keyboard and the standard streams.
// Standard input and output each are either the console or redirected; the
// console flags say which, and each operation takes its path from them.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/console_streams.h"
#include "runtime/console/key_decoder.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/redirected_input.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/screen.h"
#include "runtime/console/typed_line_view.h"

namespace kelda::runtime {

// What the console works on. A device that is not there is null: without a
// display the console keeps a screen of `size` that is shown nowhere. The keyboard is needed while
// standard input is the console, the streams while they are redirected.
struct ConsoleDevices {
  bool input_is_console = true;
  bool output_is_console = true;
  ScreenSize size;
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  TerminalCharset keyboard_charset = TerminalCharset::Utf8();  // what the keyboard sends in
  ByteInput* standard_input = nullptr;
  ByteOutput* standard_output = nullptr;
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
  void DiscardTypeahead() override;
  void WaitForKey() override;
  void Restore() override;

  const Screen& screen() const noexcept { return screen_; }

 private:
  enum class Outcome { kGoOn, kAccepted, kInterrupted };

  void ShowOnScreen(std::string_view text);
  void LineFeedOnScreen();
  std::string ReadFromKeyboard(LineEditor& editor);
  std::string ReadFromStandardInput(LineEditor& editor);
  void ReadKeys();
  // Feeds the waiting keys to the editor until one ends the line; characters
  // that came in one read go in groups.
  Outcome ApplyWaitingKeys(LineEditor& editor);
  Outcome Take(EditEffects effects);
  void DrawTypedLine(const LineEditor& editor);
  std::string Accept(const LineEditor& editor);
  [[noreturn]] void Interrupt();
  void CheckSignals();
  void Present();

  ConsoleDevices devices_;
  // The screen of no display: it keeps the model for nobody to see.
  Screen unseen_screen_;
  Screen& screen_;
  KeyDecoder decoder_;
  // Keys read but not used yet: those behind the Enter that ended a line
  // belong to the next line.
  std::deque<Key> waiting_keys_;
  std::optional<RedirectedOutput> redirected_output_;
  std::optional<RedirectedInput> redirected_input_;
  // The line being typed, while one is.
  std::optional<TypedLineView> typed_line_;
  bool echo_typing_;
  bool restored_ = false;
};

}  // namespace kelda::runtime
