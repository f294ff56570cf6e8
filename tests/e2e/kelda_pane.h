// The real kelda in a tmux pane, in a directory of its own: started through
// a shell that records the program's process id, so that a test can send it
// signals, and looked at as a person sees it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/dialogue_texts.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/process_handle.h"
#include "tests/e2e/tmux_session.h"

namespace kelda::e2e {

// The start screen at 80 columns as shown, rows 1 to 18; the last is the
// question without its trailing blank.
// Code page 850 text as a UTF-8 pane shows it: bytes from 0x80 up become
// their glyphs, ASCII stays as it is.
std::string Utf8(std::string_view cp850);

const std::vector<std::string>& StartScreenRows();
inline const std::string kQuestionRow = [] {
  std::string row = testing::Question();
  row.erase(row.find_last_not_of(' ') + 1);  // as the pane shows it
  return row;
}();
inline constexpr std::string_view kKeyLabelRow =
    "1       2       3       4       5       6       7       8       9       10";
const std::string& KeyWaitRow();  // the key wait's line as the pane shows it
// Code page 850 text as the pane shows it on a row: in UTF-8, trailing blanks cut.
std::string PaneText(std::string_view cp850);
// The end screen's row and the refusal, as the pane shows them.
const std::string& EndRow();
const std::string& RefusalRow();
// What a break writes behind the typed text.
inline const std::string kBreakShown = "*Unterbrochen*";

// A small SCENERY.NEW and what the pass makes of it.
inline constexpr std::string_view kSampleScenery =
    "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n[area.3]\r\nlayer=99\r\nActive=TRUE\r\n";
inline constexpr std::string_view kRenumberedSample =
    "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n[Area.002]\r\nLayer=2\r\nActive=TRUE\r\n";

std::string ReadFileOrEmpty(const std::string& path);
// Polls `condition` until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(5));
// A shell command line that writes its process id to `pid_file` and then
// becomes kelda, so that the id is kelda's.
std::string KeldaCommandLine(const std::string& pid_file);
// The process id in `pid_file`, once the file holds one.
std::optional<pid_t> WaitForPid(const std::string& pid_file);

class KeldaPane {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    // Shell commands run in the program's directory before kelda and after
    // it, once its status is written.
    std::string before{};
    std::string afterwards{};
  };

  // Starts kelda in `directory` and waits until it asks its question, that
  // is until it holds the terminal.
  KeldaPane(const TempDirectory& directory, const Options& options);
  // Kills kelda when a failed test left it running or stopped.
  ~KeldaPane();
  KeldaPane(const KeldaPane&) = delete;
  KeldaPane& operator=(const KeldaPane&) = delete;

  TmuxSession& session() noexcept { return session_; }
  bool started() const noexcept { return process_.has_value(); }
  // Sends the signal to kelda, unless it has ended.
  void Signal(int signal_number);

  // Types `bytes` and waits until `shown` stands on the screen.
  bool TypeAndWait(std::string_view bytes, std::string_view shown);
  // Row `row` (from 1) as shown, trailing blanks cut.
  std::string Row(int row);
  // Every row, for a failure message.
  std::string Screen();
  // Waits for the closing key wait, makes sure that it waits past its pause,
  // and presses one key.
  bool PressKeyAtKeyWait();
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // A file beside the program's directory, for the shell commands around it.
  std::string PathOf(std::string_view name) const;

 private:
  TempDirectory scratch_;
  TmuxSession session_;
  // Opened while kelda waits at its question, so it is kelda's.
  std::optional<ProcessHandle> process_;
};

}  // namespace kelda::e2e
