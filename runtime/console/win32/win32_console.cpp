/*
 * Drives a Windows console through the Win32ConsoleCalls interface: it takes over the modes, reads
 * keys, draws cells and gives everything back. What was found at the start is kept in one
 * process-wide record, shared by the normal give-back and the crash hook. TakeOver has to come
 * first, since it fills that record and finds out whether the output acts on escape sequences or
 * has to be drawn cell by cell. The keyboard turns input records into keys and reports a changed
 * window through a flag it shares with its owner. Functions returning int give 0 or an errno
 * value, while reading keys raises a run-time error.
 */
#include "runtime/console/win32/win32_console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/win32_error.h"
#include "runtime/base/write_all.h"
#include "runtime/console/cp850.h"
#include "runtime/console/win32/win32_console_keys.h"
#include "runtime/console/win32/win32_console_streams.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

// The cursor's height in per cent of a cell.
constexpr DWORD kUnderlineHeight = 25;
constexpr DWORD kHalfBlockHeight = 50;
// Raw input: every key as a key event, nothing done by the console itself.
constexpr DWORD kCookedInput = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                               ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT;
// One WriteConsoleW writes at most this many UTF-16 units.
constexpr std::size_t kLargestWrite = 8192;

// Has to be called straight after the failing call: any Win32 call in between may replace the
// thread's last error.
int LastFailure() noexcept {
  return ErrnoForWin32Error(GetLastError());
}

[[noreturn]] void RaiseConsoleFailure() {
  RaiseRunTimeError(ErrorNumberFor(LastFailure(), FileStep::kTerminal));
}

// What a crash gives back: the modes and the cursor as found, after the
// prepared bytes. Filled before it is published, read by the hook only.
struct PreparedBytes {
  // PrepareGiveBackBytes cuts longer input to this size, so that nothing has to be allocated.
  std::array<wchar_t, 512> units{};
  DWORD length = 0;
};

// A global, because the crash hook takes no arguments and can reach no object. A null handle means
// that this side of the console is not in use, and its mode is neither read nor set.
struct CrashSide {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  std::array<PreparedBytes, 2> prepared{};
  // Index of the entry in `prepared` that a crash would write; the other one is free to be filled.
  std::atomic<int> current{0};
  // True from the end of a successful TakeOver until the first give-back.
  std::atomic<bool> taken{false};
};

CrashSide g_side;

// The modes and the cursor's look as found; a crash writes the prepared
// bytes first, which undo the terminal's changes.
void GiveBackThrough(Win32ConsoleCalls& calls, bool crashed) noexcept {
  // The exchange lets one caller through: if a crash arrives during or after a normal give-back,
  // the second one finds false and leaves the console alone. Without a completed TakeOver nothing
  // is restored either, as the saved modes would be mere zeros.
  if (!g_side.taken.exchange(false)) return;
  if (g_side.input != nullptr) calls.SetMode(g_side.input, g_side.input_mode);
  if (g_side.output == nullptr) return;
  const PreparedBytes& bytes = g_side.prepared[static_cast<std::size_t>(g_side.current.load())];
  DWORD written = 0;
  if (crashed && bytes.length > 0) {
    // Written before the old output mode returns, because the sequences in these bytes need the
    // mode set by TakeOver to be acted on.
    calls.Write(g_side.output, bytes.units.data(), bytes.length, written);
  }
  calls.SetMode(g_side.output, g_side.output_mode);
  calls.SetCursorInfo(g_side.output, g_side.cursor);
}

void GiveBackFromCrash() noexcept {
  GiveBackThrough(SystemConsoleCalls(), true);
}

bool operator==(COORD a, COORD b) noexcept {
  return a.X == b.X && a.Y == b.Y;
}

