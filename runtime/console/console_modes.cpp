#include "runtime/console/console_modes.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/write_all.h"
#include "runtime/console/line_echo.h"
#include "runtime/console/redirected_input.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/typed_line_view.h"

namespace kelda::runtime {
namespace {

// --- Text sinks ---

class ScreenSink final : public TextSink {
 public:
  explicit ScreenSink(Screen& screen) noexcept : screen_(screen) {}

  void Show(std::string_view text) override {
    if (StartsANewRow(screen_.cursor().column, screen_.columns(), text.size())) {
      screen_.EndLine();
    }
    for (char character : text) screen_.PutCharacter(static_cast<std::uint8_t>(character));
  }
  void EndLine() override { screen_.EndLine(); }
  void WriteBytes(std::string_view bytes) override {
    for (char byte : bytes) {
      if (byte == '\r') {
        screen_.ReturnToColumnOne();
      } else if (byte == '\n') {
        const int column = screen_.cursor().column;
        screen_.EndLine();
        screen_.MoveCursor({screen_.cursor().row, column});
      } else {
        screen_.PutCharacter(static_cast<std::uint8_t>(byte));
      }
    }
  }

 private:
  Screen& screen_;
};

class StreamSink final : public TextSink {
 public:
  // `writes_typed_lines`: the typing is not echoed on `output`.
  StreamSink(ByteOutput& output, int width, std::function<void()> on_interrupted,
             bool writes_typed_lines)
      : output_(output, width, std::move(on_interrupted)),
        writes_typed_lines_(writes_typed_lines) {}

  void Show(std::string_view text) override { output_.Show(text); }
  void EndLine() override { output_.EndLine(); }
  void WriteBytes(std::string_view bytes) override {
    output_.WriteBytes(bytes);
    output_.Flush();
  }
  void Flush() override { output_.Flush(); }
  void Accepted(std::string_view line) override {
    if (writes_typed_lines_) output_.WriteBytes(line);
    output_.EndLine();
  }

 private:
  RedirectedOutput output_;
  bool writes_typed_lines_;
};

// --- Typing echoes ---

class ScreenEcho final : public TypingEcho {
 public:
  // `shows_cursor`: the line is typed at the keyboard, so the cursor shows
  // where, shaped by the mode.
  ScreenEcho(Screen& screen, bool shows_cursor) noexcept
      : screen_(screen), shows_cursor_(shows_cursor) {}

  void Begin(const LineEditor& editor) override {
    editor_ = &editor;
    view_.emplace(screen_);
  }
  void Draw() override {
    if (!editor_) return;
    if (shows_cursor_) {
      screen_.SetCursorShape(editor_->insert_mode() ? CursorShape::kBlock
                                                    : CursorShape::kUnderline);
      screen_.SetCursorVisible(true);
    }
    DrawLine();
  }
  void MoveBehindText() override {
    if (view_) view_->MoveBehindText();
  }
  void Beep() override { screen_.Beep(); }
  // The line ends from the row on which the cursor stands, which for a line
  // over several rows need not be its last.
  void Accepted() override { screen_.EndLine(); }
  void FollowResize(int rows_lost_above) override {
    if (!view_) return;
    view_->FollowResize(rows_lost_above);
    DrawLine();
  }
  void End() noexcept override {
    view_.reset();
    editor_ = nullptr;
  }

 private:
  void DrawLine() { view_->Draw(editor_->line(), editor_->position()); }

  Screen& screen_;
  bool shows_cursor_;
  const LineEditor* editor_ = nullptr;
  std::optional<TypedLineView> view_;
};

class LineTerminalEcho final : public TypingEcho {
 public:
  // `ends_its_line`: what is shown goes elsewhere, so the echo ends its
  // own line.
  LineTerminalEcho(ByteOutput& terminal, bool ends_its_line) noexcept
      : terminal_(terminal), ends_its_line_(ends_its_line) {}

