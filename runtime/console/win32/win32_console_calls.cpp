/*
 * Hands each call of the console interface straight to its Win32 function and returns the result
 * unchanged, so a caller can still ask GetLastError after a failure. References become the
 * pointers that the Win32 calls take. The one object behind SystemConsoleCalls holds no state, and
 * each handle comes in with the call and is neither kept nor closed here.
 */
#include "runtime/console/win32/win32_console_calls.h"

namespace kelda::runtime {
namespace {

// The beep's pitch in hertz and its length in milliseconds.
constexpr DWORD kBeepPitch = 800;
constexpr DWORD kBeepLength = 120;

class SystemCalls final : public Win32ConsoleCalls {
 public:
  DWORD WaitForAny(DWORD count, const HANDLE* handles, DWORD timeout_ms) override {
    // FALSE ends the wait at the first handle that is set. When several are set at once, the
    // result names the lowest index, so the order of the handles is their priority.
    return WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
  }
  BOOL GetMode(HANDLE console, DWORD& mode) override { return GetConsoleMode(console, &mode); }
  BOOL SetMode(HANDLE console, DWORD mode) override { return SetConsoleMode(console, mode); }
  BOOL NumberOfInputEvents(HANDLE input, DWORD& count) override {
    return GetNumberOfConsoleInputEvents(input, &count);
  }
  BOOL ReadInput(HANDLE input, INPUT_RECORD* records, DWORD size, DWORD& got) override {
    // Blocks while the input is empty. A caller that must not hang asks NumberOfInputEvents or
    // waits on the handle first.
    return ReadConsoleInputW(input, records, size, &got);
  }
  BOOL FlushInput(HANDLE input) override { return FlushConsoleInputBuffer(input); }
  BOOL GetScreenBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO& info) override {
    return GetConsoleScreenBufferInfo(output, &info);
  }
  BOOL GetCursorInfo(HANDLE output, CONSOLE_CURSOR_INFO& cursor) override {
    return GetConsoleCursorInfo(output, &cursor);
  }
  BOOL SetCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO& cursor) override {
    return SetConsoleCursorInfo(output, &cursor);
  }
  BOOL SetCursorPosition(HANDLE output, COORD at) override {
    return SetConsoleCursorPosition(output, at);
  }
  BOOL Write(HANDLE output, const wchar_t* units, DWORD length, DWORD& written) override {
    // Both length and written count UTF-16 units, not bytes or characters.
    return WriteConsoleW(output, units, length, &written, nullptr);
  }
  BOOL ReadCharacters(HANDLE output, wchar_t* units, DWORD length, COORD at, DWORD& read) override {
    return ReadConsoleOutputCharacterW(output, units, length, at, &read);
  }
  BOOL ReadAttributes(HANDLE output, WORD* attributes, DWORD length, COORD at,
                      DWORD& read) override {
    return ReadConsoleOutputAttribute(output, attributes, length, at, &read);
  }
  BOOL WriteCharacters(HANDLE output, const wchar_t* units, DWORD length, COORD at,
                       DWORD& written) override {
    return WriteConsoleOutputCharacterW(output, units, length, at, &written);
  }
  BOOL WriteAttributes(HANDLE output, const WORD* attributes, DWORD length, COORD at,
                       DWORD& written) override {
    return WriteConsoleOutputAttribute(output, attributes, length, at, &written);
  }
  BOOL FillAttribute(HANDLE output, WORD attribute, DWORD length, COORD at,
                     DWORD& written) override {
    return FillConsoleOutputAttribute(output, attribute, length, at, &written);
  }
  BOOL Scroll(HANDLE output, const SMALL_RECT& moved, const SMALL_RECT& clip, COORD destination,
              const CHAR_INFO& fill) override {
    return ScrollConsoleScreenBufferW(output, &moved, &clip, destination, &fill);
  }
  DWORD ProcessCount() override {
    // The count is the answer even when the list is too short to hold it.
    DWORD ids[2] = {};
    // With three processes the call returns 3 and the two entries are of no use; only the count is
    // read, so two entries are enough to tell one process from several.
    return GetConsoleProcessList(ids, 2);
  }
  void KernelBeep() override { ::Beep(kBeepPitch, kBeepLength); }
};

}  // namespace

Win32ConsoleCalls& SystemConsoleCalls() noexcept {
  // Made on the first call and kept until the program ends, so the reference may be stored.
  static SystemCalls calls;
  return calls;
}

}  // namespace kelda::runtime
