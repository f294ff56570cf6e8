// A program run in a real terminal emulator: a detached tmux session of a
// given size on a server of its own, fed exact bytes and looked at as a
// person would see it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/process_handle.h"

namespace kelda::e2e {

// `text` as one word of a shell command line, in single quotes.
std::string ShellQuoted(std::string_view text);

struct TerminalCursor {
  int column = 0;  // from 0, as tmux counts
  int row = 0;     // from 0
  bool visible = false;
};

class TmuxSession {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    // The working directory; empty: the session's scratch directory.
    std::string directory;
    // Runs after the command has ended and its exit status was written.
    std::string afterwards;
  };

  // Starts `command` (a shell command line) in a new session. The pane
  // stays after the command has ended, so its last screen can be looked at.
  // Programs in it run without the leak check at their exit: it stops the
  // process with a tracer, which a hangup of the terminal (SIGCONT to the
  // group) can leave waiting for ever, the program spinning.
  TmuxSession(const std::string& command, const Options& options);
  // Kills every process of the pane's process group by its id and waits
  // until the pane's shell is gone, then ends the server. A process that the
  // test moved to a group of its own (a job of an interactive shell) is the
  // test's to end.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types `bytes` exactly as they are.
  void Send(std::string_view bytes);
  // From now on appends every byte that the program writes to the pane to
  // `path`, as written: before the terminal emulator reads it.
  void CopyOutputTo(const std::string& path);
  // Gives the terminal a new size, as a person who drags its window does.
  void Resize(int columns, int rows);
  // The visible rows, trailing blanks cut, always `rows` of them.
  std::vector<std::string> Rows();
  TerminalCursor Cursor();
  // Polls the screen until `text` stands on it; false when it never came.
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Polls the screen until row `row` (from 1) reads exactly `text`.
  bool WaitForRow(int row, std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The exit status of the command once it has ended.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The pane's terminal device, as another program on it would open it.
  std::string TerminalName();
  // A file that the session's shell writes into, in a directory of its own.
  std::string PathOf(std::string_view name) const;

 private:
  std::string Tmux(std::vector<std::string> arguments);

  std::string socket_;
  std::optional<ProcessHandle> pane_;  // the pane's shell, leader of its process group
  std::string scratch_;
  std::string target_;
  int rows_;
};

}  // namespace kelda::e2e
