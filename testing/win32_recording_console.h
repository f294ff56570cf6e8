// A Windows console in memory under the backend's calls (Win32ConsoleCalls):
// a screen buffer with a window into it, an input queue of key events, a
// clock that moves only through the waits, and a record of what the
// backend did. Header only: it is built into the Windows tests alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/win32/win32_console_calls.h"

namespace kelda::testing {

class RecordingConsole final : public runtime::Win32ConsoleCalls {
 public:
  // Stand-ins for the handles; never given to the system.
  static inline const HANDLE kInput = reinterpret_cast<HANDLE>(std::intptr_t{0x1110});
  static inline const HANDLE kOutput = reinterpret_cast<HANDLE>(std::intptr_t{0x2220});
  static inline const HANDLE kWake = reinterpret_cast<HANDLE>(std::intptr_t{0x3330});

  // Thrown by WaitForAny in place of a wait that could never end, so a backend stuck in its loop
  // fails the test instead of hanging it.
  struct Exhausted : std::runtime_error {
    Exhausted() : std::runtime_error("the console was waited on with nothing left to come") {}
  };

  // A buffer of `columns` x `buffer_rows` cells, the window `window_rows`
  // high from buffer row `top` (0-based), the cursor at the window's top left.
  RecordingConsole(int columns, int window_rows, int buffer_rows = 0, int top = 0) {
    // Zero stands for a buffer exactly as high as the window, with nothing to scroll back to.
    if (buffer_rows == 0) buffer_rows = window_rows;
    info.dwSize = COORD{static_cast<SHORT>(columns), static_cast<SHORT>(buffer_rows)};
    // Must follow the assignment of dwSize, from which MoveWindow takes the right edge.
    MoveWindow(top, window_rows);
    info.dwCursorPosition = COORD{0, static_cast<SHORT>(top)};
    info.wAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    cells.assign(static_cast<std::size_t>(buffer_rows),
                 std::wstring(static_cast<std::size_t>(columns), L' '));
    attributes.assign(static_cast<std::size_t>(buffer_rows),
                      std::vector<WORD>(static_cast<std::size_t>(columns), info.wAttributes));
  }

  // The window from buffer row `top` on, `rows` high (the user scrolled or
  // resized it).
  void MoveWindow(int top, int rows) {
    // The edges are inclusive: 80 columns with top 5 and 25 rows give right 79 and bottom 29. The
    // cursor and the cells stay as they are.
    info.srWindow = SMALL_RECT{0, static_cast<SHORT>(top), static_cast<SHORT>(info.dwSize.X - 1),
                               static_cast<SHORT>(top + rows - 1)};
  }

  // Key events that arrive together, after the waits before them.
  void Arrive(std::vector<INPUT_RECORD> events) { input.push_back(std::move(events)); }
  static INPUT_RECORD KeyEvent(bool pressed, WORD virtual_key, wchar_t character,
                               DWORD control_state = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = pressed ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_state;
    return record;
  }
  // Each character typed: pressed and let go.
  static std::vector<INPUT_RECORD> Typed(std::wstring_view text) {
    std::vector<INPUT_RECORD> events;
    for (wchar_t c : text) {
      // Stays 0 for characters without a mapping below, such as punctuation; the event then
      // carries only the character.
      WORD key = 0;
      // The virtual key of a letter is its upper-case ASCII code, so 'a' and 'A' both give 0x41
      // and differ only in the character. No shift state is set for either.
      if (c >= L'a' && c <= L'z') key = static_cast<WORD>(c - L'a' + 'A');
      if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) key = static_cast<WORD>(c);
      if (c == L'\r') key = VK_RETURN;
      if (c == L' ') key = VK_SPACE;
      events.push_back(KeyEvent(true, key, c));
      events.push_back(KeyEvent(false, key, c));
    }
    return events;
  }
  static std::vector<INPUT_RECORD> Ctrl(char letter) {
    const WORD key = static_cast<WORD>(letter);
    // Control characters count from 'A' as 1, so 'C' gives 3. The letter has to be upper case, for
    // the key code as well.
    const wchar_t character = static_cast<wchar_t>(letter - 'A' + 1);
    return {KeyEvent(true, key, character, LEFT_CTRL_PRESSED),
            KeyEvent(false, key, character, LEFT_CTRL_PRESSED)};
  }

