/*
 * Runs small program flows through RunProgramWith on a console and a file system in memory and
 * checks the end that each leads to: normal, error, break, termination or exhausted memory. The
 * fixture makes a new console for each run, and that console writes the steps of the end into the
 * same transcript as the shown text, so one string comparison checks both the output and the order
 * of the steps. The file system and the channels last for the whole test, so that files and open
 * channels can be checked after the run.
 */
#include "runtime/ends/program_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/ends/error_report.h"
#include "testing/memory_console.h"
#include "testing/memory_file_system.h"
#include "testing/report_place.h"

namespace kelda::runtime {
namespace {

using testing::MemoryFileSystem;

// A termination signal other than SIGTERM, where the system has one.
#ifdef SIGHUP
constexpr int kHangUpSignal = SIGHUP;
#else
// The number is only carried in a TerminationRequest and compared afterwards, not raised, so it
// need not be a real signal. It has to differ from SIGTERM to show that the number is passed
// through.
constexpr int kHangUpSignal = SIGTERM + 1;
#endif

// A memory console that also writes the steps of the ends into its
// transcript, so that one string shows what happened in which order.
class RecordingConsole : public testing::MemoryConsole {
 public:
  using MemoryConsole::MemoryConsole;

  void DiscardTypeahead() override {
    MemoryConsole::DiscardTypeahead();
    Mark("<discard>");
  }
  void WaitForKey() override {
    MemoryConsole::WaitForKey();
    // Marked before the throw, so that the transcript shows the wait was reached.
    Mark("<key>");
    if (terminate_at_key_wait) throw TerminationRequest{SIGTERM};
  }
  void Restore() override {
    MemoryConsole::Restore();
    Mark("<restore>");
  }
  // A closed standard output: every write fails.
  void WriteStandardOutput(std::string_view bytes) override {
    // Only this call fails. Text from Show and ShowLine still reaches the transcript, as the
    // expected strings of the closed-output tests show.
    if (output_closed) RaiseRunTimeError(error::kDeviceIoError);
    MemoryConsole::WriteStandardOutput(bytes);
  }
  // A flush that fails once, as shown text still held that cannot be written.
  void Flush() override {
    if (!flush_fails) return;
    // Cleared before raising, so that a second flush would succeed.
    flush_fails = false;
    Mark("<flush>");
    RaiseRunTimeError(error::kDiskFull);
  }
  // Names the base class's write to get past the override above: the steps are recorded even while
  // standard output counts as closed.
  void Mark(std::string_view step) { MemoryConsole::WriteStandardOutput(step); }

