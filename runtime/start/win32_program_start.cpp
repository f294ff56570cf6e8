// The real program on Windows: the start settings over the process's own
// console, streams and files, then the run and its end.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "runtime/base/error_messages.h"
#include "runtime/console/system_console.h"
#include "runtime/ends/error_report.h"
#include "runtime/files/win32_file_system.h"
#include "runtime/signals/signals.h"
#include "runtime/start/program_start.h"

namespace kelda::runtime {

namespace {

constexpr int kStartupFailureExitCode = 255;

// Before the console exists, standard output is written directly.
void WriteStandardOutputDirectly(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    if (!WriteFile(output, bytes.data(), size, &written, nullptr) || written == 0) {
      return;  // nowhere left to tell; the exit code says it
    }
    bytes.remove_prefix(written);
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
  Win32FileSystem file_system;
  ChannelTable channels(file_system);
  const ProgramEnd end = RunProgramWith(channels, *console, body);
  if (end.signal_number != 0) EndAsSignal(end.signal_number);
  return end.exit_code;
}

}  // namespace kelda::runtime