  void Begin(const LineEditor& editor) override {
    editor_ = &editor;
    echo_.emplace();
  }
  void Draw() override {
    if (editor_) Send(echo_->Draw(editor_->line(), editor_->position()));
  }
  void MoveBehindText() override {
    if (echo_) Send(echo_->MoveBehindText());
  }
  void Beep() override { Send("\a"); }
  void Accepted() override {
    if (ends_its_line_) Send("\r\n");
  }
  void End() noexcept override {
    echo_.reset();
    editor_ = nullptr;
  }

 private:
  void Send(std::string_view bytes) {
    const int failure = WriteAllTo(terminal_, bytes);
    if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kTerminal));
  }

  ByteOutput& terminal_;
  bool ends_its_line_;
  const LineEditor* editor_ = nullptr;
  std::optional<LineEcho> echo_;
};

// Both streams redirected: nobody watches the typing.
class NoEcho final : public TypingEcho {};

// --- Key sources ---

class KeyboardSource final : public KeySource {
 public:
  explicit KeyboardSource(Keyboard& keyboard) noexcept : keyboard_(keyboard) {}

  bool KeysWaiting() const override { return false; }
  void Read(std::deque<Key>& keys) override {
    const std::vector<Key> read = keyboard_.Read();
    keys.insert(keys.end(), read.begin(), read.end());
  }
  bool WaitForAnyKey() override { return !keyboard_.Read().empty(); }
  void Discard() override { keyboard_.Discard(); }

 private:
  Keyboard& keyboard_;
};

// A line ends at CR LF, at a CR or at an LF: each is Enter. A CR at the end
// of one line and an LF at the start of the next are one line end. Every
// other byte is the key it stands for (KeyForByte), one key a read, so that
// no bytes are typed as a group.
class StreamSource final : public KeySource {
 public:
  StreamSource(ByteInput& input, std::function<void()> before_read)
      : input_(input, std::move(before_read)) {}

  bool KeysWaiting() const override { return input_.HasBuffered(); }
  // Raises 62 when the input ends.
  void Read(std::deque<Key>& keys) override {
    for (;;) {
      const std::optional<std::uint8_t> byte = input_.NextByte();
      if (!byte) RaiseRunTimeError(error::kInputPastEnd);
      if (std::exchange(line_feed_ends_nothing_, false) && *byte == '\n') continue;
      if (*byte == '\r' || *byte == '\n') {
        line_feed_ends_nothing_ = *byte == '\r';
        keys.push_back(Key{KeyCode::kEnter, 0});
      } else {
        keys.push_back(KeyForByte(*byte));
      }
      return;
    }
  }
  bool WaitForAnyKey() override { return true; }
  void Discard() override {}

 private:
  RedirectedInput input_;
  bool line_feed_ends_nothing_ = false;
};

}  // namespace

ConsoleModes ChooseConsoleModes(const ConsoleDevices& devices, Screen& screen,
                                const std::function<void()>& check_signals) {
  ConsoleModes modes;
  const int width = screen.columns();
  // A line terminal takes shown text as a redirected standard output does,
  // and echoes the typing as well.
  if (!devices.output_is_console) {
    modes.sink = std::make_unique<StreamSink>(*devices.standard_output, width, check_signals,
                                              devices.input_is_console);
  } else if (devices.line_terminal) {
    modes.sink = std::make_unique<StreamSink>(*devices.line_terminal, width, check_signals, false);
  } else {
    modes.sink = std::make_unique<ScreenSink>(screen);
  }
  if (!devices.input_is_console && !devices.output_is_console) {
    modes.echo = std::make_unique<NoEcho>();
  } else if (devices.line_terminal) {
    modes.echo =
        std::make_unique<LineTerminalEcho>(*devices.line_terminal, !devices.output_is_console);
  } else {
    modes.echo = std::make_unique<ScreenEcho>(screen, devices.input_is_console);
  }
  if (devices.input_is_console) {
    modes.source = std::make_unique<KeyboardSource>(*devices.keyboard);
  } else {
    modes.source = std::make_unique<StreamSource>(*devices.standard_input, check_signals);
  }
  return modes;
}

}  // namespace kelda::runtime
