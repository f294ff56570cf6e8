#include "runtime/start/win32_lone_console.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/console/cp850.h"
#include "runtime/console/win32/win32_console.h"
#include "runtime/ends/exit_key_wait.h"

namespace kelda::runtime {
namespace {

bool IsConsole(Win32ConsoleCalls& calls, HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && calls.GetMode(handle, mode);
}

// A write that the console window did not take.
struct WindowFailure {};

// The console window as the key wait uses it, with its modes as found:
// the keys are read as events, whatever the input's mode.
class ConsoleWindow {
 public:
  ConsoleWindow(Win32ConsoleCalls& calls, HANDLE input, HANDLE output)
      : calls_(calls), output_(output), keyboard_(calls, input, nullptr, nullptr, resize_) {}

  void WriteStandardOutput(std::string_view cp850) {
    std::wstring units;
    for (const char c : cp850) {
      const auto byte = static_cast<std::uint8_t>(c);
      units += static_cast<wchar_t>(byte < 0x80 ? byte : Cp850Glyph(byte));
    }
    std::wstring_view left(units);
    while (!left.empty()) {
      DWORD written = 0;
      if (!calls_.Write(output_, left.data(), static_cast<DWORD>(left.size()), written) ||
          written == 0) {
        throw WindowFailure{};
      }
      left.remove_prefix(written);
    }
  }
  void DiscardTypeahead() { keyboard_.Discard(); }
  void WaitForKey() {
    while (keyboard_.Read().empty()) {
    }
    keyboard_.Discard();
  }

 private:
  Win32ConsoleCalls& calls_;
  HANDLE output_;
  bool resize_ = false;
  Win32ConsoleKeyboard keyboard_;
};

}  // namespace

EndKeyWaits EndKeyWaitsIn(Win32ConsoleCalls& calls) {
  return calls.ProcessCount() == 1 ? EndKeyWaits::kEveryEnd : EndKeyWaits::kAbnormalEnds;
}

void KeyWaitBeforeTheConsole(Win32ConsoleCalls& calls, HANDLE input, HANDLE output,
                             KeyWaitPause pause) noexcept {
  if (EndKeyWaitsIn(calls) != EndKeyWaits::kEveryEnd) return;
  if (!IsConsole(calls, input) || !IsConsole(calls, output)) return;
  try {
    ConsoleWindow window(calls, input, output);
    ExitKeyWait(window, pause);
  } catch (...) {
    // The console failed (a write, or the keyboard's run-time error):
    // nothing is left to wait on, and the end goes on.
  }
}

}  // namespace kelda::runtime
