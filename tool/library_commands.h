// kelda --check and kelda --print: the pass over a library without the
// dialogue. Both read it through the same channel and copy it through the
// same loop and rule as the dialogue's pass; neither makes, changes or
// removes a file. --check writes its findings to standard output, --print
// the lines that the pass would write into SCENERY.CFG.
#pragma once

#include <string>
#include <string_view>

#include "runtime/base/run_time_error.h"
#include "runtime/console/console_streams.h"
#include "runtime/files/file_system.h"
#include "tool/command_line.h"

namespace kelda::tool {

// Where the commands read and write.
struct LibraryStreams {
  runtime::FileSystem& files;
  runtime::FileHandle output_handle;  // standard output as a handle of `files`
  runtime::ByteOutput& output;        // standard output
  runtime::ByteOutput& error;         // standard error
  // The German report of --print as standard error shows it; nullptr: the
  // code page 850 bytes as they are.
  std::string (*shown_report)(std::string_view cp850) = nullptr;
  // Standard input as a handle of `files`, read for the file "-".
  runtime::FileHandle input_handle = -1;
  // Standard output is a terminal: each finding of --check is written at
  // once.
  bool output_is_terminal = false;
};

// --check: findings there are. 2 (kUsageExitCode) is a file that cannot be
// read, or findings that cannot be written.
inline constexpr int kFindingsExitCode = 1;
// --print: the pass fails; its report is on standard error.
inline constexpr int kPassFailureExitCode = 255;

// The reason that an error number of a file stands for, and " (error N)".
std::string ReasonWithNumber(runtime::ErrorNumber number);

// Runs the command and gives its exit code.
int RunLibraryCommand(const LibraryCommand& command, const LibraryStreams& streams);

}  // namespace kelda::tool