// Whether a console that accepts the mode of virtual-terminal sequences
// also acts on them. One that takes them as text (Wine's console keeps its
// own model of cells so) moves its cursor across them: then the cells and
// the cursor are put back as they were, and it is drawn cell by cell.
bool ActsOnSequences(Win32ConsoleCalls& calls, HANDLE output) noexcept {
  // Writes a sequence that shows nothing and looks whether the cursor moved. With the cursor at X
  // 10, a console that acts on it leaves X at 10; one that prints the four characters moves on, to
  // X 14 if the row has room. The cells beneath are read beforehand so that they can be put back.
  // If the cursor can't be read or the probe can't be written, the answer is false, and drawing
  // goes cell by cell.
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!calls.GetScreenBufferInfo(output, before)) return false;
  constexpr std::wstring_view kProbe = L"\x1b[0m";  // the normal attribute, which is wanted anyway
  constexpr DWORD kLength = static_cast<DWORD>(kProbe.size());
  std::array<wchar_t, kProbe.size()> characters{};
  std::array<WORD, kProbe.size()> attributes{};
  DWORD characters_read = 0;
  DWORD attributes_read = 0;
  const COORD at = before.dwCursorPosition;
  calls.ReadCharacters(output, characters.data(), kLength, at, characters_read);
  calls.ReadAttributes(output, attributes.data(), kLength, at, attributes_read);
  DWORD done = 0;
  if (!calls.Write(output, kProbe.data(), kLength, done)) return false;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (!calls.GetScreenBufferInfo(output, after)) return false;
  if (after.dwCursorPosition == at) return true;
  // The counts actually read are used, so a failed read puts back nothing rather than empty
  // characters.
  calls.WriteCharacters(output, characters.data(), characters_read, at, done);
  calls.WriteAttributes(output, attributes.data(), attributes_read, at, done);
  calls.SetCursorPosition(output, at);
  return false;
}

// The edges of a SMALL_RECT are inclusive, hence the + 1: Left 0 and Right 79 are 80 columns.
std::optional<ScreenSize> SizeOf(const SMALL_RECT& window) noexcept {
  const int columns = window.Right - window.Left + 1;
  const int rows = window.Bottom - window.Top + 1;
  if (columns <= 0 || rows <= 0) return std::nullopt;
  return ScreenSize{columns, rows};
}

}  // namespace

std::optional<ScreenSize> WindowSizeOf(Win32ConsoleCalls& calls, HANDLE output) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!calls.GetScreenBufferInfo(output, info)) return std::nullopt;
  return SizeOf(info.srWindow);
}

// Turns buffer coordinates, counted from 0, into window positions counted from 1: with the
// window's top at 100, a cursor at Y 105 is on row 6, and one at Y 90 is clamped to row 1.
std::optional<CursorPosition> CursorInWindowOf(Win32ConsoleCalls& calls, HANDLE output) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!calls.GetScreenBufferInfo(output, info)) return std::nullopt;
  const SMALL_RECT window = info.srWindow;
  const COORD cursor = info.dwCursorPosition;
  // A cursor outside the window (scrolled away) stands at its nearest edge.
  const int row = std::clamp<int>(cursor.Y, window.Top, window.Bottom) - window.Top + 1;
  const int column = std::clamp<int>(cursor.X, window.Left, window.Right) - window.Left + 1;
  return CursorPosition{row, column};
}

int WriteConsoleText(Win32ConsoleCalls& calls, HANDLE output, std::string_view bytes) {
  const std::wstring text = ConsoleTextOf(bytes);
  // Each step offers at most kLargestWrite units and reports how many the console took, which may
  // be fewer. A text of 20000 units needs at least three steps: 8192, 8192 and 3616.
  return WriteAll(std::wstring_view(text), [&](std::wstring_view rest, std::size_t& count) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min(rest.size(), kLargestWrite));
    if (!calls.Write(output, rest.data(), size, written)) return LastFailure();
    count = written;
    return 0;
  });
}

// --- Win32ConsoleModes ---

Win32ConsoleModes::Win32ConsoleModes(Win32ConsoleCalls& calls, HANDLE input, HANDLE output) noexcept
    : calls_(calls) {
  // The handles go into the global record, so only one object of this class can be in use at a
  // time.
  g_side.input = input;
  g_side.output = output;
}

Win32ConsoleModes::~Win32ConsoleModes() {
  GiveBack();
}

// Reads all the old settings before it changes any, and publishes them only at the end. Call
// GiveBack before taking over again: otherwise the modes set here would be recorded as the ones
// found.
int Win32ConsoleModes::TakeOver() {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  if (g_side.input != nullptr && !calls_.GetMode(g_side.input, input_mode)) return LastFailure();
  if (g_side.output != nullptr && (!calls_.GetMode(g_side.output, output_mode) ||
                                   !calls_.GetCursorInfo(g_side.output, cursor))) {
    return LastFailure();
  }
  // ENABLE_WINDOW_INPUT makes the console queue the buffer size events that TakeEvents looks for.
  if (g_side.input != nullptr &&
      !calls_.SetMode(g_side.input, (input_mode & ~kCookedInput) | ENABLE_WINDOW_INPUT)) {
    return LastFailure();
  }
  // The renderer places every run of cells itself and never lets the
  // console wrap a row.
  const DWORD sequences = (output_mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT)) |
                          ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  // The probe runs last, since it means something only once the console has accepted the mode.
  virtual_terminal_ = g_side.output != nullptr && calls_.SetMode(g_side.output, sequences) &&
                      ActsOnSequences(calls_, g_side.output);
  // Also undoes an accepted mode when the probe failed, so that cell drawing works under the mode
  // found.
  if (g_side.output != nullptr && !virtual_terminal_) calls_.SetMode(g_side.output, output_mode);
  g_side.input_mode = input_mode;
  g_side.output_mode = output_mode;
  g_side.cursor = cursor;
  // Bytes prepared during an earlier take-over must not be written by a crash in this one.
  g_side.prepared[static_cast<std::size_t>(g_side.current.load())].length = 0;
  // Stored after all the fields above, so whoever sees true also sees complete values; the hook is
  // installed after that.
  g_side.taken.store(true);
  SetTerminalSignalHooks({GiveBackFromCrash, nullptr});
  return 0;
}