  bool output_closed = false;
  bool flush_fails = false;
  bool terminate_at_key_wait = false;
};

// KeyWaitPause is a plain function pointer and can carry no state, so RecordPause finds the
// console of the current run through this pointer. The fixture's Run sets it.
RecordingConsole* recording = nullptr;
void RecordPause() {
  recording->Mark("<pause>");
}

// What the directory holds after an abnormal end: no new file, and no
// temporary file of one.
const std::vector<std::string> kNoNewFile{"/work", "/work/EMPTY.NEW"};

// The order matters: the pause comes before the discard, so that keys typed during the pause are
// thrown away and cannot answer the wait.
const std::string kKeyWait = "\r\n" + std::string(texts::kKeyWait) + "<pause><discard><key>\r\n";
const std::string kBreak{texts::kBreak};

// The start of the report of `number`, up to its place.
std::string ReportStart(ErrorNumber number) {
  // For errors raised while channels are closed or output is written, where the test has no call
  // site to work the place out from.
  return testing::ReportBeforePlace(ErrorMessage(number));
}

// Where the flows below call the operation that fails.
CallSite failing_call;

void WriteAndEnd(ChannelTable& channels, Console& console) {
  console.ShowLine("FERTIG!");
  // Channel 2 is left open on purpose: the end steps have to close it and bring the line into the
  // file.
  channels.CreateForWriting("OUT.TXT", 2);
  channels.WritingSide(2).WriteLine("Zeile");
}

// An error that the flow takes up itself, as its file tests do.
void CatchAMissingFile(ChannelTable& channels, Console&) {
  // SetUp does not add this file, so the open fails. The error stays inside the flow, which then
  // returns as if nothing had happened.
  try {
    channels.OpenForReading("MISSING.NEW", 1);
  } catch (const RunTimeError&) {
  }
}

void ReadPastTheEnd(ChannelTable& channels, Console& console) {
  console.ShowLine("");
  // This file is still being created when the read below fails, which lets the tests check that an
  // abnormal end gives it up.
  channels.CreateForWriting("OUT.TXT", 2);
  channels.WritingSide(2).WriteLine("Zeile");
  channels.OpenForReading("EMPTY.NEW", 1);
  // Captured once and handed to ReadLine, so that Report62 can work out the place that the report
  // must show.
  failing_call = CallSite::current();
  channels.ReadingSide(1).ReadLine(failing_call);
}

void InterruptAfterJa(ChannelTable& channels, Console& console) {
  channels.CreateForWriting("OUT.TXT", 2);
  channels.WritingSide(2).WriteLine("Zeile");
  // No line end follows, so the break text must come directly behind "ja".
  console.Show("Fortfahren? ja");
  throw BreakRequest{};
}

// Both lines are still held when the flow returns, so the writes happen in the closes of the end
// steps. That is where the tests let them fail.
void LeaveTwoChannelsOpen(ChannelTable& channels, Console&) {
  channels.CreateForWriting("A.TXT", 1);
  channels.WritingSide(1).WriteLine("eins");
  channels.CreateForWriting("B.TXT", 2);
  channels.WritingSide(2).WriteLine("zwei");
}

void Terminate(ChannelTable& channels, Console&) {
  channels.CreateForWriting("OUT.TXT", 2);
  channels.WritingSide(2).WriteLine("Zeile");
  // RunBody has no handler for this, so it passes through to the outer handler in
  // ProgramEnds::Run, which takes the short end without a key wait.
  throw TerminationRequest{kHangUpSignal};
}

void RunOutOfMemory(ChannelTable&, Console&) {
  // A bad_alloc carries no place, so the report has to show 0000:0000.
  throw std::bad_alloc();
}

class ProgramEndTest : public ::testing::Test {
 protected:
  // May be called several times in one test: each call starts with an empty transcript, while
  // files and channels carry over from the call before.
  ProgramEnd Run(ProgramBody body, bool input_is_console = true, bool output_is_console = true,
                 EndKeyWaits waits = EndKeyWaits::kAbnormalEnds) {
    console_.emplace(input_is_console, output_is_console);
    // The switches are copied here because the console does not exist yet when a test sets them on
    // the fixture.
    console_->output_closed = output_closed_;
    console_->terminate_at_key_wait = terminate_at_key_wait_;
    console_->flush_fails = flush_fails_;
    recording = &*console_;
    return RunProgramWith(channels_, *console_, body, waits, RecordPause);
  }
  // Valid only after Run, which creates the console.
  const std::string& Seen() const { return console_->transcript(); }

  // Call it after the run: ReadPastTheEnd sets the call site while it runs.
  static std::string Report62() { return ErrorReport(error::kInputPastEnd, PlaceOf(failing_call)); }

  // Declared before the channels, which are built on it and so must be destroyed first.
  MemoryFileSystem files_;
  ChannelTable channels_{files_};
  std::optional<RecordingConsole> console_;
  bool output_closed_ = false;
  bool terminate_at_key_wait_ = false;
  bool flush_fails_ = false;

