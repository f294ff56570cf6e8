// The terminal under the console: taking it over (raw mode, the scroll
// region above the key row, its size, where its cursor stands), showing the
// screen model on it frame by frame, reading its bytes, following its size,
// and giving it back as it was found at every end.
//
// The platform sits behind two small seams, TerminalDevice (bytes in and
// out, the size) and TerminalControl (the modes and what signals do to
// them); their POSIX forms are in posix_terminal.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/screen.h"
#include "runtime/console/terminal_renderer.h"

namespace kelda::runtime {

// What one wait for input brought.
struct TerminalInput {
  std::string bytes{};   // the bytes that arrived, perhaps none
  bool woken = false;    // a wake-up (a recorded signal) ended the wait early
  bool ended = false;    // the terminal has no more input (it hung up)
  bool resized = false;  // the screen has a new size: whatever the caller drew must be drawn again
};

// Bytes to and from the terminal.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Writes all of `bytes`, as one write where the system allows it. Raises
  // 57 when the terminal cannot be written.
  virtual void Write(std::string_view bytes) = 0;
  // The size the terminal reports, if it reports one.
  virtual std::optional<ScreenSize> Size() = 0;
  // Waits at most `timeout_ms` milliseconds (negative: no limit) for input
  // or a wake-up and returns what came. Raises 57 when reading fails.
  virtual TerminalInput Read(int timeout_ms) = 0;
  // True once after the terminal's size changed.
  virtual bool TakeResize() noexcept = 0;
};

// The terminal's modes, and the bytes that signal handlers send when a
// signal takes the terminal away or gives it back.
class TerminalControl {
 public:
  virtual ~TerminalControl() = default;
  // Keeps the modes as found and switches to raw mode.
  virtual void EnterRawMode() = 0;
  // The modes as found; nothing when raw mode was never entered.
  virtual void RestoreModes() noexcept = 0;
  // Handlers may not format or allocate, so what they write is prepared
  // ahead: `give_back` when a signal takes the terminal away (after it the
  // modes as found), `take_again` when it comes back (after raw mode).
  virtual void PrepareSignalBytes(std::string_view give_back,
                                  std::string_view take_again) noexcept = 0;
  // True once after a signal gave the terminal back to the program: every
  // cell must be drawn again.
  virtual bool TakeRedrawRequest() noexcept = 0;
};

// Where the terminal's cursor stands, from its answer "ESC [ row ; column R"
// to the question "ESC [ 6 n". The answer is taken out of `input`; the bytes
// around it (keys typed ahead) stay.
std::optional<CursorPosition> TakeCursorReport(std::string& input);

class Terminal {
 public:
  // The size when the terminal reports none.
  static constexpr ScreenSize kFallbackSize{80, 25};
  // How long the terminal may take to tell where its cursor stands.
  static constexpr int kCursorReportTimeoutMs = 300;

  // Takes the terminal over: raw mode, its size, the cursor where the
  // terminal has it (the output begins there; the bottom row of the text
  // window when the terminal does not tell), and the scroll region. Nothing
  // is cleared. Every change is registered with its undo.
  Terminal(TerminalDevice& device, TerminalControl& control, TerminalCharset charset);
  // Gives the terminal back.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Screen& screen() noexcept { return screen_; }
  const Screen& screen() const noexcept { return screen_; }

  // Sends one frame: what changed on the screen since the last one. A size
  // change or a return from a signal is taken up first: the screen gets the
  // new size and everything is drawn again.
  void Present();
  // Waits at most `timeout_ms` (negative: no limit) for bytes, then presents.
  // `resized` is set once after each size change taken up, here or in an
  // earlier Present, so that the caller can lay out what it drew again.
  TerminalInput Read(int timeout_ms);

  // The last frame, then everything back as found: the key row blanked, the
  // cursor visible with the terminal's default shape, no scroll region, the
  // cursor where the output stopped, the modes as found. Safe to call more
  // than once; afterwards nothing is drawn any more.
  void GiveBack() noexcept;

 private:
  using Undo = std::function<void(std::string& bytes)>;

  void TakeOver();
  CursorPosition AskCursorPosition();
  void FollowTheTerminal();
  // True when the terminal's size differs from the screen's and was taken over.
  bool ApplyNewSize();
  std::string GiveBackBytes() const;
  std::string TakeAgainBytes() const;

  TerminalDevice& device_;
  TerminalControl& control_;
  Screen screen_;
  std::optional<TerminalRenderer> renderer_;
  TerminalCharset charset_;
  // The bytes that undo each change made to the terminal, oldest first.
  std::vector<Undo> undos_;
  bool raw_mode_ = false;
  bool cursor_reported_ = false;
  bool resize_unreported_ = false;
  std::string typed_ahead_;
};

}  // namespace kelda::runtime
