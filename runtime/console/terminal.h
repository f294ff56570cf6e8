// The terminal under the console: taking it over (raw mode, the scroll
// region above the key row, its size, where its cursor stands), showing
// frames of the console's screen model on it, reading its bytes, telling of
// a new size, and giving it back as it was found at every end.
//
// A terminal that cannot take escape sequences is used in the line form
// instead: raw mode and nothing else; the console writes lines to it
// (line_terminal.h) and the screen model is shown nowhere.
//
// The platform sits behind two small seams, TerminalDevice (bytes in and
// out, the size) and TerminalControl (the modes and what signals do to
// them); their POSIX forms are in posix_terminal.h. Like the file system,
// they answer with 0 or an errno value; the terminal turns errno values into
// error numbers (os_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/console_devices.h"
#include "runtime/console/console_streams.h"
#include "runtime/console/decoding_keyboard.h"
#include "runtime/console/line_terminal.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal_renderer.h"

namespace kelda::runtime {

// What one wait for input brought.
struct TerminalInput {
  std::string bytes{};  // the bytes that arrived, perhaps none
  bool ended = false;   // the terminal has no more input (it hung up)
};

// Bytes to and from the terminal.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Writes all of `bytes`, as one write where the system allows it.
  virtual int Write(std::string_view bytes) = 0;
  // The size the terminal reports, if it reports one.
  virtual std::optional<ScreenSize> Size() = 0;
  // Waits at most `timeout_ms` milliseconds (negative: no limit) for input;
  // a signal that wants the program's attention ends the wait early, with
  // no bytes.
  virtual int Read(int timeout_ms, TerminalInput& input) = 0;
  // Where the cursor stands, when the device knows it without asking the
  // terminal (a console that keeps its own screen buffer); nothing when the
  // terminal must be asked.
  virtual std::optional<CursorPosition> KnownCursor() { return std::nullopt; }
};

// The terminal's modes, and the bytes that signal handlers send when a
// signal takes the terminal away or gives it back.
class TerminalControl {
 public:
  virtual ~TerminalControl() = default;
  // Keeps the modes as found and switches to raw mode. `typed_before` tells
  // how many bytes of input were waiting when raw mode began: typed before
  // the program had the terminal, under the modes as found.
  virtual int EnterRawMode(std::size_t& typed_before) = 0;
  // The modes as found; nothing when raw mode was never entered.
  virtual void RestoreModes() noexcept = 0;
  // Handlers may not format or allocate, so what they write is prepared
  // ahead: `give_back` when a signal takes the terminal away (after it the
  // modes as found), `take_again` when it comes back (after raw mode).
  virtual void PrepareSignalBytes(std::string_view give_back,
                                  std::string_view take_again) noexcept = 0;
};

// Where the terminal's cursor stands, from its answer "ESC [ row ; column R"
// to the question "ESC [ 6 n". The answer is taken out of `input`; the bytes
// around it (keys typed ahead) stay.
std::optional<CursorPosition> TakeCursorReport(std::string& input);

// What the program changed on the terminal beyond its modes, each change
// registered when it is made. The bytes that undo them, and those that make
// them again after a stop, are a function of this alone.
struct TerminalChanges {
  bool scroll_region = false;  // a scroll region above the key row was set
  bool cursor_look = false;    // the cursor was hidden or shaped
  int key_row = 0;             // the row that may show key labels; 0: none
  int window_rows = 0;         // the rows of the text window
};

// Undoes every change, the key row blanked, and leaves the cursor where it
// stands. Empty when nothing was changed.
std::string UndoBytes(const TerminalChanges& changes);
// Sets the scroll region again, the cursor left where it stands.
std::string RedoBytes(const TerminalChanges& changes);

// How a terminal is used: the full screen, drawn with escape sequences, or
// line by line with none at all.
enum class TerminalForm : std::uint8_t { kFullScreen, kLines };

// The form that the terminal's type (the value of TERM; null when it is not
// set) allows: the line form for "dumb" and for an empty or missing type;
// otherwise the full screen, for a terminal that answers like an xterm.
TerminalForm FormAllowedByType(const char* type) noexcept;

