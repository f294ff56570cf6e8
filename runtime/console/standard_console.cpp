#include "runtime/console/standard_console.h"

#include <cerrno>
#include <utility>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/base/write_all.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBreakByte = 3;

}  // namespace

StandardConsole::StandardConsole(const ConsoleDevices& devices)
    : devices_(devices),
      screen_(devices.size),
      echo_typing_(devices.input_is_console || devices.output_is_console) {
  screen_.MoveCursor(devices.cursor);
  // A line terminal takes shown text as a redirected standard output does.
  ByteOutput* output =
      !devices_.output_is_console ? devices_.standard_output : devices_.line_terminal;
  if (output) redirected_output_.emplace(*output, screen_.columns(), [this] { CheckSignals(); });
  if (!devices_.input_is_console) {
    redirected_input_.emplace(*devices_.standard_input, [this] { CheckSignals(); });
  }
}

StandardConsole::~StandardConsole() = default;

void StandardConsole::Clear() {
  screen_.Clear();
  Present();
}

void StandardConsole::Show(std::string_view text) {
  if (redirected_output_) {
    redirected_output_->Show(text);
    return;
  }
  ShowOnScreen(text);
  Present();
}

void StandardConsole::ShowLine(std::string_view text) {
  Show(text);
  if (redirected_output_) {
    redirected_output_->EndLine();
    return;
  }
  screen_.EndLine();
  Present();
}

void StandardConsole::ShowOnScreen(std::string_view text) {
  if (text.empty()) return;
  const int column = screen_.cursor().column;
  const int cells_left = screen_.columns() - column + 1;
  if (column != 1 && std::ssize(text) > cells_left) screen_.EndLine();
  for (char character : text) screen_.PutCharacter(static_cast<std::uint8_t>(character));
}

std::string StandardConsole::ReadTypedLine(std::string_view prompt) {
  Show(prompt);
  Show(texts::kPromptEnd);
  Flush();
  TypedLineScope scope;
  typed_line_.emplace(screen_);
  // The line is done with when it is accepted, interrupted or fails.
  struct Done {
    std::optional<TypedLine>& line;
    ~Done() { line.reset(); }
  } done{typed_line_};
  return devices_.input_is_console ? ReadFromKeyboard() : ReadFromStandardInput();
}

std::string StandardConsole::ReadFromKeyboard() {
  for (;;) {
    const LineEditor& editor = typed_line_->editor;
    screen_.SetCursorShape(editor.insert_mode() ? CursorShape::kBlock : CursorShape::kUnderline);
    screen_.SetCursorVisible(true);
    DrawTypedLine();
    Present();
    if (waiting_keys_.empty()) ReadKeys();
    const Outcome outcome = ApplyWaitingKeys();
    DrawTypedLine();
    if (outcome == Outcome::kAccepted) return Accept();
    if (outcome == Outcome::kInterrupted) Interrupt();
  }
}

void StandardConsole::ReadKeys() {
  const std::vector<Key> keys = devices_.keyboard->Read(-1);
  ThrowIfTerminationPending();
  waiting_keys_.insert(waiting_keys_.end(), keys.begin(), keys.end());
  // An interrupt (Ctrl-Break) comes after the keys typed before it.
  if (TakeSignalEvent(SignalEvent::kInterrupt))
    waiting_keys_.push_back(Key{KeyCode::kInterrupt, 0});
}

StandardConsole::Outcome StandardConsole::ApplyWaitingKeys() {
  LineEditor& editor = typed_line_->editor;
  while (!waiting_keys_.empty()) {
    std::string group;
    while (!waiting_keys_.empty() && waiting_keys_.front().code == KeyCode::kCharacter &&
           group.size() < LineEditor::kMaxGroup) {
      group += static_cast<char>(waiting_keys_.front().character);
      waiting_keys_.pop_front();
    }
    EditEffects effects;
    if (group.empty()) {
      effects = editor.Apply(waiting_keys_.front());
      waiting_keys_.pop_front();
    } else if (group.size() == 1) {
      effects = editor.Apply(Key::Character(static_cast<std::uint8_t>(group.front())));
    } else {
      effects = editor.TypeGroup(group);
    }
    if (const Outcome outcome = Take(effects); outcome != Outcome::kGoOn) return outcome;
  }
  return Outcome::kGoOn;
}

// A line ends at CR LF, at a CR or at an LF. A CR at the end of one line and
// an LF at the start of the next are one line end.
std::string StandardConsole::ReadFromStandardInput() {
  for (;;) {
    const std::optional<std::uint8_t> byte = redirected_input_->NextByte();
    if (!byte) {
      DrawTypedLine();
      Present();
      RaiseRunTimeError(error::kInputPastEnd);
    }
    if (std::exchange(line_feed_ends_nothing_, false) && *byte == kLineFeed) continue;
    Outcome outcome = Outcome::kGoOn;
    if (*byte == kCarriageReturn || *byte == kLineFeed) {
      line_feed_ends_nothing_ = *byte == kCarriageReturn;
      outcome = Outcome::kAccepted;
    } else if (*byte == kBreakByte) {
      outcome = Outcome::kInterrupted;
    } else {
      outcome = Take(typed_line_->editor.Apply(KeyForByte(*byte)));
    }
    DrawTypedLine();
    if (outcome == Outcome::kAccepted) return Accept();
    if (outcome == Outcome::kInterrupted) Interrupt();
  }
}

