// Runs kelda --check and kelda --print over an arbitrary library. The first
// byte limits how many bytes a read hands over (0: no limit); the rest is
// the library.
//
// --check ends with 0 or 1 and writes only findings, each as soon as it is
// known (in the order of their lines, but for an area's missing layer line,
// told at the area's end by its header's line), and the summary, which
// counts them, in printable ASCII; it finds the
// same read one byte at a time, where no line lies whole in the read-ahead,
// as read in runs of plain lines. --print writes exactly the SCENERY.CFG of
// the dialogue's pass, or fails with the pass's error and its report.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/chunked_reads.h"
#include "testing/memory_streams.h"
#include "tool/library_commands.h"
#include "tool/program_variables.h"
#include "tool/renumber_pass.h"
#include "tool/tool_texts.h"

using kelda::testing::ChunkedReads;
using kelda::tool::LibraryCommand;

namespace {

constexpr std::string_view kLibrary = "lib.new";
constexpr const char* kStandardOutput = "/stdout";

struct Outcome {
  int exit_code = -1;
  std::string output;
  std::string error;
};

Outcome Run(LibraryCommand::Kind kind, std::string_view library, std::size_t chunk) {
  ChunkedReads files(chunk);
  files.AddFile(std::string(kLibrary), std::string(library));
  kelda::runtime::FileHandle handle = -1;
  kelda::runtime::FolderHandle folder = -1;
  FUZZ_CHECK(files.OpenCurrentFolder(folder) == 0);
  FUZZ_CHECK(files.Open(folder, kStandardOutput, kelda::runtime::OpenMode::kCreateNew, handle) == 0);
  files.CloseFolder(folder);
  kelda::testing::MemoryOutput output;
  kelda::testing::MemoryOutput error;
  Outcome outcome;
  outcome.exit_code = kelda::tool::RunLibraryCommand({kind, std::string(kLibrary)},
                                                     {files, handle, output, error});
  outcome.output =
      kind == LibraryCommand::Kind::kPrint ? files.Content(kStandardOutput) : output.bytes();
  outcome.error = error.bytes();
  files.Close(handle);
  FUZZ_CHECK(files.open_handles() == 0);
  FUZZ_CHECK(files.Paths().size() == 3);  // the directory, the library, standard output
  return outcome;
}

struct PassOutcome {
  std::string output;
  kelda::runtime::ErrorNumber error = 0;
};

PassOutcome Pass(std::string_view library) {
  kelda::testing::MemoryFileSystem files;
  files.AddFile(std::string(kelda::tool::kInputFileName), std::string(library));
  kelda::runtime::ChannelTable channels(files);
  kelda::tool::ProgramVariables variables;
  PassOutcome outcome;
  try {
    kelda::tool::RenumberPass(channels, variables);
    outcome.output = files.Content(std::string(kelda::tool::kOutputFileName));
  } catch (const kelda::runtime::RunTimeError& failure) {
    outcome.error = failure.number();
    channels.DiscardUnfinishedFiles();
  }
  return outcome;
}

bool IsPrintable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte >= 0x7F) && byte != '\n') return false;
  }
  return true;
}

// The findings, each "lib.new:LINE: message", in the order of their lines
// (those of missing layer lines in an order of their own, each behind no
// line after the next header), and then "lib.new: ..., K findings" with K
// their number.
void CheckFindings(const std::string& output, int exit_code) {
  FUZZ_CHECK(IsPrintable(output));
  FUZZ_CHECK(output.ends_with("\n"));
  const std::string prefix = std::string(kLibrary) + ":";
  std::uint64_t last_line = 0;
  std::uint64_t last_header = 0;
  std::uint64_t last_folder = 0;
  std::uint64_t findings = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != output.size() - 1; start = end + 1) {
    const std::string_view line(output.data() + start, end - start);
    FUZZ_CHECK(line.starts_with(prefix));
    const std::size_t colon = line.find(':', prefix.size());
    FUZZ_CHECK(colon != std::string_view::npos && colon > prefix.size());
    const std::string_view digits = line.substr(prefix.size(), colon - prefix.size());
    FUZZ_CHECK(digits.find_first_not_of("0123456789") == std::string_view::npos);
    const std::uint64_t number = std::stoull(std::string(digits));
    FUZZ_CHECK(number >= 1);
    if (line.find(": the folder \"") != std::string_view::npos) {
      // A folder not there, held until one is found: in an order of its own.
      FUZZ_CHECK(number >= last_folder);
      last_folder = number;
    } else if (line.ends_with(" has no layer line")) {
      FUZZ_CHECK(number > last_header);
      last_header = number;
    } else {
      FUZZ_CHECK(number >= last_line);
      last_line = number;
    }
    ++findings;
  }
  const std::string summary = output.substr(start);
  const std::string count = std::to_string(findings);
  FUZZ_CHECK(summary.starts_with(std::string(kLibrary) + ": "));
  FUZZ_CHECK(summary.ends_with(", " + count + (findings == 1 ? " finding\n" : " findings\n")));
  FUZZ_CHECK(exit_code == (findings > 0 ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view library(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome check = Run(LibraryCommand::Kind::kCheck, library, data[0]);
  // No folder is there beside the library: at most the one note says so.
  FUZZ_CHECK(check.error.empty() ||
             check.error == "kelda: " + std::string(kLibrary) + ": " +
                                std::string(kelda::tool::texts::kFoldersNotBeside) + "\n");
  CheckFindings(check.output, check.exit_code);
  const Outcome check_by_bytes = Run(LibraryCommand::Kind::kCheck, library, 1);
  FUZZ_CHECK(check_by_bytes.output == check.output);

  const Outcome print = Run(LibraryCommand::Kind::kPrint, library, data[0]);
  const PassOutcome pass = Pass(library);
  if (pass.error == 0) {
    FUZZ_CHECK(print.exit_code == 0);
    FUZZ_CHECK(print.error.empty());
    FUZZ_CHECK(print.output == pass.output);
  } else {
    // The pass stops only at a line too long or at an empty file, and the
    // check tells that stop.
    FUZZ_CHECK(pass.error == kelda::runtime::error::kIllegalFunctionCall ||
               pass.error == kelda::runtime::error::kInputPastEnd);
    FUZZ_CHECK(check.output.find("(error " + std::to_string(pass.error) + ")\n") !=
               std::string::npos);
    FUZZ_CHECK(print.exit_code == kelda::tool::kPassFailureExitCode);
    const std::string_view message = kelda::runtime::ErrorMessage(pass.error);
    FUZZ_CHECK(print.error.starts_with("\r\n" + std::string(message) + " in Zeile"));
    FUZZ_CHECK(print.output.empty() || print.output.ends_with("\r\n"));
  }
  return 0;
}