  // What the bytes written with WriteConsoleW were, as UTF-8.
  std::string WrittenUtf8() const {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (written.empty()) return "";
    // The first call only measures. As the length is passed explicitly, no terminator is counted.
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, written.data(), static_cast<int>(written.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, written.data(), static_cast<int>(written.size()), bytes.data(),
                        size, nullptr, nullptr);
    return bytes;
  }
  // A row of the buffer (0-based), its trailing blanks cut.
  std::wstring BufferRow(int row) const {
    std::wstring text = cells.at(static_cast<std::size_t>(row));
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
  }

  // --- the calls ---

  DWORD WaitForAny(DWORD count, const HANDLE* handles, DWORD timeout_ms) override {
    waits.push_back(timeout_ms);
    if (!during_waits.empty()) {
      const std::function<void(RecordingConsole&)> happening = std::move(during_waits.front());
      during_waits.pop_front();
      if (happening) happening(*this);
    }
    const bool wakes = wake_set && count == 2 && handles[1] == kWake;
    if (!input.empty() && handles[0] == kInput && !(wakes && wake_before_input)) {
      return WAIT_OBJECT_0;
    }
    if (wakes) {
      wake_set = false;
      return WAIT_OBJECT_0 + 1;
    }
    if (timeout_ms == INFINITE || ++idle_waits > kIdleWaitLimit) throw Exhausted();
    return WAIT_TIMEOUT;
  }

  BOOL GetMode(HANDLE console, DWORD& mode) override {
    mode = console == kInput ? input_mode : output_mode;
    return TRUE;
  }
  BOOL SetMode(HANDLE console, DWORD mode) override {
    // The mode is refused as a whole and output_mode keeps its old value, as on a console that
    // doesn't know these sequences.
    if (console == kOutput && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
        !accepts_sequences) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    (console == kInput ? input_mode : output_mode) = mode;
    return TRUE;
  }

  BOOL NumberOfInputEvents(HANDLE, DWORD& count) override {
    // Counts the front batch alone: with batches of 2 and 3 events queued it reports 2 until those
    // are read.
    count = input.empty() ? 0 : static_cast<DWORD>(input.front().size());
    return TRUE;
  }
  BOOL ReadInput(HANDLE, INPUT_RECORD* records, DWORD size, DWORD& got) override {
    got = 0;
    // Any read counts as progress, even one that finds nothing, and restarts the idle limit.
    idle_waits = 0;
    // Succeeds with zero records, where the system's ReadConsoleInput would block.
    if (input.empty()) return TRUE;
    std::vector<INPUT_RECORD>& batch = input.front();
    while (got < size && !batch.empty()) {
      records[got++] = batch.front();
      batch.erase(batch.begin());
    }
    // A drained batch has to go at once, since WaitForAny takes a non-empty queue as input being
    // ready.
    if (batch.empty()) input.pop_front();
    return TRUE;
  }
  BOOL FlushInput(HANDLE) override {
    // Drops every queued batch, including those not yet visible to NumberOfInputEvents.
    input.clear();
    ++flushes;
    return TRUE;
  }