int Win32ConsoleModes::ShapeCursor(bool visible, CursorShape shape) noexcept {
  if (g_side.output == nullptr) return 0;
  CONSOLE_CURSOR_INFO cursor{};
  cursor.dwSize = shape == CursorShape::kBlock ? kHalfBlockHeight : kUnderlineHeight;
  cursor.bVisible = visible ? TRUE : FALSE;
  return calls_.SetCursorInfo(g_side.output, cursor) ? 0 : LastFailure();
}

void Win32ConsoleModes::PrepareGiveBackBytes(std::string_view bytes) noexcept {
  // Fills the entry not in use and switches over at the end: a crash halfway through still finds
  // the previous bytes whole.
  const int next = 1 - g_side.current.load();
  PreparedBytes& prepared = g_side.prepared[static_cast<std::size_t>(next)];
  // UTF-8 never yields more UTF-16 units than it has bytes, so 512 bytes always fit into the 512
  // units.
  const std::size_t size = std::min(bytes.size(), prepared.units.size());
  // MultiByteToWideChar treats a length of 0 as an error, so empty input skips it and simply
  // prepares nothing.
  const int units = size == 0 ? 0
                              : MultiByteToWideChar(CP_UTF8, 0, bytes.data(),
                                                    static_cast<int>(size), prepared.units.data(),
                                                    static_cast<int>(prepared.units.size()));
  prepared.length = static_cast<DWORD>(std::max(units, 0));
  g_side.current.store(next);
}

void Win32ConsoleModes::GiveBack() noexcept {
  // The hooks are cleared only if TakeOver had set them; a second call, such as the destructor's
  // after an explicit GiveBack, leaves them as they are.
  if (g_side.taken.load()) SetTerminalSignalHooks({});
  GiveBackThrough(calls_, false);
}

// --- Win32ConsoleKeyboard ---

Win32ConsoleKeyboard::Win32ConsoleKeyboard(Win32ConsoleCalls& calls, HANDLE input, HANDLE wake,
                                           HANDLE window, bool& resized) noexcept
    : calls_(calls), input_(input), wake_(wake), window_(window), resized_(resized) {
  // The size to compare with later; without it the first poll would report a change that never
  // happened.
  if (window_ != nullptr) window_size_ = WindowSizeOf(calls_, window_);
}

// Waits until there is something to tell. The result may be empty: after a wake without keys,
// after events that yield none, or after a change of the window's size.
std::vector<Key> Win32ConsoleKeyboard::Read() {
  const std::array<HANDLE, 2> waits = {input_, wake_};
  const DWORD count = wake_ != nullptr ? 2 : 1;
  // A window that has to be watched is polled each time the wait runs out; without one the wait
  // has no limit.
  const DWORD slice = window_ != nullptr ? kWindowPollMs : INFINITE;
  for (;;) {
    const DWORD woke = calls_.WaitForAny(count, waits.data(), slice);
    // Input, or the signal module has something to tell (the keys typed
    // before it are taken all the same, and come first).
    if (woke == WAIT_OBJECT_0 || woke == WAIT_OBJECT_0 + 1) return TakeEvents();
    if (woke != WAIT_TIMEOUT) RaiseConsoleFailure();
    if (WindowChanged()) return {};
  }
}

bool Win32ConsoleKeyboard::WindowChanged() noexcept {
  if (window_ == nullptr) return false;
  const std::optional<ScreenSize> size = WindowSizeOf(calls_, window_);
  // A size that can't be read counts as unchanged, and the next poll tries again.
  if (!size || size == window_size_) return false;
  window_size_ = size;
  resized_ = true;
  return true;
}

