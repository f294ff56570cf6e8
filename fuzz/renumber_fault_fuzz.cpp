// Runs the renumbering pass over an arbitrary SCENERY.NEW twice: once on a
// sound file system, once with one failing call. The first four bytes choose
// the fault (the kind of call, which call of that kind, how it fails, and for
// a short write how many bytes it takes); the rest is SCENERY.NEW.
//
// The sound run must renumber exactly. Either run that fails leaves no
// SCENERY.CFG and no temporary file, unless it failed after SCENERY.CFG got
// its name (the directory sync), which leaves it complete; one that does not
// fail leaves exactly the sound output.
#include <algorithm>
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
#include "testing/memory_file_system.h"
#include "tool/program_variables.h"
#include "tool/renumber_pass.h"
#include "tool/text_rules.h"

using kelda::runtime::ChannelTable;
using kelda::runtime::ErrorNumber;
using kelda::runtime::RunTimeError;
using kelda::runtime::Text;
using kelda::testing::MemoryFileSystem;
using kelda::tool::kInputFileName;
using kelda::tool::kOutputFileName;
using Call = MemoryFileSystem::Call;

namespace {

constexpr std::size_t kFaultBytes = 4;
// Pieces of 512 bytes, so that small inputs make several writes to fail.
constexpr std::size_t kWritePiece = 512;
// Small inputs make few calls of each kind; higher numbers would rarely fire.
constexpr int kHighestCallNumber = 8;

enum class Failure { kNoSpace, kIo, kDenied, kShortWrite };

struct Fault {
  Call call;
  int nth;
  Failure failure;
  std::size_t accepted;  // for a short write

  static Fault From(const std::uint8_t* bytes) {
    constexpr Call kCalls[] = {Call::kWrite, Call::kRead,         Call::kClose,
                               Call::kSync,  Call::kRename,       Call::kSyncDirectory,
                               Call::kOpen,  Call::kListDirectory};
    constexpr Failure kFailures[] = {Failure::kNoSpace, Failure::kIo, Failure::kDenied,
                                     Failure::kShortWrite};
    const Failure failure = kFailures[bytes[2] % 4];
    return Fault{failure == Failure::kShortWrite ? Call::kWrite : kCalls[bytes[0] % 8],
                 1 + bytes[1] % kHighestCallNumber, failure, bytes[3]};
  }

  void Arm(MemoryFileSystem& files) const {
    switch (failure) {
      case Failure::kNoSpace:
        return files.FailCall(call, nth, ENOSPC);
      case Failure::kIo:
        return files.FailCall(call, nth, EIO);
      case Failure::kDenied:
        return files.FailCall(call, nth, EACCES);
      case Failure::kShortWrite:
        return files.ShortenWrite(nth, accepted);
    }
  }

  // A failing call must show as a run-time error; only a short write is
  // completed by writing the rest.
  bool MustBeRaised(const MemoryFileSystem& files) const {
    const bool fired = files.calls(call) >= nth;
    return fired && failure != Failure::kShortWrite;
  }