// The terminal is the console's display (the full screen; in the line form
// it shows nothing and only gives the terminal back), the bytes of its
// keyboard, and in the line form the output that takes the console's lines.
class Terminal final : public Display, public KeyboardBytes, public ByteOutput {
 public:
  // The size when the terminal reports none.
  static constexpr ScreenSize kFallbackSize{80, 25};
  // How long the terminal may take to tell where its cursor stands.
  static constexpr int kCursorReportTimeoutMs = 300;

  // Takes the terminal over: raw mode and its size. For the full screen
  // (when `allowed`) it asks where the terminal's cursor stands, and when
  // the terminal answers like an xterm the output begins there and the
  // scroll region is set; every change is registered with its undo. Nothing
  // is cleared. A terminal that gives no answer within
  // kCursorReportTimeoutMs is used in the line form, and the question was
  // the only byte it was sent; with the line form allowed alone, it is sent
  // nothing at all.
  Terminal(TerminalDevice& device, TerminalControl& control, const TerminalCharset& charset,
           TerminalForm allowed = TerminalForm::kFullScreen);
  // Gives the terminal back.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The size found at the take-over, and where the output begins (row 1,
  // column 1 in the line form, where the screen model is shown nowhere).
  ScreenSize size() const noexcept { return found_size_; }
  CursorPosition start() const noexcept { return start_; }
  TerminalForm form() const noexcept { return form_; }

  // --- The display ---

  // The size the terminal reports now, if it reports one. Nothing in the
  // line form. A terminal that was resized is drawn whole by the next
  // frame, since it may have moved rows into or out of its scrollback; a
  // terminal of one row shows the text window's row (the smallest screen
  // has two rows) and no key row.
  std::optional<ScreenSize> Size() override;
  void RedrawAll() noexcept override;
  // Sends one frame: what changed on `screen` since the last one. A screen
  // of a new size, or one after RedrawAll, is drawn whole. Raises 57 when
  // the terminal cannot be written. Nothing in the line form.
  void Present(const Screen& screen) override;
  void Restore(const Screen& screen) noexcept override { GiveBack(&screen); }

  // --- The keyboard ---

  // Waits at most `timeout_ms` (negative: no limit) for bytes. An LF that
  // was waiting when raw mode began was Enter turned into LF by the modes as
  // found: it comes as CR. Raises 57 when reading fails.
  TerminalInput ReadInput(int timeout_ms);
  // The bytes of one ReadInput; a terminal that hangs up gives no more
  // keys, as an input that ended: 62.
  std::string Read(int timeout_ms) override;
  void Discard() override;

  // --- The line form's output ---

  // All of `bytes` in the terminal's character set (LineTerminalBytes); EIO
  // when the terminal cannot be written.
  int Write(std::string_view bytes, std::size_t& count) override;

  // The last frame of `screen` (if any), then everything back as found: the
  // key row blanked, the cursor visible with the terminal's default shape
  // where the output stopped, no scroll region, the modes as found. Safe to
  // call more than once; afterwards nothing is drawn any more.
  void GiveBack(const Screen* screen) noexcept;

 private:
  void TakeOver(TerminalForm allowed);
  std::optional<CursorPosition> AskCursorPosition();
  TerminalInput ReadDevice(int timeout_ms);
  void Send(std::string_view bytes);
  void FollowSize(const Screen& screen);
  // The key row of `screen` when the terminal has it; 0 when it has fewer rows.
  int KeyRowShown(const Screen& screen) const noexcept;
  void PrepareSignalBytes();

  TerminalDevice& device_;
  TerminalControl& control_;
  TerminalCharset charset_;
  ScreenSize found_size_;
  // The size the terminal reported last.
  ScreenSize terminal_size_;
  CursorPosition start_;
  std::optional<TerminalRenderer> renderer_;
  TerminalChanges changes_;
  TerminalForm form_ = TerminalForm::kLines;
  bool raw_mode_ = false;
  // The cursor was asked for and the answer has not come yet.
  bool awaiting_cursor_report_ = false;
  // Bytes still to come that were typed before raw mode began.
  std::size_t typed_before_ = 0;
  std::string typed_ahead_;
};

}  // namespace kelda::runtime
