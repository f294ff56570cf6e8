// Runs the renumbering pass over an arbitrary SCENERY.NEW three times and
// holds the runs against each other byte for byte. The first run reads one
// byte at a time, so that no line ever lies whole in the read-ahead and every
// line goes through ReadLine and WriteLine alone; the second copies the runs
// of plain lines straight from the read-ahead. Both write in pieces of 512
// bytes, so that short inputs fill several. The third is the second with the
// program's large pieces. The first byte limits how many bytes a read of the
// second and third runs hands over (0: no limit); the second byte, when it is
// not 0, makes that write call of the first two runs fail. The rest is
// SCENERY.NEW.
//
// The first two runs must leave the same SCENERY.CFG, hand the system the
// same writes, raise the same error and leave the same area number; the
// third, without a failing write, the SCENERY.CFG of the first run without
// one, written in whole pieces but the last. The second run is made again with
// every other way the reader can look at its read-ahead on this machine, to
// the same outcome.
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
#include "runtime/files/line_reader.h"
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

constexpr std::size_t kSmallPiece = 512;

Outcome RunPass(std::string_view input, std::size_t chunk, int failing_write,
                std::size_t piece = kSmallPiece) {
  ChunkedReads files(chunk);
  files.AddFile(std::string(kInputFileName), std::string(input));
  if (failing_write > 0) files.FailCall(ChunkedReads::Call::kWrite, failing_write, EIO);
  Outcome outcome;
  {
    ChannelTable channels(files, piece);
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
  using Scan = kelda::runtime::LineReader::Scan;
  kelda::runtime::LineReader::UseScan(Scan::kPortable);
  const Outcome portable = RunPass(input, data[0], data[1]);
  kelda::runtime::LineReader::UseScan(Scan::kVector);
  FUZZ_CHECK(portable == in_runs);
  const Outcome sound = data[1] == 0 ? line_by_line : RunPass(input, 1, 0);
  Outcome large = RunPass(input, data[0], 0, ChannelTable::kWritePiece);
  std::string written;
  for (std::size_t at = 0; at < large.transfers.size(); ++at) {
    FUZZ_CHECK(at + 1 == large.transfers.size() ||
               large.transfers[at].size() == ChannelTable::kWritePiece);
    written += large.transfers[at];
  }
  FUZZ_CHECK(written == sound.output);
  large.transfers = sound.transfers;
  FUZZ_CHECK(large == sound);
  return 0;
}
