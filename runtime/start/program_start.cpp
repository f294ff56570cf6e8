// The real program: the start settings over the process's own terminal,
// streams and files, then the run and its end. Everything it decides is in
// RunProgramWith; what is left here is the glue to the system.
#include "runtime/start/program_start.h"

#include <memory>
#include <new>

#include "runtime/base/run_time_error.h"
#include "runtime/console/system_console.h"
#include "runtime/ends/error_report.h"
#include "runtime/signals/signals.h"
#include "runtime/start/signal_console_events.h"
#include "runtime/start/system_parts.h"

namespace kelda::runtime {

namespace {

constexpr int kStartupFailureExitCode = 255;

int FailedStart(int number) {
  WriteBeforeTheConsole(StartupFailureReport(number));
  KeyWaitBeforeTheConsole();
  return kStartupFailureExitCode;
}

}  // namespace

int RunProgram(ProgramBody body) {
  SignalConsoleEvents console_events;
  std::unique_ptr<Console> console;
  std::unique_ptr<FileSystem> file_system;
  HoldClosedStandardStreams();
  try {
    InstallSignalHandlers();
    console = OpenSystemConsole(console_events);
    file_system = OpenSystemFileSystem();
  } catch (const StartupFailure& failure) {
    return FailedStart(failure.number);
  } catch (const std::bad_alloc&) {
    return FailedStart(startup::kOutOfMemory);
  }
  ChannelTable channels(*file_system);
  // A signal that ends the program at once still removes the file being made.
  channels.SetTemporaryFileNotice(&RemoveOnEndingSignal);
  channels.SetBeforeBlockRead(&ThrowIfTerminationPending);
  // An ending asked for before the new file has its name still ends the run
  // without it; from the name on the run has succeeded.
  channels.SetBeforeNaming(&ThrowIfTerminationPending);
  const ProgramEnd end = RunProgramWith(channels, *console, body, EndKeyWaitsOfTheConsole());
  if (end.signal_number != 0) EndAsSignal(end.signal_number);
  return end.exit_code;
}

}  // namespace kelda::runtime
