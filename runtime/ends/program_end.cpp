#include "runtime/ends/program_end.h"

#include <chrono>
#include <new>
#include <string_view>
#include <thread>

#include "runtime/base/run_time_error.h"
#include "runtime/ends/error_report.h"

namespace kelda::runtime {
namespace {

constexpr std::uint8_t kErrorExitCode = 255;
constexpr std::string_view kBreakText = "*Unterbrochen*";
constexpr std::string_view kKeyWaitText =
    "\r\nBeliebige Taste zum Fortfahren dr\x81"
    "cken";

void PauseBeforeKeyWait() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// One run of the program flow and the one end it leads to.
class ProgramEnds {
 public:
  ProgramEnds(ChannelTable& channels, Console& console, KeyWaitPause pause)
      : channels_(channels), console_(console), pause_(pause) {}

  ProgramEnd Run(ProgramBody body) {
    SetLastError(0);
    try {
      RunBody(body);
      return {EndSteps(), 0};
    } catch (const TerminationRequest& request) {
      return Terminate(request.signal_number);
    }
  }

 private:
  // A file that the body was creating is given up on every abnormal end, so
  // that a failed run leaves no new file behind.
  void RunBody(ProgramBody body) {
    try {
      body(channels_, console_);
      SetLastError(0);
    } catch (const RunTimeError& failure) {
      channels_.DiscardUnfinishedFiles();
      Report(failure);
    } catch (const std::bad_alloc&) {
      channels_.DiscardUnfinishedFiles();
      SetLastError(error::kOutOfMemory);
      Report(RunTimeError(error::kOutOfMemory));
    } catch (const BreakRequest&) {
      channels_.DiscardUnfinishedFiles();
      BreakEnd();
    }
  }

  // The report goes wherever standard output goes. When even that write
  // fails there is no one left to tell; the exit code still says 255.
  void Report(const RunTimeError& failure) {
    exit_code_ = kErrorExitCode;
    try {
      console_.WriteStandardOutput(ErrorReport(failure.number(), failure.place()));
    } catch (const RunTimeError&) {
    }
  }

  void BreakEnd() {
    console_.DiscardTypeahead();
    SetLastError(error::kBreakMarker);
    try {
      console_.WriteStandardOutput(kBreakText);
    } catch (const RunTimeError& failure) {
      Report(failure);
    }
  }

  // A failing close frees its channel all the same, so every round closes
  // at least one more and the loop ends.
  void CloseAllChannels() {
    do {
      try {
        channels_.CloseAllChannels();
      } catch (const RunTimeError& failure) {
        Report(failure);
      }
    } while (channels_.AnyOpen());
  }

  std::uint8_t EndSteps() {
    CloseAllChannels();
    if (LastError() != 0 && console_.InputIsConsole() && console_.OutputIsConsole()) {
      ExitKeyWait();
    }
    console_.Restore();
    return exit_code_;
  }

  void ExitKeyWait() {
    try {
      console_.WriteStandardOutput(kKeyWaitText);
      pause_();
      console_.DiscardTypeahead();
      console_.WaitForKey();
      console_.WriteStandardOutput("\r\n");
    } catch (const RunTimeError& failure) {
      Report(failure);
    }
  }

  // No key wait: whoever sent the signal wants the program gone.
  ProgramEnd Terminate(int signal_number) {
    channels_.DiscardUnfinishedFiles();
    CloseAllChannels();
    console_.Restore();
    return {exit_code_, signal_number};
  }

  ChannelTable& channels_;
  Console& console_;
  KeyWaitPause pause_;
  std::uint8_t exit_code_ = 0;
};

}  // namespace

ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body,
                          KeyWaitPause pause) {
  return ProgramEnds(channels, console, pause).Run(body);
}

ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body) {
  return RunProgramWith(channels, console, body, PauseBeforeKeyWait);
}

}  // namespace kelda::runtime
