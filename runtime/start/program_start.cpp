// The real program: the start settings over the process's own terminal,
// streams and files, then the run and its end. Everything it decides is in
// RunProgramWith; what is left here is the glue to the system.
#include "runtime/start/program_start.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "runtime/base/error_messages.h"
#include "runtime/console/system_console.h"
#include "runtime/ends/error_report.h"
#include "runtime/files/posix_file_system.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {

namespace {

constexpr int kStartupFailureExitCode = 255;

// Before the console exists, standard output is written directly.
void WriteStandardOutputDirectly(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to tell; the exit code says it
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int FailedStart(int number) {
  WriteStandardOutputDirectly(StartupFailureReport(number));
  return kStartupFailureExitCode;
}

}  // namespace

int RunProgram(ProgramBody body) {
  std::unique_ptr<Console> console;
  try {
    InstallSignalHandlers();
    console = OpenSystemConsole();
  } catch (const StartupFailure& failure) {
    return FailedStart(failure.number);
  } catch (const std::bad_alloc&) {
    return FailedStart(startup::kOutOfMemory);
  }
  PosixFileSystem file_system;
  ChannelTable channels(file_system);
  channels.SetBeforeBlockRead(&ThrowIfTerminationPending);
  const ProgramEnd end = RunProgramWith(channels, *console, body);
  if (end.signal_number != 0) EndAsSignal(end.signal_number);
  return end.exit_code;
}

}  // namespace kelda::runtime
