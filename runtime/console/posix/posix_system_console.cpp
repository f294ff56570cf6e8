#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/base/run_time_error.h"
#include "runtime/console/decoding_keyboard.h"
#include "runtime/console/posix/posix_console_streams.h"
#include "runtime/console/posix/posix_terminal.h"
#include "runtime/console/posix/posix_terminal_charset.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/system_console.h"
#include "runtime/console/terminal.h"
#include "runtime/signals/posix_signals.h"

namespace kelda::runtime {

namespace {

// The controlling terminal, when the program has one, for as long as it lives.
class ControllingTerminal {
 public:
  ControllingTerminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~ControllingTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;

  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

// The terminal as the console uses it: the descriptors, their seams, the
// terminal taken over, and the keys decoded from its bytes.
struct TerminalInUse {
  TerminalInUse(int input_fd, int output_fd, const TerminalCharset& charset, TerminalForm allowed)
      : device(input_fd, output_fd, SignalWakeFd()),
        control(input_fd, output_fd),
        terminal(device, control, charset, allowed),
        keys(terminal, charset) {}

  PosixTerminalDevice device;
  PosixTerminalControl control;
  Terminal terminal;
  DecodingKeyboard keys;
};

// Everything the console stands on, made before the console itself.
struct SystemDevices {
  SystemDevices();

  ConsoleDevices Devices();

  bool input_is_console = ::isatty(STDIN_FILENO) == 1;
  bool output_is_console = ::isatty(STDOUT_FILENO) == 1;
  DescriptorInput standard_input{STDIN_FILENO, SignalWakeFd()};
  DescriptorOutput standard_output{STDOUT_FILENO, SignalWakeFd()};
  DescriptorOutput standard_error{STDERR_FILENO, SignalWakeFd()};
  std::optional<ControllingTerminal> controlling_terminal;
  // The locale's set is asked for only when there is a terminal to show it
  // (made in place: its tables are too large to be moved over the stack).
  TerminalCharset charset =
      input_is_console || output_is_console ? TerminalCharsetOfLocale() : TerminalCharset::Ascii();
  std::optional<TerminalInUse> terminal;
};

SystemDevices::SystemDevices() {
  // With both streams redirected the program is run by a script: the
  // terminal it may still have is left alone.
  if (!input_is_console && !output_is_console) return;
  int screen_fd = STDOUT_FILENO;
  int input_fd = STDIN_FILENO;
  if (!output_is_console || !input_is_console) {
    controlling_terminal.emplace();
    if (!output_is_console) screen_fd = controlling_terminal->fd();
    // The terminal's answers come back on the keyboard side; without a
    // keyboard they come on the controlling terminal.
    if (!input_is_console) input_fd = controlling_terminal->fd();
  }
  if (screen_fd < 0 && input_is_console) screen_fd = STDIN_FILENO;
  if (screen_fd < 0) return;
  // A terminal of a plain type is sent no escape sequence, not even the
  // question that tells whether it answers like an xterm.
  const TerminalForm allowed = FormAllowedByType(std::getenv("TERM"));
  try {
    terminal.emplace(input_fd >= 0 ? input_fd : screen_fd, screen_fd, charset, allowed);
  } catch (const RunTimeError&) {
    throw StartupFailure{startup::kTerminalSetup};
  }
}

ConsoleDevices SystemDevices::Devices() {
  ConsoleDevices devices;
  devices.input_is_console = input_is_console;
  devices.output_is_console = output_is_console;
  devices.standard_input = &standard_input;
  devices.standard_output = &standard_output;
  devices.standard_error = &standard_error;
  if (!terminal) return devices;
  Terminal& shown = terminal->terminal;
  devices.size = shown.size();
  devices.cursor = shown.start();
  devices.display = &shown;
  // Only in the line form does the terminal take the console's lines.
  if (shown.form() == TerminalForm::kLines) devices.line_terminal = &shown;
  if (input_is_console) devices.keyboard = &terminal->keys;
  return devices;
}

// The devices come first, so that they outlive the console that uses them.
class SystemConsole : private SystemDevices, public StandardConsole {
 public:
  explicit SystemConsole(ConsoleEvents& events) : StandardConsole(Devices(), events) {}
};

}  // namespace

std::unique_ptr<Console> OpenSystemConsole(ConsoleEvents& events) {
  return std::make_unique<SystemConsole>(events);
}

}  // namespace kelda::runtime
