#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/start/program_start.h"
#include "runtime/start/system_parts.h"
#include "tool/command_line.h"
#include "tool/library_commands.h"
#include "tool/program_flow.h"

#ifdef _WIN32
#include "runtime/files/win32_file_system.h"
#endif

namespace {

int Run(const std::vector<std::string_view>& arguments) {
  // --check and --print read a library through the files alone: no console,
  // no signal handlers, nothing made.
  if (const auto command = kelda::tool::LibraryCommandOf(arguments)) {
    kelda::runtime::HoldClosedStandardStreams();
    const auto files = kelda::runtime::OpenSystemFileSystem();
    const auto output = kelda::runtime::OpenStandardOutput();
    const auto error = kelda::runtime::OpenStandardError();
    const int exit_code = kelda::tool::RunLibraryCommand(
        *command, {*files, kelda::runtime::StandardOutputHandle(), *output, *error,
                   &kelda::runtime::ShownOnStandardError, kelda::runtime::StandardInputHandle(),
                   kelda::runtime::StandardOutputIsTerminal()});
    kelda::runtime::KeyWaitBeforeTheConsole();
    return exit_code;
  }
  if (const auto answer = kelda::tool::AnswerCommandLine(arguments, KELDA_VERSION)) {
    // The same bytes on every system: no stream translates line ends.
    const int exit_code = kelda::tool::DeliverAnswer(*answer, *kelda::runtime::OpenStandardOutput(),
                                                     *kelda::runtime::OpenStandardError());
    // A file dropped onto kelda.exe is refused here, in a window that
    // closes with the program.
    kelda::runtime::KeyWaitBeforeTheConsole();
    return exit_code;
  }
  return kelda::runtime::RunProgram(kelda::tool::ProgramFlow);
}

// No memory for what comes before the run-time's own handlers (the
// arguments, the answers to them) fails the start.
template <typename Body>
int Start(const Body& run) {
  if (!kelda::runtime::ReserveMemoryForTheReport()) {
    return kelda::runtime::FailedStart(kelda::runtime::startup::kOutOfMemory);
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return kelda::runtime::FailedStart(kelda::runtime::startup::kOutOfMemory);
  }
}

}  // namespace

// The arguments are answered before the run-time takes the terminal, the
// signals and the files over; only a bare command line runs the dialogue.
// Alone in a console window that closes with it, every end waits for a key.
#ifdef _WIN32
// The arguments as Windows gives them, in UTF-16, as the WTF-8 bytes of the
// program's names (not in the ANSI code page, which cannot hold every name).
int wmain(int argc, wchar_t** argv) {
  return Start([&] {
    std::vector<std::string> bytes;
    for (int i = 1; i < argc; ++i) bytes.push_back(kelda::runtime::Wtf8Of(argv[i]));
    return Run(std::vector<std::string_view>(bytes.begin(), bytes.end()));
  });
}
#else
int main(int argc, char** argv) {
  return Start(
      [&] { return Run(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc)); });
}
#endif
