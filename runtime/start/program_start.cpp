// Everything the run decides is in RunProgramWith; this is the glue to the
// system.
#include "runtime/start/program_start.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "runtime/base/run_time_error.h"
#include "runtime/console/system_console.h"
#include "runtime/ends/error_report.h"
#include "runtime/signals/signals.h"
#include "runtime/start/signal_console_events.h"
#include "runtime/start/system_parts.h"

namespace kelda::runtime {
namespace {

constexpr int kStartupFailureExitCode = 255;
// Enough for the exception, the report and the last frame on the terminal;
// small enough to be kept in the heap, where the next allocation finds it.
constexpr std::size_t kReserveSize = 64 * 1024;

void* reserve = nullptr;

// Called by operator new when the system has no memory left. The failure
// is not hidden: the allocation still fails, only now with memory free for
// its exception. Later failures throw without a reserve.
void GiveBackTheReserve() {
  std::free(std::exchange(reserve, nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForTheReport() noexcept {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return false;
  std::set_new_handler(&GiveBackTheReserve);
  return true;
}

int FailedStart(int number) noexcept {
  std::array<char, kStartupFailureReportSize> report;
  WriteBeforeTheConsole(StartupFailureReport(number, report));
  KeyWaitBeforeTheConsole();
  return kStartupFailureExitCode;
}

int RunProgram(ProgramBody body) {
  SignalConsoleEvents console_events;
  std::unique_ptr<Console> console;
  std::unique_ptr<FileSystem> file_system;
  std::optional<ChannelTable> channels;
  HoldClosedStandardStreams();
  try {
    InstallSignalHandlers();
    console = OpenSystemConsole(console_events);
    file_system = OpenSystemFileSystem();
    channels.emplace(*file_system);
  } catch (const StartupFailure& failure) {
    return FailedStart(failure.number);
  } catch (const std::bad_alloc&) {
    return FailedStart(startup::kOutOfMemory);
  }
  // A signal that ends the program at once still removes the file being made.
  channels->SetTemporaryFileNotice(&RemoveOnEndingSignal);
  channels->SetBeforeBlockRead(&ThrowIfTerminationPending);
  // An ending asked for before the new file has its name still ends the run
  // without it; from the name on the run has succeeded.
  channels->SetBeforeNaming(&ThrowIfTerminationPending);
  const ProgramEnd end = RunProgramWith(*channels, *console, body, EndKeyWaitsOfTheConsole());
  if (end.signal_number != 0) EndAsSignal(end.signal_number);
  return end.exit_code;
}

}  // namespace kelda::runtime