StandardConsole::Outcome StandardConsole::Take(EditEffects effects) {
  if (effects.beep) Beep();
  if (effects.toggle_key_labels) screen_.SetKeyLabels(!screen_.key_labels());
  if (effects.interrupted) return Outcome::kInterrupted;
  if (effects.accepted) return Outcome::kAccepted;
  return Outcome::kGoOn;
}

void StandardConsole::DrawTypedLine() {
  if (!echo_typing_ || !typed_line_) return;
  const LineEditor& editor = typed_line_->editor;
  if (devices_.line_terminal) {
    SendToLineTerminal(typed_line_->echo.Draw(editor.line(), editor.position()));
    return;
  }
  typed_line_->view.Draw(editor.line(), editor.position());
}

void StandardConsole::Beep() {
  if (devices_.line_terminal) {
    SendToLineTerminal("\a");
  } else {
    screen_.Beep();
  }
}

void StandardConsole::SendToLineTerminal(std::string_view bytes) {
  const int failure = WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
    return devices_.line_terminal->Write(rest, count);
  });
  if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kTerminal));
}

std::string StandardConsole::Accept() {
  screen_.SetCursorVisible(false);
  // The line ends from the row on which the cursor stands, which for a line
  // over several rows need not be its last.
  if (echo_typing_) screen_.EndLine();
  Present();
  const std::string& line = typed_line_->editor.line();
  if (redirected_output_) {
    // Unless it was echoed there already.
    if (devices_.input_is_console && !devices_.output_is_console) {
      redirected_output_->WriteBytes(line);
    }
    redirected_output_->EndLine();
  }
  // The echo on a line terminal that shows nothing else ends its line too.
  if (devices_.line_terminal && echo_typing_ && !devices_.output_is_console) {
    SendToLineTerminal("\r\n");
  }
  return line;
}

void StandardConsole::Interrupt() {
  if (echo_typing_ && typed_line_) {
    if (devices_.line_terminal) {
      SendToLineTerminal(typed_line_->echo.MoveBehindText());
    } else {
      typed_line_->view.MoveBehindText();
    }
  }
  screen_.SetCursorVisible(false);
  Present();
  throw BreakRequest{};
}

void StandardConsole::CheckSignals() {
  ThrowIfTerminationPending();
  if (TakeSignalEvent(SignalEvent::kInterrupt)) Interrupt();
}

void StandardConsole::WriteStandardOutput(std::string_view bytes) {
  if (redirected_output_) {
    redirected_output_->WriteBytes(bytes);
    redirected_output_->Flush();
    return;
  }
  for (char byte : bytes) {
    if (byte == '\r') {
      screen_.ReturnToColumnOne();
    } else if (byte == '\n') {
      LineFeedOnScreen();
    } else {
      screen_.PutCharacter(static_cast<std::uint8_t>(byte));
    }
  }
  Present();
}

// Nowhere left to tell of a failure.
void StandardConsole::WriteStandardError(std::string_view bytes) noexcept {
  if (!devices_.standard_error) return;
  WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
    return devices_.standard_error->Write(rest, count);
  });
}

void StandardConsole::Flush() {
  if (redirected_output_) redirected_output_->Flush();
}

void StandardConsole::LineFeedOnScreen() {
  const int column = screen_.cursor().column;
  screen_.EndLine();
  screen_.MoveCursor({screen_.cursor().row, column});
}

void StandardConsole::DiscardTypeahead() {
  waiting_keys_.clear();
  if (devices_.keyboard) devices_.keyboard->Discard();
}

void StandardConsole::WaitForKey() {
  if (!devices_.keyboard) return;
  // A recorded signal or a resize wakes the wait without a key.
  while (devices_.keyboard->Read(-1).empty()) {
    ThrowIfTerminationPending();
    Present();
  }
  DiscardTypeahead();
}

void StandardConsole::Restore() {
  if (restored_) return;
  try {
    Flush();
  } catch (...) {
    // The output failed or a signal ends the program: what is left stays
    // unwritten, and the terminal is still given back below.
  }
  restored_ = true;
  screen_.SetKeyLabels(false);
  screen_.SetCursorShape(CursorShape::kUnderline);
  screen_.SetCursorVisible(true);
  if (devices_.display) devices_.display->Restore(screen_);
  if (devices_.line_terminal) devices_.line_terminal->Restore();
}

void StandardConsole::FollowDisplaySize() {
  const std::optional<ScreenSize> size = devices_.display->TakeNewSize();
  if (!size) return;
  const int rows_lost_above = screen_.Resize(*size);
  if (!typed_line_) return;
  typed_line_->view.FollowResize(rows_lost_above);
  DrawTypedLine();
}

void StandardConsole::Present() {
  if (!devices_.display || restored_) return;
  FollowDisplaySize();
  devices_.display->Present(screen_);
}

}  // namespace kelda::runtime
