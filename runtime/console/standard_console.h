// The console over its screen model, the display and the parts chosen by
// where the standard streams go (console_modes.h): it says what each
// operation does, and the parts say where. The console owns its screen: a
// display shows it, and after a resize or a stop (told by the events it is
// given) the console asks the display for its size, resizes the model and
// draws the typed line again itself.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/console/console_devices.h"
#include "runtime/console/console_events.h"
#include "runtime/console/console_modes.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

class StandardConsole : public Console {
 public:
  // `devices` and `events` must outlive the console.
  StandardConsole(const ConsoleDevices& devices, ConsoleEvents& events);

  bool InputIsConsole() const override { return input_is_console_; }
  bool OutputIsConsole() const override { return output_is_console_; }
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
  std::string ReadLine();
  // Feeds the waiting keys to the editor until one ends the line (its
  // effects are the answer); characters that came in one read go in groups.
  EditEffects ApplyWaitingKeys();
  std::string Accept();
  [[noreturn]] void Interrupt();
  void CheckSignals();
  // Takes up a new size of the display, or draws it whole after a stop.
  void FollowDisplay();
  void Present();

  bool input_is_console_;
  bool output_is_console_;
  ConsoleEvents& events_;
  Display& display_;
  ByteOutput* standard_error_;
  Screen screen_;
  ConsoleModes modes_;
  // Keys read but not used yet: those behind the Enter that ended a line
  // belong to the next line.
  std::deque<Key> waiting_keys_;
  std::optional<LineEditor> editor_;
  bool restored_ = false;
};

}  // namespace kelda::runtime
