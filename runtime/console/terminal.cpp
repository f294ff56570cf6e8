#include "runtime/console/terminal.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <utility>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/console/terminal_sequences.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// Index: one row down, and at the bottom of the screen the whole screen moves up.
constexpr std::string_view kIndex = "\033D";
// The cursor's place kept, and taken again: the undo of the scroll region
// sends the cursor home.
constexpr std::string_view kSaveCursor = "\x1b\x37";
constexpr std::string_view kRestoreCursor = "\x1b\x38";
constexpr std::string_view kDefaultVisibleCursor = "\x1b[0 q\x1b[?25h";
constexpr std::string_view kEraseRow = "\x1b[2K";

// Reads a decimal number at `at`, moving `at` behind it.
std::optional<int> TakeNumber(std::string_view text, std::size_t& at) {
  int number = 0;
  const std::size_t start = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5; ++at) {
    number = number * 10 + (text[at] - '0');
  }
  if (at == start) return std::nullopt;
  return number;
}

// The report "ESC [ row ; column R" starting at `start`, and its length.
std::optional<std::pair<CursorPosition, std::size_t>> ReportAt(std::string_view input,
                                                               std::size_t start) {
  if (input.substr(start, 2) != "\x1b[") return std::nullopt;
  std::size_t at = start + 2;
  const std::optional<int> row = TakeNumber(input, at);
  if (!row || at >= input.size() || input[at] != ';') return std::nullopt;
  ++at;
  const std::optional<int> column = TakeNumber(input, at);
  if (!column || at >= input.size() || input[at] != 'R') return std::nullopt;
  return std::pair{CursorPosition{*row, *column}, at + 1 - start};
}

// A device gives up a wait with EINTR only for an ending signal: the run
// ends as that signal.
[[noreturn]] void RaiseTerminalFailure(int failure) {
  if (failure == EINTR) ThrowIfTerminationPending();
  RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kTerminal));
}

}  // namespace

TerminalForm FormAllowedByType(const char* type) noexcept {
  const std::string_view name = type ? type : "";
  return name.empty() || name == "dumb" ? TerminalForm::kLines : TerminalForm::kFullScreen;
}

std::optional<CursorPosition> TakeCursorReport(std::string& input) {
  for (std::size_t start = input.find('\x1b'); start != std::string::npos;
       start = input.find('\x1b', start + 1)) {
    if (const auto report = ReportAt(input, start)) {
      input.erase(start, report->second);
      return report->first;
    }
  }
  return std::nullopt;
}

std::string UndoBytes(const TerminalChanges& changes) {
  std::string undo;
  if (changes.key_row > 0) {
    AppendMoveTo(changes.key_row, 1, undo);
    undo += kEraseRow;
  }
  if (changes.cursor_look) undo += kDefaultVisibleCursor;
  if (changes.scroll_region) undo += kNoScrollRegion;
  if (undo.empty()) return undo;
  return std::string(kSaveCursor) + undo + std::string(kRestoreCursor);
}

std::string RedoBytes(const TerminalChanges& changes) {
  if (!changes.scroll_region || !CanScroll(changes.window_rows)) return {};
  std::string redo(kSaveCursor);
  AppendScrollRegion(changes.window_rows, redo);
  return redo += kRestoreCursor;
}

Terminal::Terminal(TerminalDevice& device, TerminalControl& control, const TerminalCharset& charset,
                   TerminalForm allowed)
    : device_(device), control_(control), charset_(charset) {
  try {
    TakeOver(allowed);
  } catch (...) {
    GiveBack(nullptr);
    throw;
  }
}

Terminal::~Terminal() {
  GiveBack(nullptr);
}

void Terminal::TakeOver(TerminalForm allowed) {
  if (control_.EnterRawMode(typed_before_) != 0) throw StartupFailure{startup::kTerminalSetup};
  raw_mode_ = true;
  found_size_ = device_.Size().value_or(kFallbackSize);
  terminal_size_ = found_size_;
  if (allowed == TerminalForm::kLines) return;
  // A terminal that does not tell where its cursor stands is no xterm: it
  // may show an escape sequence as text, or do something else with it.
  const std::optional<CursorPosition> answer = AskCursorPosition();
  if (!answer) return;
  form_ = TerminalForm::kFullScreen;
  Screen found(found_size_);

  CursorPosition start = *answer;
  std::string bytes;
  if (start.row > found.window_rows()) {
    // The cursor stands on the key row: the screen moves up one row, so that
    // the output begins on the bottom row of the text window and nothing
    // that was shown is overwritten.
    bytes += kIndex;
    start.row = found.window_rows();
  }
  found.MoveCursor(start);
  start_ = found.cursor();

  changes_.window_rows = found.window_rows();
  if (CanScroll(found.window_rows())) {
    AppendScrollRegion(found.window_rows(), bytes);
    changes_.scroll_region = true;
  }
  // The renderer hides the cursor and shapes it as the line editor wants,
  // and may draw the key labels on the key row.
  changes_.cursor_look = true;
  changes_.key_row = KeyRowShown(found);

  AppendMoveTo(start_.row, start_.column, bytes);
  Send(bytes);
  renderer_.emplace(found, charset_);
  renderer_->FitRows(terminal_size_.rows);
  PrepareSignalBytes();
}

std::optional<CursorPosition> Terminal::AskCursorPosition() {
  // A console that tells where its cursor stands is not asked.
  if (const std::optional<CursorPosition> known = device_.KnownCursor()) return *known;
  Send(kAskCursorPosition);
  awaiting_cursor_report_ = true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kCursorReportTimeoutMs);
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    TerminalInput input = ReadDevice(static_cast<int>(left.count()) + 1);
    typed_ahead_ += input.bytes;
    if (const auto report = TakeCursorReport(typed_ahead_)) {
      awaiting_cursor_report_ = false;
      return *report;
    }
    if (input.ended) break;
  }
  return std::nullopt;
}

TerminalInput Terminal::ReadDevice(int timeout_ms) {
  TerminalInput input;
  if (const int failure = device_.Read(timeout_ms, input)) RaiseTerminalFailure(failure);
  // The modes as found turned Enter into LF; the line editor knows it as CR.
  for (char& byte : input.bytes) {
    if (typed_before_ == 0) break;
    --typed_before_;
    if (byte == '\n') byte = '\r';
  }
  return input;
}

void Terminal::Send(std::string_view bytes) {
  if (const int failure = device_.Write(bytes)) RaiseTerminalFailure(failure);
}

std::optional<ScreenSize> Terminal::Size() {
  if (!renderer_) return std::nullopt;
  const std::optional<ScreenSize> size = device_.Size();
  if (size && *size != terminal_size_) {
    terminal_size_ = *size;
    renderer_->FitRows(size->rows);
    renderer_->RequestFullRedraw();
  }
  return size;
}

int Terminal::KeyRowShown(const Screen& screen) const noexcept {
  return screen.key_row() <= terminal_size_.rows ? screen.key_row() : 0;
}

void Terminal::RedrawAll() noexcept {
  if (renderer_) renderer_->RequestFullRedraw();
}

void Terminal::Present(const Screen& screen) {
  if (!renderer_) return;
  FollowSize(screen);
  const std::string frame = renderer_->Render(screen);
  if (!frame.empty()) Send(frame);
}

// A screen of a new size has a new key row and a new text window; the
// renderer sets the scroll region for it.
void Terminal::FollowSize(const Screen& screen) {
  if (KeyRowShown(screen) == changes_.key_row && screen.window_rows() == changes_.window_rows) {
    return;
  }
  changes_.key_row = KeyRowShown(screen);
  changes_.window_rows = screen.window_rows();
  changes_.scroll_region = changes_.scroll_region || CanScroll(screen.window_rows());
  renderer_->RequestFullRedraw();
  PrepareSignalBytes();
}

TerminalInput Terminal::ReadInput(int timeout_ms) {
  TerminalInput input = typed_ahead_.empty()
                            ? ReadDevice(timeout_ms)
                            : TerminalInput{.bytes = std::exchange(typed_ahead_, {})};
  // An answer that came too late to place the output is no key.
  if (awaiting_cursor_report_) {
    awaiting_cursor_report_ = !TakeCursorReport(input.bytes).has_value();
  }
  return input;
}

std::string Terminal::Read(int timeout_ms) {
  TerminalInput input = ReadInput(timeout_ms);
  if (input.ended && input.bytes.empty()) RaiseRunTimeError(error::kInputPastEnd);
  return std::move(input.bytes);
}

void Terminal::Discard() {
  while (!ReadInput(0).bytes.empty()) {
  }
}

void Terminal::PrepareSignalBytes() {
  control_.PrepareSignalBytes(UndoBytes(changes_), RedoBytes(changes_));
}

void Terminal::GiveBack(const Screen* screen) noexcept {
  std::string bytes;
  try {
    if (renderer_ && screen) bytes = renderer_->Render(*screen);
    bytes += UndoBytes(changes_);
    if (!bytes.empty()) Send(bytes);
  } catch (const RunTimeError&) {
    // The terminal can no longer be written: there is nothing left to show
    // anything on, and its modes are still given back below.
  } catch (const TerminationRequest&) {
    // The program ends already; the terminal took what it could at once.
  } catch (const std::bad_alloc&) {
  }
  changes_ = {};
  renderer_.reset();
  control_.PrepareSignalBytes({}, {});
  if (std::exchange(raw_mode_, false)) control_.RestoreModes();
}

int Terminal::Write(std::string_view bytes, std::size_t& count) {
  count = 0;
  // A terminal that cannot be written is a device that failed, whatever the
  // system said, as on the full screen.
  if (const int failure = device_.Write(LineTerminalBytes(bytes, charset_))) {
    if (failure == EINTR) ThrowIfTerminationPending();
    return EIO;
  }
  count = bytes.size();
  return 0;
}

}  // namespace kelda::runtime
