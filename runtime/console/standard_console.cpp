/*
 * Joins the screen model, the key source, the text sink, the line editor and the display into one
 * console. Shown text goes to the sink, then Present follows a resize or resume and brings the
 * display up to date. A typed line runs through ReadLine: keys are queued, applied to the editor
 * and echoed until one of them accepts or interrupts the line. After Restore, Present draws
 * nothing more.
 */
#include "runtime/console/standard_console.h"

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/base/write_all.h"

namespace kelda::runtime {

namespace {

// The display of a console whose screen is shown nowhere.
class NoDisplay final : public Display {
 public:
  std::optional<ScreenSize> Size() override { return std::nullopt; }
  void RedrawAll() noexcept override {}
  void Present(const Screen&) override {}
  void Restore(const Screen&) noexcept override {}
};

Display& DisplayOf(const ConsoleDevices& devices) {
  static NoDisplay nowhere;
  return devices.display ? *devices.display : nowhere;
}

}  // namespace

StandardConsole::StandardConsole(const ConsoleDevices& devices, ConsoleEvents& events)
    : input_is_console_(devices.input_is_console),
      output_is_console_(devices.output_is_console),
      events_(events),
      display_(DisplayOf(devices)),
      standard_error_(devices.standard_error),
      screen_(devices.size) {
  screen_.MoveCursor(devices.cursor);
  // The callback keeps `this`, so the console must not move to another address afterwards.
  modes_ = ChooseConsoleModes(devices, screen_, [this] { CheckSignals(); });
}

void StandardConsole::Clear() {
  screen_.Clear();
  Present();
}

void StandardConsole::Show(std::string_view text) {
  modes_.sink->Show(text);
  Present();
}

void StandardConsole::ShowLine(std::string_view text) {
  modes_.sink->Show(text);
  modes_.sink->EndLine();
  Present();
}

std::string StandardConsole::ReadTypedLine(std::string_view prompt) {
  Show(prompt);
  Show(texts::kPromptEnd);
  // A redirected sink holds text without a line end, so the prompt must be pushed out before the
  // wait for keys.
  Flush();
  events_.BeginTypedLine();
  editor_.emplace();
  modes_.echo->Begin(*editor_);
  // The line is done with when it is accepted, interrupted or fails.
  struct Done {
    StandardConsole& console;
    ~Done() {
      // The echo was begun with the editor, so it ends before the editor goes away.
      console.modes_.echo->End();
      console.editor_.reset();
      console.events_.EndTypedLine();
    }
  } done{*this};
  return ReadLine();
}

std::string StandardConsole::ReadLine() {
  for (;;) {
    modes_.echo->Draw();
    if (waiting_keys_.empty()) {
      // While more keys wait, no frame is drawn here, so a burst of typing is applied without a
      // redraw for each read.
      if (!modes_.source->KeysWaiting()) Present();
      modes_.source->Read(waiting_keys_);
      events_.ThrowIfEnding();
      // An interrupt (Ctrl-Break) comes after the keys typed before it.
      if (events_.TakeInterrupt()) waiting_keys_.push_back(Key{KeyCode::kInterrupt, 0});
    }
    const EditEffects ending = ApplyWaitingKeys();
    if (!ending.accepted && !ending.interrupted) continue;
    modes_.echo->Draw();
    if (ending.accepted) return Accept();
    Interrupt();
  }
}

EditEffects StandardConsole::ApplyWaitingKeys() {
  while (!waiting_keys_.empty()) {
    // A run of plain characters goes to the editor as one group, other keys singly: `a`, `b`,
    // Enter gives TypeGroup with `ab`, then Apply with Enter.
    std::string group;
    while (!waiting_keys_.empty() && waiting_keys_.front().code == KeyCode::kCharacter &&
           group.size() < LineEditor::kMaxGroup) {
      group += static_cast<char>(waiting_keys_.front().character);
      waiting_keys_.pop_front();
    }
    const EditEffects effects =
        group.empty() ? editor_->Apply(waiting_keys_.front()) : editor_->TypeGroup(group);
    if (group.empty()) waiting_keys_.pop_front();
    if (effects.beep) modes_.echo->Beep();
    if (effects.toggle_key_labels) screen_.SetKeyLabels(!screen_.key_labels());
    // Keys behind the ending one stay queued, so what was typed ahead begins the next line.
    if (effects.accepted || effects.interrupted) return effects;
  }
  return {};
}

std::string StandardConsole::Accept() {
  screen_.SetCursorVisible(false);
  modes_.echo->Accepted();
  Present();
  const std::string& line = editor_->line();
  modes_.sink->Accepted(line);
  return line;
}

void StandardConsole::Interrupt() {
  modes_.echo->MoveBehindText();
  screen_.SetCursorVisible(false);
  Present();
  throw BreakRequest{};
}

void StandardConsole::CheckSignals() {
  // The end of the program wins over an interrupt, which then stays untaken.
  events_.ThrowIfEnding();
  if (events_.TakeInterrupt()) Interrupt();
}

void StandardConsole::WriteStandardOutput(std::string_view bytes) {
  modes_.sink->WriteBytes(bytes);
  Present();
}

void StandardConsole::WriteStandardError(std::string_view bytes) noexcept {
  if (!standard_error_) return;
  WriteAllTo(*standard_error_, bytes);
}

void StandardConsole::Flush() {
  modes_.sink->Flush();
}

void StandardConsole::DiscardTypeahead() {
  waiting_keys_.clear();
  modes_.source->Discard();
}

void StandardConsole::WaitForKey() {
  // A recorded signal or a resize wakes the wait without a key.
  while (!modes_.source->WaitForAnyKey()) {
    events_.ThrowIfEnding();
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
  // From here on Present returns at once; the last changes to the screen reach the display only
  // through its Restore.
  restored_ = true;
  screen_.SetKeyLabels(false);
  screen_.SetCursorShape(CursorShape::kUnderline);
  screen_.SetCursorVisible(true);
  display_.Restore(screen_);
}

void StandardConsole::FollowDisplay() {
  // Both are taken before either is tested, so that neither stays pending for a later call.
  const bool resumed = events_.TakeResumed();
  const bool resized = events_.TakeResize();
  if (resumed) display_.RedrawAll();
  if (!resized && !resumed) return;
  // Also asked after a resume, since the size may have changed while the program was stopped.
  const std::optional<ScreenSize> size = display_.Size();
  if (!size || *size == screen_.size()) return;
  modes_.echo->FollowResize(screen_.Resize(*size));
}

void StandardConsole::Present() {
  if (restored_) return;
  FollowDisplay();
  display_.Present(screen_);
}

}  // namespace kelda::runtime