// Asks for the number of events first, because reading from an empty queue would block, and a wake
// may come with no input at all. At most 64 records are taken per call: of 100 waiting, 36 stay
// queued and end the next wait at once.
std::vector<Key> Win32ConsoleKeyboard::TakeEvents() {
  DWORD available = 0;
  if (!calls_.NumberOfInputEvents(input_, available)) RaiseConsoleFailure();
  std::array<INPUT_RECORD, 64> records{};
  DWORD got = 0;
  if (available > 0 &&
      !calls_.ReadInput(input_, records.data(),
                        std::min(available, static_cast<DWORD>(records.size())), got)) {
    RaiseConsoleFailure();
  }
  std::vector<Key> keys;
  for (DWORD index = 0; index < got; ++index) {
    const INPUT_RECORD& record = records[index];
    if (record.EventType == KEY_EVENT) {
      AppendKeysOf(record.Event.KeyEvent, keys);
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // Remembers the new size here, so that the next poll does not report the same change again.
      if (window_ != nullptr) window_size_ = WindowSizeOf(calls_, window_);
      resized_ = true;
    }
  }
  return keys;
}

void Win32ConsoleKeyboard::Discard() {
  calls_.FlushInput(input_);
}

// --- Win32ConsoleCells ---

Win32ConsoleCells::Win32ConsoleCells(Win32ConsoleCalls& calls, HANDLE output,
                                     Win32ConsoleModes& modes) noexcept
    : calls_(calls), output_(output), modes_(modes) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (calls_.GetScreenBufferInfo(output_, info)) {
    window_ = info.srWindow;
    attribute_ = info.wAttributes;
  }
}

// Moves the drawing origin only when the size changes. A window of the same size that was merely
// scrolled, say from top 100 to top 90, leaves the cells being drawn from row 100 of the buffer.
std::optional<ScreenSize> Win32ConsoleCells::FollowWindow() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!calls_.GetScreenBufferInfo(output_, info)) return std::nullopt;
  const std::optional<ScreenSize> size = SizeOf(info.srWindow);
  if (size && size != SizeOf(window_)) window_ = info.srWindow;
  return size;
}

// Rows and columns count from 1 within the window: with Top 100, row 1 is Y 100.
COORD Win32ConsoleCells::CellAt(int row, int column) const noexcept {
  return COORD{static_cast<SHORT>(window_.Left + column - 1),
               static_cast<SHORT>(window_.Top + row - 1)};
}

// Each byte becomes one UTF-16 unit, so the length is also the number of cells. Writing characters
// this way sets no colours, so the attribute is filled in separately. The run has to fit its row,
// since the console would carry it on into the next one.
int Win32ConsoleCells::Write(int row, int column, std::string_view cells) {
  std::wstring units;
  units.reserve(cells.size());
  for (char cell : cells) {
    units += static_cast<wchar_t>(Cp850Glyph(static_cast<std::uint8_t>(cell)));
  }
  const COORD at = CellAt(row, column);
  const DWORD length = static_cast<DWORD>(units.size());
  DWORD done = 0;
  if (!calls_.WriteCharacters(output_, units.data(), length, at, done) ||
      !calls_.FillAttribute(output_, attribute_, length, at, done)) {
    return LastFailure();
  }
  return 0;
}

// Moves the rows below the first `count` to the top and blanks those left free. With Top 0,
// last_row 24 and count 1, rows 1 to 23 of the buffer move to 0 to 22 and row 23 is filled. The
// clip keeps everything below last_row untouched.
int Win32ConsoleCells::ScrollUp(int last_row, int count) {
  const SHORT bottom = static_cast<SHORT>(window_.Top + last_row - 1);
  const SMALL_RECT moved{window_.Left, static_cast<SHORT>(window_.Top + count), window_.Right,
                         bottom};
  const SMALL_RECT clip{window_.Left, window_.Top, window_.Right, bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attribute_;
  return calls_.Scroll(output_, moved, clip, COORD{window_.Left, window_.Top}, fill)
             ? 0
             : LastFailure();
}

int Win32ConsoleCells::MoveCursor(int row, int column) {
  return calls_.SetCursorPosition(output_, CellAt(row, column)) ? 0 : LastFailure();
}

void Win32ConsoleCells::Beep() {
  DWORD mode = 0;
  DWORD written = 0;
  // Only with processed output does the console sound the bell character; otherwise it would be
  // shown as a glyph, so the other beep is used, as it is when the write fails.
  if (calls_.GetMode(output_, mode) && (mode & ENABLE_PROCESSED_OUTPUT) != 0 &&
      calls_.Write(output_, L"\a", 1, written)) {
    return;
  }
  calls_.KernelBeep();
}

}  // namespace kelda::runtime
