// The console of this process on Windows: standard input and output as
// they were found (each the console or redirected, IsConsole), the console
// taken over where it is used. The rules of the screen and the keyboard are
// those of the POSIX form: the screen is standard output when it is the
// console, otherwise the console's own output (CONOUT$) when standard input
// is the console; the keyboard is standard input when it is the console;
// with both redirected the console is not touched at all.
#include <windows.h>

#include <memory>
#include <optional>

#include "runtime/console/standard_console.h"
#include "runtime/console/system_console.h"
#include "runtime/console/win32/win32_console_calls.h"
#include "runtime/console/win32/win32_console_screens.h"
#include "runtime/console/win32/win32_console_streams.h"
#include "runtime/signals/win32_signals.h"

namespace kelda::runtime {
namespace {

// The console's own output, for as long as it is used.
class ConsoleOutput {
 public:
  ConsoleOutput()
      : handle_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
  ~ConsoleOutput() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  HANDLE handle() const noexcept { return handle_ == INVALID_HANDLE_VALUE ? nullptr : handle_; }

 private:
  HANDLE handle_;
};

// Everything the console stands on, made before the console itself.
struct SystemDevices {
  explicit SystemDevices(ConsoleEvents& signals);

  ConsoleDevices Devices();

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  bool input_is_console = IsConsole(input);
  bool output_is_console = IsConsole(output);
  HandleInput standard_input{input, SignalWakeEvent()};
  HandleOutput standard_output{output};
  HandleOutput standard_error{GetStdHandle(STD_ERROR_HANDLE)};
  ConsoleEvents& signal_events;
  std::optional<ConsoleOutput> console_output;
  std::optional<Win32ConsoleParts> console;
  Win32ConsoleEvents events{signal_events, console};
};

SystemDevices::SystemDevices(ConsoleEvents& signals) : signal_events(signals) {
  // With both streams redirected the program is run by a script: the
  // console it may still have is left alone.
  if (!input_is_console && !output_is_console) return;
  HANDLE screen = output;
  if (!output_is_console) {
    console_output.emplace();
    screen = console_output->handle();
    if (!IsConsole(screen)) screen = nullptr;
  }
  console.emplace(SystemConsoleCalls(), input_is_console ? input : nullptr, screen,
                  SignalWakeEvent());
}

ConsoleDevices SystemDevices::Devices() {
  ConsoleDevices devices;
  devices.input_is_console = input_is_console;
  devices.output_is_console = output_is_console;
  devices.standard_input = &standard_input;
  devices.standard_output = &standard_output;
  devices.standard_error = &standard_error;
  if (console) console->AddTo(devices);
  return devices;
}

// The devices come first, so that they outlive the console that uses them.
class SystemConsole : private SystemDevices, public StandardConsole {
 public:
  explicit SystemConsole(ConsoleEvents& signals)
      : SystemDevices(signals), StandardConsole(Devices(), events) {}
};

}  // namespace

std::unique_ptr<Console> OpenSystemConsole(ConsoleEvents& events) {
  return std::make_unique<SystemConsole>(events);
}

}  // namespace kelda::runtime