  void SetUp() override { files_.AddFile("EMPTY.NEW", ""); }
};

TEST_F(ProgramEndTest, NormalEndFlushesTheChannelsWithoutKeyWait) {
  const ProgramEnd end = Run(WriteAndEnd);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.signal_number, 0);
  EXPECT_EQ(end.last_error, 0);
  // Both sides are the console here, yet no key wait appears: with kAbnormalEnds a last error of 0
  // rules it out.
  EXPECT_EQ(Seen(), "FERTIG!\n<restore>");
  EXPECT_EQ(files_.Content("OUT.TXT"), "Zeile\r\n");
  EXPECT_FALSE(channels_.AnyOpen());
}

TEST_F(ProgramEndTest, ErrorTakenUpByTheFlowLeavesTheEndNormal) {
  const ProgramEnd end = Run(CatchAMissingFile);
  EXPECT_EQ(end.last_error, 0);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(Seen(), "<restore>");
}

struct Sides {
  bool input_is_console;
  bool output_is_console;
  // The expected outcome, true only where both sides are the console.
  bool key_wait;
};

void PrintTo(const Sides& sides, std::ostream* out) {
  *out << "input " << (sides.input_is_console ? "console" : "redirected") << ", output "
       << (sides.output_is_console ? "console" : "redirected");
}

class AbnormalEnd : public ProgramEndTest, public ::testing::WithParamInterface<Sides> {};

TEST_P(AbnormalEnd, ErrorIsReportedAndEndsWith255) {
  const Sides sides = GetParam();
  const ProgramEnd end = Run(ReadPastTheEnd, sides.input_is_console, sides.output_is_console);
  EXPECT_EQ(end.last_error, error::kInputPastEnd);
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(end.signal_number, 0);
  EXPECT_EQ(Seen(),
            "\n" + Report62() + (sides.key_wait ? std::string(kKeyWait) : "") + "<restore>");
  EXPECT_EQ(console_->keys_waited(), sides.key_wait ? 1 : 0);
  EXPECT_EQ(files_.Paths(), kNoNewFile) << "a failed run leaves no new file";
  // The reading side of EMPTY.NEW was open as well when the error arose, so this covers both
  // channels.
  EXPECT_EQ(files_.open_handles(), 0);
}

TEST_P(AbnormalEnd, BreakShowsUnterbrochenBehindTheTypedTextAndEndsWith0) {
  const Sides sides = GetParam();
  const ProgramEnd end = Run(InterruptAfterJa, sides.input_is_console, sides.output_is_console);
  EXPECT_EQ(end.exit_code, 0);
  // The break marker is not 0, so the end counts as abnormal and gets its key wait although the
  // exit code stays 0.
  EXPECT_EQ(end.last_error, error::kBreakMarker);
  // The first discard belongs to the break itself and comes before its text, with or without a
  // console; the key wait adds a second one of its own.
  EXPECT_EQ(Seen(), "Fortfahren? ja<discard>" + kBreak +
                        (sides.key_wait ? std::string(kKeyWait) : "") + "<restore>");
  EXPECT_EQ(files_.Paths(), kNoNewFile);
}

// All four combinations, of which only the first waits for a key.
INSTANTIATE_TEST_SUITE_P(ConsoleFlags, AbnormalEnd,
                         ::testing::Values(Sides{true, true, true}, Sides{true, false, false},
                                           Sides{false, true, false}, Sides{false, false, false}));

// Alone in a console window that closes with the program, the normal end
// waits for a key too, while input and output are both the console.
class NormalEndInALoneConsole : public ProgramEndTest,
                                public ::testing::WithParamInterface<Sides> {};

TEST_P(NormalEndInALoneConsole, WaitsForAKeyBehindFertig) {
  const Sides sides = GetParam();
  const ProgramEnd end =
      Run(WriteAndEnd, sides.input_is_console, sides.output_is_console, EndKeyWaits::kEveryEnd);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(Seen(), "FERTIG!\n" + (sides.key_wait ? kKeyWait : "") + "<restore>");
  EXPECT_EQ(console_->keys_waited(), sides.key_wait ? 1 : 0);
  EXPECT_EQ(files_.Content("OUT.TXT"), "Zeile\r\n");
}

INSTANTIATE_TEST_SUITE_P(ConsoleFlags, NormalEndInALoneConsole,
                         ::testing::Values(Sides{true, true, true}, Sides{true, false, false},
                                           Sides{false, true, false}, Sides{false, false, false}));

// The abnormal ends wait once, as they always do; an ending signal not at all.
TEST_F(ProgramEndTest, InALoneConsoleNoEndWaitsTwice) {
  // Three runs share the same channels, so each one also relies on the run before it having freed
  // channels 1 and 2.
  Run(ReadPastTheEnd, true, true, EndKeyWaits::kEveryEnd);
  EXPECT_EQ(Seen(), "\n" + Report62() + kKeyWait + "<restore>");
  Run(InterruptAfterJa, true, true, EndKeyWaits::kEveryEnd);
  EXPECT_EQ(Seen(), "Fortfahren? ja<discard>" + kBreak + kKeyWait + "<restore>");
  const ProgramEnd end = Run(Terminate, true, true, EndKeyWaits::kEveryEnd);
  EXPECT_EQ(end.signal_number, kHangUpSignal);
  EXPECT_EQ(Seen(), "<restore>");
  EXPECT_EQ(console_->keys_waited(), 0);
}

TEST_F(ProgramEndTest, FailedCloseIsReportedAndClosingGoesOn) {
  // The first write is that of A.TXT at its close. The error is reported, the loop in
  // CloseAllChannels finds channel 2 still open and goes round again, and B.TXT is written in
  // full.
  files_.FailCall(MemoryFileSystem::Call::kWrite, 1, ENOSPC);
  const ProgramEnd end = Run(LeaveTwoChannelsOpen);
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_TRUE(Seen().starts_with(ReportStart(error::kDiskFull)));
  // The flow itself ended normally; the failed close alone sets the last error and so brings on
  // the key wait.
  EXPECT_TRUE(Seen().ends_with(std::string(kKeyWait) + "<restore>"));
  EXPECT_EQ(files_.Content("B.TXT"), "zwei\r\n");
  EXPECT_FALSE(channels_.AnyOpen());
}

TEST_F(ProgramEndTest, EveryFailedCloseHasItsReport) {
  files_.FailCall(MemoryFileSystem::Call::kWrite, 1, ENOSPC);
  files_.FailCall(MemoryFileSystem::Call::kWrite, 2, ENOSPC);
  Run(LeaveTwoChannelsOpen, true, false);
  const std::string report_start = ReportStart(error::kDiskFull);
  const auto first = Seen().find(report_start);
  ASSERT_NE(first, std::string::npos);
  // Searching from one character behind the first hit finds the second report, one for each failed
  // close.
  EXPECT_NE(Seen().find(report_start, first + 1), std::string::npos);
}

TEST_F(ProgramEndTest, ReportThatStandardOutputCannotTakeGoesToStandardError) {
  output_closed_ = true;
  const ProgramEnd end = Run(ReadPastTheEnd, true, false);
  EXPECT_EQ(end.exit_code, 255);
  // The line end comes from the flow's ShowLine; nothing of the report may appear here.
  EXPECT_EQ(Seen(), "\n<restore>");
  EXPECT_EQ(console_->standard_error(), Report62());
  EXPECT_EQ(files_.Paths(), kNoNewFile);
}

TEST_F(ProgramEndTest, ReportThatStandardOutputTakesStaysOffStandardError) {
  Run(ReadPastTheEnd, true, false);
  EXPECT_EQ(console_->standard_error(), "");
}

// Two failures in a row: the break text cannot be written, which replaces the break marker by a
// device error and sets 255, and then the report of that error cannot be written either and goes
// to standard error.
TEST_F(ProgramEndTest, BreakTextThatCannotBeWrittenEndsWith255AndItsReport) {
  output_closed_ = true;
  const ProgramEnd end = Run(InterruptAfterJa, true, false);
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(Seen(), "Fortfahren? ja<discard><restore>");
  EXPECT_TRUE(console_->standard_error().starts_with(ReportStart(error::kDeviceIoError)));
}

// Shown text that is still held when the flow ends goes out with the end
// steps, and a failure there is reported like any other.
TEST_F(ProgramEndTest, OutputThatFailsAtTheEndIsReported) {
  flush_fails_ = true;
  const ProgramEnd end = Run(WriteAndEnd, true, false);
  EXPECT_EQ(end.last_error, error::kDiskFull);
  EXPECT_EQ(end.exit_code, 255);
  // The report stands behind the flush mark, so the error came from the end steps and not from the
  // flow.
  EXPECT_TRUE(Seen().starts_with("FERTIG!\n<flush>" + ReportStart(error::kDiskFull)));
}

TEST_F(ProgramEndTest, TerminationClosesTheChannelsAndReturnsTheSignal) {
  const ProgramEnd end = Run(Terminate);
  EXPECT_EQ(end.signal_number, kHangUpSignal);
  EXPECT_EQ(console_->keys_waited(), 0);
  EXPECT_EQ(Seen(), "<restore>");
  // The unfinished file is discarded before the channels are closed, so closing does not complete
  // it.
  EXPECT_EQ(files_.Paths(), kNoNewFile);
  EXPECT_FALSE(channels_.AnyOpen());
  EXPECT_EQ(files_.open_handles(), 0);
}

TEST_F(ProgramEndTest, TerminationDuringTheKeyWaitEndsAtOnce) {
  terminate_at_key_wait_ = true;
  const ProgramEnd end = Run(ReadPastTheEnd);
  EXPECT_EQ(end.signal_number, SIGTERM);
  // The request leaves the key wait past Reporting, which catches only run-time errors. The line
  // end that would follow the key is therefore missing.
  EXPECT_TRUE(Seen().ends_with("<key><restore>"));
  // The rest of the end steps is skipped, so the only restore is the one made for the termination.
  EXPECT_EQ(console_->restores(), 1);
}

TEST_F(ProgramEndTest, ExhaustedMemoryIsReportedAsError7) {
  const ProgramEnd end = Run(RunOutOfMemory, true, false);
  EXPECT_EQ(end.exit_code, 255);
  // The transcript is compared whole: the report comes first, and with redirected output no key
  // wait follows.
  EXPECT_EQ(Seen(), ErrorReport(error::kOutOfMemory, std::nullopt) + "<restore>");
}

}  // namespace
}  // namespace kelda::runtime
