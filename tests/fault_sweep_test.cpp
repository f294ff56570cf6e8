// The whole program, in memory, under every fault of its file calls: each
// run must end with the error number that the channel rules give, show the
// report, leave SCENERY.NEW alone, leave in SCENERY.CFG exactly the bytes the
// file system took, close every handle and stop touching files at the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/channels.h"
#include "runtime/program_end.h"
#include "runtime/run_time_error.h"
#include "testing/memory_console.h"
#include "testing/memory_file_system.h"
#include "testing/sample_scenery.h"
#include "tool/program_flow.h"

namespace kelda {
namespace {

using runtime::ErrorNumber;
using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

constexpr std::size_t kBlockSize = 512;

// --- The scenery that every run copies --------------------------------------

// Eighty-three areas: the copy needs a few kilobytes and ends in a block
// that is only partly full.
const testing::SampleScenery kScenery = testing::MakeSampleScenery(83);
const std::size_t kOutputSize = kScenery.output.size();
// The write calls of a run without faults: one per output block.
const int kWriteCalls = static_cast<int>((kOutputSize + kBlockSize - 1) / kBlockSize);
// What the short write of the sweep takes; less than the last, partial block.
constexpr std::size_t kShortCount = 100;

// The run's file calls in order: the output test opens SCENERY.CFG, the input
// test opens and closes SCENERY.NEW, the pass opens both and closes both.
enum Open { kOutputTestOpen = 1, kInputTestOpen, kPassReadOpen, kPassCreate };
enum Close { kInputTestClose = 1, kPassInputClose, kPassOutputClose };
// SCENERY.NEW fits into one read-ahead; the second read meets its end.
constexpr int kReadCalls = 2;

// --- What the console shows ---------------------------------------------------

const std::string kAnswer = "Ist alles soweit OK (n)? j\n";
const std::string kEndScreen =
    "<clear>\n\n\n\n\n\n\n                                 FERTIG!\n\n\n\n";
const std::string kPassScreen = "<clear>\n\n";
const std::string kInputMissing = "\nDie Datei   SCENERY.NEW   fehlt !!\n\n? \n";
const std::string kKeyWait =
    "\r\nBeliebige Taste zum Fortfahren dr\x81"
    "cken\r\n";
constexpr std::string_view kPlaceMark = "XXXX:XXXX";

std::string MessageOf(ErrorNumber number) {
  switch (number) {
    case 53:
      return "Datei nicht gefunden";
    case 57:
      return "Ger\x84te-E/A-Fehler";
    case 61:
      return "Diskette/Festplatte voll";
    case 67:
      return "Zu viele Dateien";
    case 70:
      return "Zugriff verweigert";
    case 75:
      return "Pfad/Datei-Zugriffsfehler";
    case 76:
      return "Pfad nicht gefunden";
    default:
      return "no message expected for " + std::to_string(number);
  }
}

// The report and the key wait, with the place shown as kPlaceMark.
std::string ReportOf(ErrorNumber number) {
  return "\r\n" + MessageOf(number) + " in Zeile Keine Zeilennummer in Modul KELDA    an Adresse " +
         std::string(kPlaceMark) + "\r\n" + kKeyWait;
}

// `shown` with the place of its report replaced by kPlaceMark, once the place
// is found to have its form: four upper-case hexadecimal digits, a colon, four more.
std::string WithPlaceMarked(std::string shown) {
  static const std::regex kPlace(" an Adresse ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  std::smatch place;
  if (std::regex_search(shown, place, kPlace)) {
    shown.replace(static_cast<std::size_t>(place.position(1)), kPlaceMark.size(), kPlaceMark);
  }
  return shown;
}

// --- A log of the file calls ------------------------------------------------------

struct LoggedCall {
  Call call;
  int result;
};

// Passes every call on to the double and notes it with its answer, so that a
// test sees what the program did after a failure.
class CallLog : public runtime::FileSystem {
 public:
  explicit CallLog(runtime::FileSystem& files) : files_(files) {}

  // The kinds of the calls that followed the first one answered with `error`.
  std::vector<Call> CallsAfterFirst(int error) const {
    std::vector<Call> after;
    bool failed = false;
    for (const LoggedCall& logged : log_) {
      if (failed) after.push_back(logged.call);
      failed = failed || logged.result == error;
    }
    return after;
  }

  int CurrentDirectory(std::string& path) override {
    return Note(Call::kCurrentDirectory, files_.CurrentDirectory(path));
  }
  int ListDirectory(const std::string& directory, std::vector<std::string>& names) override {
    return Note(Call::kListDirectory, files_.ListDirectory(directory, names));
  }
  int Open(const std::string& path, runtime::OpenMode mode, runtime::FileHandle& handle) override {
    return Note(Call::kOpen, files_.Open(path, mode, handle));
  }
  int Read(runtime::FileHandle handle, char* buffer, std::size_t size,
           std::size_t& count) override {
    return Note(Call::kRead, files_.Read(handle, buffer, size, count));
  }
  int Write(runtime::FileHandle handle, const char* data, std::size_t size,
            std::size_t& count) override {
    return Note(Call::kWrite, files_.Write(handle, data, size, count));
  }
  int TruncateHere(runtime::FileHandle handle) override {
    return Note(Call::kTruncate, files_.TruncateHere(handle));
  }
  int Close(runtime::FileHandle handle) override {
    return Note(Call::kClose, files_.Close(handle));
  }

 private:
  int Note(Call call, int result) {
    log_.push_back({call, result});
    return result;
  }

  runtime::FileSystem& files_;
  std::vector<LoggedCall> log_;
};

// --- The fixture: one whole run over the double --------------------------------------

class ProgramUnderFaults : public ::testing::Test {
 protected:
  ProgramUnderFaults() {
    files.AddFile("SCENERY.NEW", kScenery.input);
    console.Type("j");
    console.Type("");  // the Enter after a notice
  }

  void Run() {
    end = runtime::RunProgramWith(channels, console, tool::ProgramFlow, [] {});
    last_error = runtime::LastError();
  }

  // What the console showed after the confirmation.
  std::string ShownAfterAnswer() const {
    const std::string& shown = console.transcript();
    const std::size_t answer = shown.find(kAnswer);
    return answer == std::string::npos ? shown : shown.substr(answer + kAnswer.size());
  }

  std::string OutputFile() const {
    return files.Exists("SCENERY.CFG") ? files.Content("SCENERY.CFG") : "<absent>";
  }

  void ExpectNormalEnd() {
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(last_error, 0);
    EXPECT_EQ(console.keys_waited(), 0);
  }

  void ExpectCompleteCopy() {
    ExpectNormalEnd();
    EXPECT_EQ(ShownAfterAnswer(), kPassScreen + kEndScreen);
    EXPECT_EQ(OutputFile(), kScenery.output);
  }

  void ExpectReportAfterPassBegan(ErrorNumber number) {
    EXPECT_EQ(end.exit_code, 255);
    EXPECT_EQ(last_error, number);
    EXPECT_EQ(WithPlaceMarked(ShownAfterAnswer()), kPassScreen + ReportOf(number));
    EXPECT_EQ(console.keys_waited(), 1);
  }

  void ExpectTidy() {
    EXPECT_EQ(files.Content("SCENERY.NEW"), kScenery.input);
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_FALSE(channels.AnyOpen());
  }

  MemoryFileSystem files;
  CallLog log{files};
  runtime::ChannelTable channels{log};
  testing::MemoryConsole console{true, true};
  runtime::ProgramEnd end;
  ErrorNumber last_error = 0;
};

// Pins the call numbering that the sweeps below count on.
TEST_F(ProgramUnderFaults, RunWithoutFaultsMakesTheCallsTheSweepsCount) {
  ASSERT_NE(kOutputSize % kBlockSize, 0u);
  ASSERT_GT(kOutputSize % kBlockSize, kShortCount);
  ASSERT_GT(kOutputSize, 4 * kBlockSize);
  Run();
  ExpectCompleteCopy();
  ExpectTidy();
  EXPECT_EQ(files.calls(Call::kWrite), kWriteCalls);
  EXPECT_EQ(files.calls(Call::kRead), kReadCalls);
  EXPECT_EQ(files.calls(Call::kOpen), kPassCreate);
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
}

// --- Writing: every write call fails in turn ------------------------------------------

struct WriteFault {
  const char* name;
  int error;           // what the k-th write answers
  bool short_before;   // the k-th write takes kShortCount bytes, the next one fails
  ErrorNumber number;  // 0 when the program retries and ends normally
};

const WriteFault kWriteFaults[] = {
    {"NoSpace", ENOSPC, false, runtime::error::kDiskFull},
    {"MediumFailure", EIO, false, runtime::error::kDeviceIoError},
    {"ShortThenNoSpace", ENOSPC, true, runtime::error::kDiskFull},
    {"Interrupted", EINTR, false, 0},
};

class WriteSweep : public ProgramUnderFaults,
                   public ::testing::WithParamInterface<std::tuple<WriteFault, int>> {
 protected:
  void SetUp() override {
    const auto& [fault, nth] = GetParam();
    if (fault.short_before) {
      files.ShortenWrite(nth, kShortCount);
      files.FailCall(Call::kWrite, nth + 1, fault.error);
    } else {
      files.FailCall(Call::kWrite, nth, fault.error);
    }
  }
};

TEST_P(WriteSweep, EndsWithTheRuleNumberAndKeepsWhatTheSystemTook) {
  const auto& [fault, nth] = GetParam();
  Run();
  ExpectTidy();
  if (nth > kWriteCalls) {  // one past the last write: the fault is never met
    ExpectCompleteCopy();
    EXPECT_EQ(files.calls(Call::kWrite), kWriteCalls);
    return;
  }
  if (fault.number == 0) {
    ExpectCompleteCopy();
    EXPECT_EQ(files.calls(Call::kWrite), kWriteCalls + 1);  // the retry
    EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
    return;
  }
  ExpectReportAfterPassBegan(fault.number);
  const std::size_t taken =
      static_cast<std::size_t>(nth - 1) * kBlockSize + (fault.short_before ? kShortCount : 0);
  EXPECT_EQ(OutputFile(), kScenery.output.substr(0, taken));
  // The failing write is the last call that reaches the file; only closes follow.
  for (const Call call : log.CallsAfterFirst(fault.error)) EXPECT_EQ(call, Call::kClose);
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
}

INSTANTIATE_TEST_SUITE_P(EveryWriteCall, WriteSweep,
                         ::testing::Combine(::testing::ValuesIn(kWriteFaults),
                                            ::testing::Range(1, kWriteCalls + 2)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "AtWrite" +
                                  std::to_string(std::get<1>(test.param));
                         });

// --- Reading: every read of SCENERY.NEW fails in turn ----------------------------------

struct ReadFault {
  const char* name;
  int nth;
  int error;
  ErrorNumber number;  // 0 when the program retries and ends normally
  std::string output;  // SCENERY.CFG afterwards
};

// The first read takes all of SCENERY.NEW: a failure there leaves the new
// file empty; a failure of the read that meets the end comes after every line
// has been written, and the end steps flush them.
const ReadFault kReadFaults[] = {
    {"MediumFailureAtFirst", 1, EIO, runtime::error::kDeviceIoError, ""},
    {"MediumFailureAtEnd", 2, EIO, runtime::error::kDeviceIoError, kScenery.output},
    {"MediumFailureNeverMet", 3, EIO, 0, kScenery.output},
    {"InterruptedAtFirst", 1, EINTR, 0, kScenery.output},
    {"InterruptedAtEnd", 2, EINTR, 0, kScenery.output},
};

class ReadSweep : public ProgramUnderFaults, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadSweep, EndsWithTheRuleNumberAndReadsNoMore) {
  const ReadFault& fault = GetParam();
  files.FailCall(Call::kRead, fault.nth, fault.error);
  Run();
  ExpectTidy();
  EXPECT_EQ(OutputFile(), fault.output);
  if (fault.number == 0) {
    ExpectCompleteCopy();
    return;
  }
  ExpectReportAfterPassBegan(fault.number);
  for (const Call call : log.CallsAfterFirst(fault.error)) {
    EXPECT_NE(call, Call::kRead);
    EXPECT_NE(call, Call::kOpen);
  }
  EXPECT_EQ(files.calls(Call::kRead), fault.nth);
}

INSTANTIATE_TEST_SUITE_P(EveryReadCall, ReadSweep, ::testing::ValuesIn(kReadFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Opening: each open of the flow is refused ----------------------------------------

// How each refusal reads at the pass's two opens.
struct OpenRefusal {
  const char* name;
  int error;
  ErrorNumber when_reading;   // opening SCENERY.NEW
  ErrorNumber when_creating;  // creating SCENERY.CFG
};

const OpenRefusal kOpenRefusals[] = {
    {"NotFound", ENOENT, runtime::error::kFileNotFound, runtime::error::kPathNotFound},
    {"NotADirectory", ENOTDIR, runtime::error::kPathNotFound, runtime::error::kPathNotFound},
    {"AccessDenied", EACCES, runtime::error::kPathFileAccessError,
     runtime::error::kPathFileAccessError},
    {"ReadOnlyFileSystem", EROFS, runtime::error::kPermissionDenied,
     runtime::error::kPermissionDenied},
    {"TooManyOpenFiles", EMFILE, runtime::error::kTooManyFiles, runtime::error::kTooManyFiles},
};

std::string NameOf(Open open) {
  switch (open) {
    case kOutputTestOpen:
      return "OutputTest";
    case kInputTestOpen:
      return "InputTest";
    case kPassReadOpen:
      return "PassRead";
    case kPassCreate:
      break;
  }
  return "PassCreate";
}

class OpenFaults : public ProgramUnderFaults,
                   public ::testing::WithParamInterface<std::tuple<OpenRefusal, Open>> {};

TEST_P(OpenFaults, FileTestsTakeTheRefusalAsTheirAnswerAndThePassReportsIt) {
  const auto& [refusal, open] = GetParam();
  files.FailCall(Call::kOpen, open, refusal.error);
  Run();
  ExpectTidy();
  switch (open) {
    case kOutputTestOpen:  // any refusal means SCENERY.CFG is absent
      ExpectCompleteCopy();
      break;
    case kInputTestOpen:  // any refusal means SCENERY.NEW is missing
      ExpectNormalEnd();
      EXPECT_EQ(ShownAfterAnswer(), kInputMissing + kEndScreen);
      break;
    case kPassReadOpen:
      ExpectReportAfterPassBegan(refusal.when_reading);
      break;
    case kPassCreate:
      ExpectReportAfterPassBegan(refusal.when_creating);
      break;
  }
  if (open == kOutputTestOpen) return;
  EXPECT_FALSE(files.Exists("SCENERY.CFG"));
  EXPECT_EQ(files.calls(Call::kRead), 0) << "nothing is read once an open has failed";
}

INSTANTIATE_TEST_SUITE_P(EveryOpen, OpenFaults,
                         ::testing::Combine(::testing::ValuesIn(kOpenRefusals),
                                            ::testing::Values(kOutputTestOpen, kInputTestOpen,
                                                              kPassReadOpen, kPassCreate)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "At" +
                                  NameOf(std::get<1>(test.param));
                         });

// --- Closing: a failing close frees its channel and is never repeated ------------------

struct CloseFault {
  const char* name;
  Close nth;
  int error;
  ErrorNumber number;  // 0 when the run ends normally
};

const CloseFault kCloseFaults[] = {
    {"MediumFailureAtInputTest", kInputTestClose, EIO, 0},
    {"MediumFailureAtPassInput", kPassInputClose, EIO, runtime::error::kDeviceIoError},
    {"MediumFailureAtPassOutput", kPassOutputClose, EIO, runtime::error::kDeviceIoError},
    {"NoSpaceAtPassOutput", kPassOutputClose, ENOSPC, runtime::error::kDiskFull},
    {"InterruptedAtPassOutput", kPassOutputClose, EINTR, 0},
};

class CloseFaults : public ProgramUnderFaults, public ::testing::WithParamInterface<CloseFault> {};

TEST_P(CloseFaults, FreeTheChannelAndCloseEachHandleOnce) {
  const CloseFault& fault = GetParam();
  files.FailCall(Call::kClose, fault.nth, fault.error);
  Run();
  ExpectTidy();
  if (fault.nth == kInputTestClose) {  // the input test counts it as a missing SCENERY.NEW
    ExpectNormalEnd();
    EXPECT_EQ(ShownAfterAnswer(), kInputMissing + kEndScreen);
    EXPECT_FALSE(files.Exists("SCENERY.CFG"));
    EXPECT_EQ(files.calls(Call::kClose), kInputTestClose);
    return;
  }
  if (fault.number == 0) {
    ExpectCompleteCopy();
  } else {
    ExpectReportAfterPassBegan(fault.number);
    // Every line had reached the file, or the end steps flushed the rest.
    EXPECT_EQ(OutputFile(), kScenery.output);
  }
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
  EXPECT_EQ(files.calls(Call::kWrite), kWriteCalls);
}

INSTANTIATE_TEST_SUITE_P(EveryClose, CloseFaults, ::testing::ValuesIn(kCloseFaults),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelda
