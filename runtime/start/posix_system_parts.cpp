#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/write_all.h"
#include "runtime/console/line_terminal.h"
#include "runtime/console/posix/posix_console_streams.h"
#include "runtime/console/posix/posix_terminal_charset.h"
#include "runtime/files/posix_file_system.h"
#include "runtime/signals/posix_signals.h"
#include "runtime/start/system_parts.h"

namespace kelda::runtime {

void HoldClosedStandardStreams() noexcept {
  // Opened the other way round from the stream's use: input that cannot be
  // read, output that cannot be written. open takes the lowest free number.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != stream) {
      dup2(held, stream);
      close(held);
    }
  }
}

std::unique_ptr<FileSystem> OpenSystemFileSystem() {
  return std::make_unique<PosixFileSystem>(SignalWakeFd());
}

FileHandle StandardInputHandle() noexcept {
  return STDIN_FILENO;
}

FileHandle StandardOutputHandle() noexcept {
  return STDOUT_FILENO;
}

bool StandardOutputIsTerminal() noexcept {
  return isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<ByteOutput> OpenStandardOutput() {
  return std::make_unique<DescriptorOutput>(STDOUT_FILENO, SignalWakeFd());
}

std::unique_ptr<ByteOutput> OpenStandardError() {
  return std::make_unique<DescriptorOutput>(STDERR_FILENO, SignalWakeFd());
}

std::string ShownOnStandardError(std::string_view cp850) {
  if (isatty(STDERR_FILENO) != 1) return std::string(cp850);
  // The locale stays as it is for the run; its tables are made once, and
  // not on the stack.
  static const TerminalCharset charset = TerminalCharsetOfLocale();
  return LineTerminalBytes(cp850, charset);
}

void WriteBeforeTheConsole(std::string_view bytes) noexcept {
  DescriptorOutput output(STDOUT_FILENO);
  DescriptorOutput error(STDERR_FILENO);
  // Nowhere left to tell when standard error fails too; the exit code says it.
  if (WriteAllTo(output, bytes) != 0) WriteAllTo(error, bytes);
}

// A terminal's window does not close with the program.
EndKeyWaits EndKeyWaitsOfTheConsole() noexcept {
  return EndKeyWaits::kAbnormalEnds;
}

void KeyWaitBeforeTheConsole() noexcept {}

}  // namespace kelda::runtime
