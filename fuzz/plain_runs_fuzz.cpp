// Runs the renumbering pass over an arbitrary SCENERY.NEW twice and holds the
// two runs against each other byte for byte. The first run reads one byte at
// a time, so that no line ever lies whole in the read-ahead and every line
// goes through ReadLine and WriteLine alone; the second copies the runs of
// plain lines straight from the read-ahead. The first byte limits how many
// bytes a read of the second run hands over (0: no limit); the second byte,
// when it is not 0, makes that write call of both runs fail. The rest is
// SCENERY.NEW.
//
// Both runs must leave the same SCENERY.CFG, hand the system the same writes,
// raise the same error and leave the same area number.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/channels.h"
#include "testing/chunked_reads.h"
#include "tool/program_variables.h"
#include "tool/renumber_pass.h"

using kelda::runtime::ChannelTable;
using kelda::runtime::ErrorNumber;
using kelda::runtime::RunTimeError;
using kelda::testing::ChunkedReads;
using kelda::tool::kInputFileName;
using kelda::tool::kOutputFileName;

namespace {

constexpr std::size_t kSettingBytes = 2;

struct Outcome {
  std::string output;
  std::vector<std::string> transfers;
  std::optional<ErrorNumber> error;
  std::uint64_t area_counter = 0;
  std::string area_number;
  int open_handles = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome RunPass(std::string_view input, std::size_t chunk, int failing_write) {
  ChunkedReads files(chunk);
  files.AddFile(std::string(kInputFileName), std::string(input));
  if (failing_write > 0) files.FailCall(ChunkedReads::Call::kWrite, failing_write, EIO);
  Outcome outcome;
  {
    ChannelTable channels(files);
    kelda::tool::ProgramVariables variables;
    variables.AreaNumberText.push_back('7');  // a number left by an earlier pass
    try {
      kelda::tool::RenumberPass(channels, variables);
    } catch (const RunTimeError& failure) {
      outcome.error = failure.number();
    }
    while (channels.AnyOpen()) {
      try {
        channels.CloseAllChannels();
      } catch (const RunTimeError&) {
        // A failing close frees its channel; the next round closes the rest.
      }
    }
    outcome.area_counter = variables.AreaCounter;
    outcome.area_number = variables.AreaNumberText;
  }
  // A pass that fails leaves no file: then the output is told apart from an
  // empty one by the error.
  if (files.Exists(std::string(kOutputFileName))) {
    outcome.output = files.Content(std::string(kOutputFileName));
  }
  outcome.transfers = files.transfers();
  outcome.open_handles = files.open_handles();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + kSettingBytes,
                               size - kSettingBytes);
  const Outcome line_by_line = RunPass(input, 1, data[1]);
  const Outcome in_runs = RunPass(input, data[0], data[1]);
  FUZZ_CHECK(line_by_line.open_handles == 0);
  FUZZ_CHECK(in_runs.output == line_by_line.output);
  FUZZ_CHECK(in_runs.transfers == line_by_line.transfers);
  FUZZ_CHECK(in_runs.error == line_by_line.error);
  FUZZ_CHECK(in_runs == line_by_line);
  return 0;
}