  // Whether it fired once the new file had its name, which it then keeps.
  bool FiredAfterTheName(const MemoryFileSystem& files) const {
    return call == Call::kSyncDirectory && MustBeRaised(files);
  }
};

struct Outcome {
  std::string input;
  bool complete = false;  // SCENERY.CFG exists
  std::string output;
  std::vector<ErrorNumber> errors;  // the pass's, then those of the closing at the end
};

// As every end of the program does: a failing close frees its channel, so
// each round closes at least one more.
void CloseAtProgramEnd(ChannelTable& channels, Outcome& outcome) {
  while (channels.AnyOpen()) {
    try {
      channels.CloseAllChannels();
    } catch (const RunTimeError& failure) {
      outcome.errors.push_back(failure.number());
    }
  }
}

Outcome RunPass(std::string_view input, const std::optional<Fault>& fault) {
  MemoryFileSystem files;
  files.AddFile(std::string(kInputFileName), std::string(input));
  if (fault) fault->Arm(files);
  Outcome outcome;
  {
    ChannelTable channels(files, kWritePiece);
    kelda::tool::ProgramVariables variables;
    try {
      kelda::tool::RenumberPass(channels, variables);
    } catch (const RunTimeError& failure) {
      outcome.errors.push_back(failure.number());
      channels.DiscardUnfinishedFiles();  // as every abnormal end does
    }
    CloseAtProgramEnd(channels, outcome);
  }
  FUZZ_CHECK(files.open_handles() == 0);
  FUZZ_CHECK(files.open_folders() == 0);
  if (fault && fault->MustBeRaised(files)) FUZZ_CHECK(!outcome.errors.empty());
  const std::string output_path = "/work/" + std::string(kOutputFileName);
  outcome.complete = files.Exists(output_path);
  const bool kept_after_the_name = fault && fault->FiredAfterTheName(files);
  FUZZ_CHECK(outcome.complete == (outcome.errors.empty() || kept_after_the_name));
  // Nothing else is left beside the two files: no temporary file.
  std::vector<std::string> expected_paths{"/work", "/work/" + std::string(kInputFileName)};
  if (outcome.complete) expected_paths.push_back(output_path);
  std::sort(expected_paths.begin(), expected_paths.end());
  FUZZ_CHECK(files.Paths() == expected_paths);
  outcome.input = files.Content(std::string(kInputFileName));
  if (outcome.complete) outcome.output = files.Content(output_path);
  return outcome;
}

struct InputLines {
  std::vector<Text> lines;
  std::optional<ErrorNumber> error;  // when a read failed
};

// The lines of SCENERY.NEW as the channels read them.
InputLines ReadInputLines(std::string_view input) {
  MemoryFileSystem files;
  files.AddFile(std::string(kInputFileName), std::string(input));
  ChannelTable channels(files);
  channels.OpenForReading(kInputFileName, 1);
  ChannelTable::Reading reading = channels.ReadingSide(1);
  InputLines read;
  try {
    do {
      read.lines.emplace_back(reading.ReadLine());
    } while (!reading.IsAtEnd());
  } catch (const RunTimeError& failure) {
    read.error = failure.number();
  }
  channels.CloseAllChannels();
  return read;
}

// "[Area." and the running number with at least three digits, zeros in front.
std::string HeaderFor(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return "[Area." + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + "]";
}

// Whether the upper-cased line holds `marker`.
bool HoldsMarker(std::string_view line, std::string_view marker) {
  return kelda::tool::Cp850UpperCase(line).find(marker) != std::string::npos;
}

void ExpectWritten(std::string_view& rest, std::string_view line) {
  const std::string written = std::string(line) + "\r\n";
  FUZZ_CHECK(rest.substr(0, written.size()) == written);
  rest.remove_prefix(written.size());
}

// Every header gets the next number; every layer line the number of the
// header above it (nothing before the first); every other line stays.
void CheckRenumbered(std::string_view input, const Outcome& sound) {
  const InputLines read = ReadInputLines(input);
  FUZZ_CHECK(sound.errors.size() == (read.error ? 1U : 0U));
  if (read.error) {
    FUZZ_CHECK(sound.errors.front() == *read.error);
    return;
  }

  std::string_view rest = sound.output;
  std::uint64_t headers = 0;
  std::string area_number;
  for (const Text& line : read.lines) {
    if (HoldsMarker(line, "[AREA.")) {
      ExpectWritten(rest, HeaderFor(++headers));
      area_number = std::to_string(headers);
    } else if (HoldsMarker(line, "LAYER=")) {
      ExpectWritten(rest, "Layer=" + area_number);
    } else {
      ExpectWritten(rest, line);
    }
  }
  FUZZ_CHECK(rest.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kFaultBytes) return 0;
  const Fault fault = Fault::From(data);
  const std::string_view input(reinterpret_cast<const char*>(data) + kFaultBytes,
                               size - kFaultBytes);

  const Outcome sound = RunPass(input, std::nullopt);
  FUZZ_CHECK(sound.input == input);
  CheckRenumbered(input, sound);

  const Outcome faulty = RunPass(input, fault);
  FUZZ_CHECK(faulty.input == input);
  if (faulty.complete) {
    FUZZ_CHECK(sound.complete);
    FUZZ_CHECK(faulty.output == sound.output);
  }
  return 0;
}