  BOOL GetScreenBufferInfo(HANDLE, CONSOLE_SCREEN_BUFFER_INFO& out) override {
    out = info;
    return TRUE;
  }
  BOOL GetCursorInfo(HANDLE, CONSOLE_CURSOR_INFO& out) override {
    out = cursor;
    return TRUE;
  }
  BOOL SetCursorInfo(HANDLE, const CONSOLE_CURSOR_INFO& in) override {
    cursor = in;
    return TRUE;
  }
  BOOL SetCursorPosition(HANDLE, COORD at) override {
    info.dwCursorPosition = at;
    return TRUE;
  }
  BOOL Write(HANDLE, const wchar_t* units, DWORD length, DWORD& done) override {
    const std::wstring_view text(units, length);
    const bool sequences = (output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    // A console that shows the escape bytes as text moves its cursor over them.
    if (!sequences || !acts_on_sequences) {
      info.dwCursorPosition.X =
          static_cast<SHORT>(info.dwCursorPosition.X + static_cast<int>(length));
    }
    if (text == L"\a") ++bells;
    written += text;
    done = length;
    return TRUE;
  }
  BOOL ReadCharacters(HANDLE, wchar_t* units, DWORD length, COORD at, DWORD& read) override {
    read = 0;
    for (; read < length; ++read) units[read] = Cell(at, read);
    return TRUE;
  }
  BOOL ReadAttributes(HANDLE, WORD* out, DWORD length, COORD at, DWORD& read) override {
    read = 0;
    for (; read < length; ++read) out[read] = AttributeAt(at, read);
    return TRUE;
  }
  BOOL WriteCharacters(HANDLE, const wchar_t* units, DWORD length, COORD at, DWORD& done) override {
    for (done = 0; done < length; ++done) Cell(at, done) = units[done];
    character_writes.push_back(at);
    return TRUE;
  }
  BOOL WriteAttributes(HANDLE, const WORD* in, DWORD length, COORD at, DWORD& done) override {
    for (done = 0; done < length; ++done) AttributeAt(at, done) = in[done];
    return TRUE;
  }
  BOOL FillAttribute(HANDLE, WORD attribute, DWORD length, COORD at, DWORD& done) override {
    for (done = 0; done < length; ++done) AttributeAt(at, done) = attribute;
    filled_attributes.push_back(attribute);
    return TRUE;
  }
  BOOL Scroll(HANDLE, const SMALL_RECT& moved, const SMALL_RECT& clip, COORD destination,
              const CHAR_INFO& fill) override {
    scrolls.push_back({moved, clip, destination, fill});
    return TRUE;
  }
  DWORD ProcessCount() override { return processes; }
  void KernelBeep() override { ++kernel_beeps; }

  // The arguments of one Scroll call, held by value so that they outlast the call.
  struct ScrollCall {
    SMALL_RECT moved;
    SMALL_RECT clip;
    COORD destination;
    CHAR_INFO fill;
  };

  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  DWORD input_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  DWORD output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool accepts_sequences = true;  // takes the mode of virtual-terminal sequences
  bool acts_on_sequences = true;  // and acts on them instead of showing them
  std::vector<std::wstring> cells;
  std::vector<std::vector<WORD>> attributes;
  std::deque<std::vector<INPUT_RECORD>> input;
  // The processes the console holds: a shell's and the program's.
  DWORD processes = 2;
  bool wake_set = false;
  // The wait tells of the wake event first when both are set.
  bool wake_before_input = false;
  // Run at the waits, one each, in order.
  std::deque<std::function<void(RecordingConsole&)>> during_waits;

  std::vector<DWORD> waits;
  std::wstring written;
  std::vector<COORD> character_writes;
  std::vector<WORD> filled_attributes;
  std::vector<ScrollCall> scrolls;
  int bells = 0;
  int kernel_beeps = 0;
  int flushes = 0;

 private:
  static constexpr int kIdleWaitLimit = 1000;

  wchar_t& Cell(COORD at, DWORD offset) {
    // Counts cells row by row through the buffer. At 80 columns, column 78 of row 2 with offset 3
    // gives 241, which is row 3, column 1.
    const DWORD index = static_cast<DWORD>(at.Y) * static_cast<DWORD>(info.dwSize.X) +
                        static_cast<DWORD>(at.X) + offset;
    return cells.at(index / static_cast<DWORD>(info.dwSize.X))
        .at(index % static_cast<DWORD>(info.dwSize.X));
  }
  WORD& AttributeAt(COORD at, DWORD offset) {
    // The same row-by-row count as in Cell, so a character and its attribute share one position.
    const DWORD index = static_cast<DWORD>(at.Y) * static_cast<DWORD>(info.dwSize.X) +
                        static_cast<DWORD>(at.X) + offset;
    return attributes.at(index / static_cast<DWORD>(info.dwSize.X))
        .at(index % static_cast<DWORD>(info.dwSize.X));
  }

  // Timed-out waits since the last ReadInput.
  int idle_waits = 0;
};

}  // namespace kelda::testing
