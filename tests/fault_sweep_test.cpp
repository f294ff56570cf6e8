// The whole program, in memory, under every fault of its file calls: each
// run must end with the error number that the channel rules give, show the
// report, leave SCENERY.NEW alone, leave no SCENERY.CFG and no temporary file
// of it (unless the fault came after SCENERY.CFG got its name, which keeps
// it complete), close every handle and stop touching files at the failure,
// apart from giving up the new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/ends/program_end.h"
#include "runtime/files/channels.h"
#include "testing/dialogue_texts.h"
#include "testing/memory_console.h"
#include "testing/memory_file_system.h"
#include "testing/report_place.h"
#include "testing/sample_scenery.h"
#include "tool/program_flow.h"

namespace kelda {
namespace {

using runtime::ErrorNumber;
using testing::MemoryFileSystem;
using Call = MemoryFileSystem::Call;

// The sweep writes in pieces of 512 bytes, so that a small scenery needs
// several writes, and every one of them is swept.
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
// test opens and closes SCENERY.NEW, the pass opens SCENERY.NEW, creates the
// temporary file of SCENERY.CFG and closes both.
enum Open { kOutputTestOpen = 1, kInputTestOpen, kPassReadOpen, kPassCreate };
enum Close { kInputTestClose = 1, kPassInputClose, kPassOutputClose };
// SCENERY.NEW fits into one read-ahead; the second read meets its end.
constexpr int kReadCalls = 2;

// --- What the console shows ---------------------------------------------------

const std::string kAnswer = testing::Question() + "j\n";
const std::string kEndScreen = "<clear>\n" + testing::EndScreenRows();
const std::string kPassScreen = "<clear>\n\n";
const std::string kInputMissing =
    "\n" + std::string(testing::kInputMissingRow) + "\n\n" + testing::EnterQuestion() + "\n";
const std::string kKeyWait = testing::KeyWaitShown();
constexpr std::string_view kPlaceMark = "XXXX:XXXX";

// The message of `number`, for the numbers that the sweep may meet.
std::string MessageOf(ErrorNumber number) {
  using namespace runtime::error;
  for (const ErrorNumber expected :
       {kFileNotFound, kDeviceIoError, kDiskFull, kBadFileName, kTooManyFiles, kDeviceUnavailable,
        kPermissionDenied, kPathFileAccessError, kPathNotFound}) {
    if (number == expected) return std::string(runtime::ErrorMessage(number));
  }
  return "no message expected for " + std::to_string(number);
}

// The report and the key wait, with the place shown as kPlaceMark.
std::string ReportOf(ErrorNumber number) {
  return testing::ReportBeforePlace(MessageOf(number)) + std::string(kPlaceMark) + "\r\n" +
         kKeyWait;
}

// `shown` with the place of its report replaced by kPlaceMark, once the place
// is found to have its form.
std::string WithPlaceMarked(std::string shown) {
  const std::string_view kBeforePlace = runtime::texts::kReportBeforePlace.back();
  const std::size_t found = shown.find(kBeforePlace);
  if (found == std::string::npos) return shown;
  const std::size_t place = found + kBeforePlace.size();
  if (testing::IsPlace(std::string_view(shown).substr(place, kPlaceMark.size()))) {
    shown.replace(place, kPlaceMark.size(), kPlaceMark);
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

  int OpenCurrentFolder(runtime::FolderHandle& folder) override {
    return Note(Call::kOpenFolder, files_.OpenCurrentFolder(folder));
  }
  int CloseFolder(runtime::FolderHandle folder) override { return files_.CloseFolder(folder); }
  int ProbeFolder(runtime::FolderHandle folder, const std::string& path) override {
    return testing::ProbeByListing(*this, folder, path);
  }
  int ListDirectory(runtime::FolderHandle folder, const std::string& directory,
                    std::vector<std::string>& names) override {
    return Note(Call::kListDirectory, files_.ListDirectory(folder, directory, names));
  }
  int Open(runtime::FolderHandle folder, const std::string& path, runtime::OpenMode mode,
           runtime::FileHandle& handle) override {
    return Note(Call::kOpen, files_.Open(folder, path, mode, handle));
  }
  int Read(runtime::FileHandle handle, char* buffer, std::size_t size,
           std::size_t& count) override {
    return Note(Call::kRead, files_.Read(handle, buffer, size, count));
  }
  int Write(runtime::FileHandle handle, const char* data, std::size_t size,
            std::size_t& count) override {
    return Note(Call::kWrite, files_.Write(handle, data, size, count));
  }
  int Sync(runtime::FileHandle handle) override { return Note(Call::kSync, files_.Sync(handle)); }
  int Close(runtime::FileHandle handle) override {
    return Note(Call::kClose, files_.Close(handle));
  }
  int RenameNoReplace(runtime::FolderHandle folder, const std::string& from,
                      const std::string& to) override {
    return Note(Call::kRename, files_.RenameNoReplace(folder, from, to));
  }
  int Remove(runtime::FolderHandle folder, const std::string& path) override {
    return Note(Call::kRemove, files_.Remove(folder, path));
  }
  int SyncDirectory(runtime::FolderHandle folder, const std::string& directory) override {
    return Note(Call::kSyncDirectory, files_.SyncDirectory(folder, directory));
  }

 private:
  int Note(Call call, int result) {
    log_.push_back({call, result});
    return result;
  }

  runtime::FileSystem& files_;
  std::vector<LoggedCall> log_;
};

// A console whose `nth` clearing of the screen fails as a device does.
class FailingConsole : public testing::MemoryConsole {
 public:
  using MemoryConsole::MemoryConsole;
  void FailClear(int nth) { failing_clear_ = nth; }
  void Clear() override {
    if (++clears_ == failing_clear_) runtime::RaiseRunTimeError(runtime::error::kDeviceIoError);
    MemoryConsole::Clear();
  }

 private:
  int clears_ = 0;
  int failing_clear_ = 0;
};

// The clearings of a run that copies: the start screen, the pass, the end screen.
constexpr int kEndScreenClear = 3;

// An ending asked for by a signal, as the pass sees it; the check before the
// name throws it once it is set.
bool ending_asked = false;
void ThrowIfEndingAsked() {
  if (ending_asked) throw runtime::TerminationRequest{SIGTERM};
}

// --- The fixture: one whole run over the double --------------------------------------

class ProgramUnderFaults : public ::testing::Test {
 protected:
  ProgramUnderFaults() {
    files.AddFile("SCENERY.NEW", kScenery.input);
    console.Type("j");
    console.Type("");  // the Enter after a notice
    ending_asked = false;
    channels.SetBeforeNaming(&ThrowIfEndingAsked);
  }

  void Run() {
    end = runtime::RunProgramWith(channels, console, tool::ProgramFlow,
                                  runtime::EndKeyWaits::kAbnormalEnds, [] {});
    last_error = end.last_error;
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

  // SCENERY.NEW, and SCENERY.CFG when the run completed it; nothing else.
  void ExpectFilesLeft(bool with_output) {
    std::vector<std::string> expected{"/work", "/work/SCENERY.NEW"};
    if (with_output) expected.emplace_back("/work/SCENERY.CFG");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files.Paths(), expected);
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
    EXPECT_TRUE(files.IsDurable("SCENERY.CFG"));
    ExpectFilesLeft(true);
  }

  // The report, and no SCENERY.CFG: the run failed.
  void ExpectReportAfterPassBegan(ErrorNumber number) {
    ExpectReport(kPassScreen, number);
    ExpectFilesLeft(false);
  }

  // The report right below the answer: the input test failed other than by
  // a missing SCENERY.NEW.
  void ExpectReportAtInputTest(ErrorNumber number) {
    ExpectReport("", number);
    ExpectFilesLeft(false);
    EXPECT_EQ(files.calls(Call::kRead), 0);
  }

  void ExpectReport(const std::string& before, ErrorNumber number) {
    EXPECT_EQ(end.exit_code, 255);
    EXPECT_EQ(last_error, number);
    EXPECT_EQ(WithPlaceMarked(ShownAfterAnswer()), before + ReportOf(number));
    EXPECT_EQ(console.keys_waited(), 1);
  }

  void ExpectTidy() {
    EXPECT_EQ(files.Content("SCENERY.NEW"), kScenery.input);
    ExpectNoHandle();
  }

  void ExpectNoHandle() {
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_FALSE(channels.AnyOpen());
  }

  MemoryFileSystem files;
  CallLog log{files};
  runtime::ChannelTable channels{log, kBlockSize};
  FailingConsole console{true, true};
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
  EXPECT_EQ(files.calls(Call::kOpenFolder), 1) << "the folder is held for the whole run";
  EXPECT_EQ(files.calls(Call::kOpen), kPassCreate);
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
  EXPECT_EQ(files.calls(Call::kSync), 1);
  EXPECT_EQ(files.calls(Call::kRename), 1);
  EXPECT_EQ(files.calls(Call::kSyncDirectory), 1);
  EXPECT_EQ(files.calls(Call::kRemove), 0);
}

TEST_F(ProgramUnderFaults, AnEmptyInputEndsWith62AndLeavesNoFile) {
  files.AddFile("SCENERY.NEW", "");
  Run();
  ExpectNoHandle();
  EXPECT_EQ(files.Content("SCENERY.NEW"), "");
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(last_error, runtime::error::kInputPastEnd);
  ExpectFilesLeft(false);
  EXPECT_EQ(files.calls(Call::kRemove), 1);
}

// --- Writing: every write call fails in turn ------------------------------------------

struct WriteFault {
  const char* name;
  int error;          // what the k-th write call answers
  bool short_before;  // the k-th write call takes kShortCount bytes, the next one fails
  ErrorNumber number;
};

const WriteFault kWriteFaults[] = {
    {"NoSpace", ENOSPC, false, runtime::error::kDiskFull},
    {"MediumFailure", EIO, false, runtime::error::kDeviceIoError},
    {"ShortThenNoSpace", ENOSPC, true, runtime::error::kDiskFull},
};

struct WriteCase {
  WriteFault fault;
  int nth;  // the block's write call
};

// Every fault at every write call, one per block of SCENERY.CFG: a new file
// needs no cut before its first block.
std::vector<WriteCase> EveryWriteCase() {
  std::vector<WriteCase> cases;
  for (const WriteFault& fault : kWriteFaults) {
    for (int nth = 1; nth <= kWriteCalls; ++nth) cases.push_back({fault, nth});
  }
  return cases;
}

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.fault.name << " at " << c.nth;
}

class WriteSweep : public ProgramUnderFaults, public ::testing::WithParamInterface<WriteCase> {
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

TEST_P(WriteSweep, EndsWithTheRuleNumberAndLeavesNoFile) {
  const auto& [fault, nth] = GetParam();
  Run();
  ExpectTidy();
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
  ExpectReportAfterPassBegan(fault.number);
  // No byte reaches the file after the failure, and nothing more is read or
  // opened; the new file is closed and removed.
  for (const Call call : log.CallsAfterFirst(fault.error)) {
    EXPECT_TRUE(call == Call::kClose || call == Call::kRemove) << static_cast<int>(call);
  }
  EXPECT_EQ(files.calls(Call::kRemove), 1);
  EXPECT_EQ(files.calls(Call::kRename), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWriteCall, WriteSweep, ::testing::ValuesIn(EveryWriteCase()),
                         [](const auto& test) {
                           return std::string(test.param.fault.name) + "AtWrite" +
                                  std::to_string(test.param.nth);
                         });

// --- Reading: every read of SCENERY.NEW fails in turn ----------------------------------

struct ReadFault {
  const char* name;
  int nth;
  int error;
  ErrorNumber number;
};

// The first read takes all of SCENERY.NEW; the read that meets the end
// comes after every line has been written, but the file was not completed.
const ReadFault kReadFaults[] = {
    {"MediumFailureAtFirst", 1, EIO, runtime::error::kDeviceIoError},
    {"MediumFailureAtEnd", 2, EIO, runtime::error::kDeviceIoError},
    {"DeniedAtEnd", 2, EACCES, runtime::error::kPathFileAccessError},
};

void PrintTo(const ReadFault& c, std::ostream* out) {
  *out << c.name;
}

class ReadSweep : public ProgramUnderFaults, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadSweep, EndsWithTheRuleNumberAndReadsNoMore) {
  const ReadFault& fault = GetParam();
  files.FailCall(Call::kRead, fault.nth, fault.error);
  Run();
  ExpectTidy();
  ExpectReportAfterPassBegan(fault.number);
  for (const Call call : log.CallsAfterFirst(fault.error)) {
    EXPECT_TRUE(call == Call::kClose || call == Call::kRemove) << static_cast<int>(call);
  }
  EXPECT_EQ(files.calls(Call::kRead), fault.nth);
}

INSTANTIATE_TEST_SUITE_P(EveryReadCall, ReadSweep, ::testing::ValuesIn(kReadFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Opening: each open of the flow is refused ----------------------------------------

// How each refusal reads at the pass's two opens; whether the input test
// takes it for a missing SCENERY.NEW.
struct OpenRefusal {
  const char* name;
  int error;
  ErrorNumber when_reading;   // opening SCENERY.NEW
  ErrorNumber when_creating;  // creating SCENERY.CFG
  bool names_no_file;
};

const OpenRefusal kOpenRefusals[] = {
    {"NotFound", ENOENT, runtime::error::kFileNotFound, runtime::error::kPathNotFound, true},
    {"NotADirectory", ENOTDIR, runtime::error::kPathNotFound, runtime::error::kPathNotFound, true},
    {"IsADirectory", EISDIR, runtime::error::kPathFileAccessError,
     runtime::error::kPathFileAccessError, true},
    {"AccessDenied", EACCES, runtime::error::kPathFileAccessError,
     runtime::error::kPathFileAccessError, false},
    {"ReadOnlyFileSystem", EROFS, runtime::error::kPermissionDenied,
     runtime::error::kPermissionDenied, false},
    {"TooManyOpenFiles", EMFILE, runtime::error::kTooManyFiles, runtime::error::kTooManyFiles,
     false},
    {"NameTooLong", ENAMETOOLONG, runtime::error::kBadFileName, runtime::error::kBadFileName,
     false},
    {"MediumFailure", EIO, runtime::error::kDeviceIoError, runtime::error::kDeviceIoError, false},
};

void PrintTo(const OpenRefusal& c, std::ostream* out) {
  *out << c.name;
}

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
    case kInputTestOpen:  // only a file that is not there is missing
      if (refusal.names_no_file) {
        ExpectNormalEnd();
        EXPECT_EQ(ShownAfterAnswer(), kInputMissing + kEndScreen);
      } else {
        ExpectReportAtInputTest(refusal.when_reading);
      }
      break;
    case kPassReadOpen:
      ExpectReportAfterPassBegan(refusal.when_reading);
      break;
    case kPassCreate:
      ExpectReportAfterPassBegan(refusal.when_creating);
      break;
  }
  if (open == kOutputTestOpen) return;
  ExpectFilesLeft(false);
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
    {"MediumFailureAtInputTest", kInputTestClose, EIO, runtime::error::kDeviceIoError},
    {"MediumFailureAtPassInput", kPassInputClose, EIO, runtime::error::kDeviceIoError},
    {"MediumFailureAtPassOutput", kPassOutputClose, EIO, runtime::error::kDeviceIoError},
    {"NoSpaceAtPassOutput", kPassOutputClose, ENOSPC, runtime::error::kDiskFull},
};

void PrintTo(const CloseFault& c, std::ostream* out) {
  *out << c.name;
}

class CloseFaults : public ProgramUnderFaults, public ::testing::WithParamInterface<CloseFault> {};

TEST_P(CloseFaults, FreeTheChannelAndCloseEachHandleOnce) {
  const CloseFault& fault = GetParam();
  files.FailCall(Call::kClose, fault.nth, fault.error);
  Run();
  ExpectTidy();
  if (fault.nth == kInputTestClose) {  // SCENERY.NEW is there: the failure is an error
    ExpectReportAtInputTest(fault.number);
    EXPECT_EQ(files.calls(Call::kClose), kInputTestClose);
    return;
  }
  ExpectReportAfterPassBegan(fault.number);
  EXPECT_EQ(files.calls(Call::kClose), kPassOutputClose);
  // A failing close of SCENERY.NEW comes first: the last block of SCENERY.CFG
  // is then given up with the file, never written.
  EXPECT_EQ(files.calls(Call::kWrite),
            fault.nth == kPassInputClose ? kWriteCalls - 1 : kWriteCalls);
  EXPECT_EQ(files.calls(Call::kRename), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClose, CloseFaults, ::testing::ValuesIn(kCloseFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Completing: each step after the last line fails in turn ---------------------------

struct CompletionFault {
  const char* name;
  Call call;
  int nth;
  int error;
  ErrorNumber number;
  bool after_the_name;  // SCENERY.CFG has its name and stays complete
};

// The pass's close lists the directory for the third time: after the output
// test's open, which does not find SCENERY.CFG under its exact name, and the
// pass's create. SCENERY.NEW is found under its exact name without a listing.
constexpr int kPassCompletionListing = 3;

const CompletionFault kCompletionFaults[] = {
    {"SyncFails", Call::kSync, 1, EIO, runtime::error::kDeviceIoError, false},
    {"SyncMeetsAFullDisk", Call::kSync, 1, ENOSPC, runtime::error::kDiskFull, false},
    {"ListingFails", Call::kListDirectory, kPassCompletionListing, EIO,
     runtime::error::kDeviceIoError, false},
    {"RenameFails", Call::kRename, 1, EIO, runtime::error::kDeviceIoError, false},
    {"RenameFindsTheName", Call::kRename, 1, EEXIST, runtime::error::kPathFileAccessError, false},
    {"RenameFindsNoRoom", Call::kRename, 1, ENOSPC, runtime::error::kTooManyFiles, false},
    {"DirectorySyncFails", Call::kSyncDirectory, 1, EIO, runtime::error::kDeviceIoError, true},
    {"DirectorySyncMeetsAFullDisk", Call::kSyncDirectory, 1, ENOSPC, runtime::error::kDiskFull,
     true},
};

void PrintTo(const CompletionFault& c, std::ostream* out) {
  *out << c.name;
}

class CompletionFaults : public ProgramUnderFaults,
                         public ::testing::WithParamInterface<CompletionFault> {};

// Before the name the new file is given up; from the name on it stays
// complete, and nothing is removed by name.
TEST_P(CompletionFaults, EndWithTheirNumberAndLeaveNoFileUnlessItHasItsName) {
  const CompletionFault& fault = GetParam();
  files.FailCall(fault.call, fault.nth, fault.error);
  Run();
  ExpectTidy();
  ExpectReport(kPassScreen, fault.number);
  ExpectFilesLeft(fault.after_the_name);
  if (fault.after_the_name) {
    EXPECT_EQ(OutputFile(), kScenery.output);
    EXPECT_TRUE(files.IsDurable("SCENERY.CFG"));
  }
  EXPECT_EQ(files.calls(Call::kRemove), fault.after_the_name ? 0 : 1);
  EXPECT_EQ(files.calls(fault.call), fault.nth) << "nothing is tried twice";
  EXPECT_EQ(files.calls(Call::kWrite), kWriteCalls);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CompletionFaults, ::testing::ValuesIn(kCompletionFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// --- The folder: held from the first name on -----------------------------------------

// The output test swallows a refused folder (SCENERY.CFG counts as absent);
// the input test asks for it again and reports a second refusal.
struct FolderRefusal {
  const char* name;
  int error;
  ErrorNumber number;
};

const FolderRefusal kFolderRefusals[] = {
    {"TooManyOpenFiles", EMFILE, runtime::error::kTooManyFiles},
    {"AccessDenied", EACCES, runtime::error::kPathFileAccessError},
    {"Gone", ENOENT, runtime::error::kDeviceUnavailable},
};

class FolderFaults : public ProgramUnderFaults,
                     public ::testing::WithParamInterface<FolderRefusal> {};

TEST_P(FolderFaults, ARefusalAtTheOutputTestAloneIsNoObstacle) {
  files.FailCall(Call::kOpenFolder, 1, GetParam().error);
  Run();
  ExpectTidy();
  ExpectCompleteCopy();
  EXPECT_EQ(files.calls(Call::kOpenFolder), 2);
}

TEST_P(FolderFaults, ARefusalAtTheInputTestIsReported) {
  files.FailCall(Call::kOpenFolder, 1, GetParam().error);
  files.FailCall(Call::kOpenFolder, 2, GetParam().error);
  Run();
  ExpectTidy();
  ExpectReportAtInputTest(GetParam().number);
  EXPECT_EQ(files.calls(Call::kOpen), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, FolderFaults, ::testing::ValuesIn(kFolderRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// --- The commit point: the rename -------------------------------------------------------

// An ending that a signal asks for while the data is made durable is still
// pending when the name is due: the run ends as the signal, without SCENERY.CFG.
TEST_F(ProgramUnderFaults, AnEndingPendingAtTheRenameLeavesNoSceneryCfg) {
  files.BeforeCall(Call::kSync, 1, [] { ending_asked = true; });
  Run();
  ExpectTidy();
  EXPECT_EQ(end.signal_number, SIGTERM);
  EXPECT_EQ(last_error, 0) << "no report";
  EXPECT_EQ(console.keys_waited(), 0);
  EXPECT_EQ(files.calls(Call::kRename), 0);
  EXPECT_EQ(files.calls(Call::kRemove), 1);
  ExpectFilesLeft(false);
}

// From the rename on the run has succeeded: an ending asked for later changes
// nothing, and a failing end screen is reported with SCENERY.CFG complete.
TEST_F(ProgramUnderFaults, AnEndingAskedForAfterTheRenameChangesNothing) {
  files.BeforeCall(Call::kSyncDirectory, 1, [] { ending_asked = true; });
  Run();
  ExpectTidy();
  ExpectCompleteCopy();
  EXPECT_EQ(files.calls(Call::kRemove), 0);
}

TEST_F(ProgramUnderFaults, AFailingEndScreenIsReportedWithSceneryCfgKept) {
  console.FailClear(kEndScreenClear);
  Run();
  ExpectTidy();
  ExpectReport(kPassScreen, runtime::error::kDeviceIoError);
  ExpectFilesLeft(true);
  EXPECT_EQ(OutputFile(), kScenery.output);
  EXPECT_EQ(files.calls(Call::kRemove), 0);
}

// Another program makes SCENERY.CFG while the pass writes: its file stays.
TEST_F(ProgramUnderFaults, ASceneryCfgThatAppearsDuringThePassStaysAndEndsWith75) {
  files.BeforeCall(Call::kRead, 1, [&] { files.AddFile("SCENERY.CFG", "theirs"); });
  Run();
  ExpectTidy();
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(last_error, runtime::error::kPathFileAccessError);
  EXPECT_EQ(files.Content("SCENERY.CFG"), "theirs");
  ExpectFilesLeft(true);
}

TEST_F(ProgramUnderFaults, ASceneryCfgThatAppearsRightBeforeTheRenameStays) {
  files.BeforeCall(Call::kRename, 1, [&] { files.AddFile("SCENERY.CFG", "theirs"); });
  Run();
  ExpectTidy();
  EXPECT_EQ(last_error, runtime::error::kPathFileAccessError);
  EXPECT_EQ(files.Content("SCENERY.CFG"), "theirs");
  ExpectFilesLeft(true);
}

}  // namespace
}  // namespace kelda
