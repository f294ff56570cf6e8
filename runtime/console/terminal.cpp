#include "runtime/console/terminal.h"

#include <chrono>
#include <cstddef>
#include <utility>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// Index: one row down, and at the bottom of the screen the whole screen moves up.
constexpr std::string_view kIndex =
    "\x1b"
    "D";
constexpr std::string_view kNoScrollRegion = "\x1b[r";
constexpr std::string_view kDefaultVisibleCursor = "\x1b[0 q\x1b[?25h";
constexpr std::string_view kEraseRow = "\x1b[2K";

void AppendMoveTo(CursorPosition position, std::string& out) {
  out += "\x1b[" + std::to_string(position.row) + ';' + std::to_string(position.column) + 'H';
}

void AppendScrollRegion(const Screen& screen, std::string& out) {
  if (screen.window_rows() < 2) return;  // a one-row window scrolls by being drawn again
  out += "\x1b[1;" + std::to_string(screen.window_rows()) + 'r';
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Reads a decimal number at `at`, moving `at` behind it.
std::optional<int> TakeNumber(std::string_view text, std::size_t& at) {
  int number = 0;
  const std::size_t start = at;
  for (; at < text.size() && IsDigit(text[at]) && at - start < 5; ++at) {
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

}  // namespace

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

Terminal::Terminal(TerminalDevice& device, TerminalControl& control, TerminalCharset charset)
    : device_(device), control_(control), charset_(std::move(charset)) {
  try {
    TakeOver();
  } catch (...) {
    GiveBack();
    throw;
  }
}

Terminal::~Terminal() {
  GiveBack();
}

void Terminal::TakeOver() {
  control_.EnterRawMode();
  raw_mode_ = true;
  screen_.Resize(device_.Size().value_or(kFallbackSize));

  CursorPosition start = AskCursorPosition();
  std::string bytes;
  if (start.row > screen_.window_rows()) {
    // The cursor stands on the key row: the screen moves up one row, so that
    // the output begins on the bottom row of the text window and nothing
    // that was shown is overwritten.
    bytes += kIndex;
    start.row = screen_.window_rows();
  }
  screen_.MoveCursor(start);

  AppendScrollRegion(screen_, bytes);
  undos_.push_back([this](std::string& out) {
    out += kNoScrollRegion;
    AppendMoveTo(screen_.visible_cursor(), out);
  });
  // The renderer hides the cursor and shapes it as the line editor wants.
  undos_.push_back([](std::string& out) { out += kDefaultVisibleCursor; });
  // The key labels may be drawn on the key row.
  undos_.push_back([this](std::string& out) {
    AppendMoveTo({screen_.key_row(), 1}, out);
    out += kEraseRow;
  });

  AppendMoveTo(screen_.visible_cursor(), bytes);
  device_.Write(bytes);
  renderer_.emplace(screen_, charset_);
  control_.PrepareSignalBytes(GiveBackBytes(), TakeAgainBytes());
}

CursorPosition Terminal::AskCursorPosition() {
  const CursorPosition fallback{screen_.window_rows(), 1};
  device_.Write(kAskCursorPosition);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kCursorReportTimeoutMs);
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    TerminalInput input = device_.Read(static_cast<int>(left.count()) + 1);
    typed_ahead_ += input.bytes;
    if (const auto report = TakeCursorReport(typed_ahead_)) {
      cursor_reported_ = true;
      return *report;
    }
    if (input.ended) break;
  }
  return fallback;
}

void Terminal::Present() {
  if (!renderer_) return;
  FollowTheTerminal();
  const std::string frame = renderer_->Render(screen_);
  if (frame.empty()) return;
  device_.Write(frame);
  control_.PrepareSignalBytes(GiveBackBytes(), TakeAgainBytes());
}

void Terminal::FollowTheTerminal() {
  const bool redraw = control_.TakeRedrawRequest();
  // A terminal that was stopped may have changed its size meanwhile.
  const bool resized = (device_.TakeResize() || redraw) && ApplyNewSize();
  if (resized) resize_unreported_ = true;
  if (redraw || resized) renderer_->RequestFullRedraw();
}

TerminalInput Terminal::Read(int timeout_ms) {
  TerminalInput input = typed_ahead_.empty()
                            ? device_.Read(timeout_ms)
                            : TerminalInput{.bytes = std::exchange(typed_ahead_, {})};
  // An answer that came too late to place the output is no key.
  if (!cursor_reported_) cursor_reported_ = TakeCursorReport(input.bytes).has_value();
  Present();
  input.resized = std::exchange(resize_unreported_, false);
  return input;
}

bool Terminal::ApplyNewSize() {
  const std::optional<ScreenSize> size = device_.Size();
  if (!size || *size == screen_.size()) return false;
  screen_.Resize(*size);
  return true;
}

std::string Terminal::GiveBackBytes() const {
  std::string bytes;
  for (auto undo = undos_.rbegin(); undo != undos_.rend(); ++undo) (*undo)(bytes);
  return bytes;
}

std::string Terminal::TakeAgainBytes() const {
  std::string bytes;
  AppendScrollRegion(screen_, bytes);
  return bytes;
}

void Terminal::GiveBack() noexcept {
  std::string bytes;
  if (renderer_) bytes = renderer_->Render(screen_);
  bytes += GiveBackBytes();
  try {
    if (!bytes.empty()) device_.Write(bytes);
  } catch (const RunTimeError&) {
    // The terminal can no longer be written: there is nothing left to show
    // anything on, and its modes are still given back below.
  }
  undos_.clear();
  renderer_.reset();
  control_.PrepareSignalBytes({}, {});
  if (std::exchange(raw_mode_, false)) control_.RestoreModes();
}

}  // namespace kelda::runtime
