#include "runtime/ends/program_end.h"

#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/ends/error_report.h"

namespace kelda::runtime {
namespace {

constexpr std::uint8_t kErrorExitCode = 255;

// One run of the program flow and the one end it leads to.
class ProgramEnds {
 public:
  ProgramEnds(ChannelTable& channels, Console& console, EndKeyWaits waits, KeyWaitPause pause)
      : channels_(channels), console_(console), waits_(waits), pause_(pause) {}

  ProgramEnd Run(ProgramBody body) {
    try {
      RunBody(body);
      EndSteps();
    } catch (const TerminationRequest& request) {
      Terminate(request.signal_number);
    }
    return end_;
  }

 private:
  // A file that the body was creating is given up on every abnormal end, so
  // that a failed run leaves no new file behind.
  void RunBody(ProgramBody body) {
    try {
      body(channels_, console_);
    } catch (const RunTimeError& failure) {
      channels_.DiscardUnfinishedFiles();
      Report(failure);
    } catch (const std::bad_alloc&) {
      channels_.DiscardUnfinishedFiles();
      Report(RunTimeError(error::kOutOfMemory));
    } catch (const BreakRequest&) {
      channels_.DiscardUnfinishedFiles();
      BreakEnd();
    }
  }

  // The report goes wherever standard output goes, and to standard error
  // when standard output cannot take it. The exit code says 255 either way.
  void Report(const RunTimeError& failure) {
    end_.last_error = failure.number();
    end_.exit_code = kErrorExitCode;
    const std::string report = ErrorReport(failure.number(), failure.place());
    try {
      console_.WriteStandardOutput(report);
    } catch (const RunTimeError&) {
      console_.WriteStandardError(report);
    }
  }

  // Runs one step of an end; a run-time error in it is reported.
  template <typename Step>
  void Reporting(Step step) {
    try {
      step();
    } catch (const RunTimeError& failure) {
      Report(failure);
    }
  }

  void BreakEnd() {
    console_.DiscardTypeahead();
    end_.last_error = error::kBreakMarker;
    Reporting([&] { console_.WriteStandardOutput(texts::kBreak); });
  }

  // A failing close frees its channel all the same, so every round closes
  // at least one more and the loop ends.
  void CloseAllChannels() {
    do {
      Reporting([&] { channels_.CloseAllChannels(); });
    } while (channels_.AnyOpen());
  }

  void EndSteps() {
    CloseAllChannels();
    Reporting([&] { console_.Flush(); });
    const bool abnormal = end_.last_error != 0;
    if ((abnormal || waits_ == EndKeyWaits::kEveryEnd) && console_.InputIsConsole() &&
        console_.OutputIsConsole()) {
      Reporting([&] { ExitKeyWait(console_, pause_); });
    }
    console_.Restore();
  }

  // No key wait: whoever sent the signal wants the program gone.
  void Terminate(int signal_number) {
    channels_.DiscardUnfinishedFiles();
    end_.signal_number = signal_number;
    CloseAllChannels();
    console_.Restore();
  }

  ChannelTable& channels_;
  Console& console_;
  EndKeyWaits waits_;
  KeyWaitPause pause_;
  ProgramEnd end_;
};

}  // namespace

void PauseBeforeKeyWait() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

ProgramEnd RunProgramWith(ChannelTable& channels, Console& console, ProgramBody body,
                          EndKeyWaits waits, KeyWaitPause pause) {
  return ProgramEnds(channels, console, waits, pause).Run(body);
}

}  // namespace kelda::runtime
