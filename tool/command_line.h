// The command line. kelda's work takes no arguments; --help and --version
// answer as every command-line tool does, --check and --print read a library
// without the dialogue, and anything else is refused. Each of these ends
// before the run-time starts: the terminal is left as it is, and no file is
// made, changed or removed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/console/console_streams.h"

namespace kelda::tool {

// The exit code of a refused command line.
inline constexpr int kUsageExitCode = 2;
// The exit code when the answer could not be written out.
inline constexpr int kWriteFailureExitCode = 1;

// --check or --print, with the file to read.
struct LibraryCommand {
  enum class Kind { kCheck, kPrint };
  Kind kind = Kind::kCheck;
  // The file as given, taken exactly so; none for SCENERY.NEW in the current
  // directory, found in any letter case.
  std::optional<std::string> file;

  friend bool operator==(const LibraryCommand&, const LibraryCommand&) = default;
};

// The file name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// "--" ends the options: whatever follows it is a file name.
inline constexpr std::string_view kEndOfOptions = "--";

// The command when `arguments` are --check or --print, alone or with one
// file name: one that is not empty and does not start with "-" (unless it
// is "-"), or, after "--", any that is not empty.
std::optional<LibraryCommand> LibraryCommandOf(std::span<const std::string_view> arguments);

// What the program answers to a command line it does not run the dialogue for.
struct CommandLineAnswer {
  std::string output;  // for standard output
  std::string error;   // for standard error
  int exit_code = 0;

  friend bool operator==(const CommandLineAnswer&, const CommandLineAnswer&) = default;
};

// The answer to `arguments` (the program's name not among them): none when
// there is no argument, or "--" alone, and the dialogue runs, or when
// LibraryCommandOf takes them; the usage for --help or -h and
// "kelda `version`" for --version, each alone or followed by "--", on
// standard output with exit code 0; for anything else, or anything after one
// of those, one line on standard error that names the argument, with exit
// code 2.
std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> arguments,
                                                   std::string_view version);

// A line on standard error that tells `message`: "kelda: MESSAGE" and a line end.
std::string MessageLine(std::string_view message);

// Writes the answer's two texts to `out` and `err` and returns its exit code.
// When `out` does not take its text in full, a line on `err` tells so, with
// the system's reason, and the exit code is 1.
int DeliverAnswer(const CommandLineAnswer& answer, runtime::ByteOutput& out,
                  runtime::ByteOutput& err);

}  // namespace kelda::tool
