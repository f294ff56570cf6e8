/*
 * Drives a program in a terminal by running the tmux client once per request. The constructor
 * starts a server whose pane runs a shell script around the command; the other methods type into
 * that pane, resize it or read it back. Requests go through Tmux(), which selects the session's
 * own socket, and Run(), which waits for the client and throws when it fails. The command's exit
 * status takes another way: the script writes it to a file in the scratch directory, which
 * WaitForExit polls. The waiting methods look before they check the time, so a limit of zero still
 * looks once.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kelda::e2e {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Each byte as two hexadecimal digits, as send-keys -H takes it.
std::vector<std::string> HexBytes(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::string> hex;
  for (char byte : bytes) {
    // Where char is signed, a byte from 0x80 up would give a negative index without the cast. The
    // byte 0x1b becomes "1b": the high half is 1, the low half 11.
    const auto value = static_cast<unsigned char>(byte);
    hex.push_back({kDigits[value >> 4], kDigits[value & 0xf]});
  }
  return hex;
}

// Runs a program with its arguments, no shell between, and returns what it
// wrote to standard output. A failing program fails the test.
std::string Run(const std::vector<std::string>& arguments) {
  int out[2];
  // The copy that dup2 makes does not carry the close-on-exec flag, so the child loses both pipe
  // ends but keeps its standard output.
  if (::pipe(out) != 0 || ::fcntl(out[0], F_SETFD, FD_CLOEXEC) != 0 ||
      ::fcntl(out[1], F_SETFD, FD_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output is the only one the child keeps; a server
  // that the child starts closes it, so the read below sees its end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failure = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failure != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  std::string output;
  char buffer[4096];
  // Reads to the end before waiting for the child: one with more output than the pipe holds would
  // otherwise block in its write and never exit.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("tmux failed: " + arguments.back());
  }
  return output;
}

}  // namespace

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::string& command, const Options& options) : rows_(options.rows) {
  static int sessions = 0;
  socket_ = "kelda-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);
  char scratch[] = "/tmp/kelda-e2e-XXXXXX";
  if (!::mkdtemp(scratch)) throw std::runtime_error("mkdtemp failed");
  scratch_ = scratch;
  target_ = socket_ + ":0.0";
  const std::string status = PathOf("status");
  const std::string directory = options.directory.empty() ? scratch_ : options.directory;
  // Nothing between two semicolons is a syntax error in sh, so an empty option becomes the no-op.
  const std::string afterwards = options.afterwards.empty() ? ":" : options.afterwards;
  // The status goes in under its final name only once complete.
  const std::string script = "cd " + ShellQuoted(directory) + " && { " + command +
                             "; }; echo $? > " + status + ".part && mv " + status + ".part " +
                             status + "; " + afterwards + "; exec sleep 100000";
  // The empty configuration keeps a user's own settings, such as base-index, from shifting the
  // window and pane numbers that target_ counts on.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-s", socket_, "-x",
        std::to_string(options.columns), "-y", std::to_string(options.rows), "-e", "LC_ALL=C.UTF-8",
        "-e", "TERM=tmux-256color", "-e", "LSAN_OPTIONS=detect_leaks=0", "sh", "-c", script});
  // The script ends in a sleep that only a signal ends: the pane's shell is
  // alive while its id is asked for.
  std::istringstream pane_pid(Tmux({"display-message", "-p", "-t", target_, "#{pane_pid}"}));
  pid_t pid = 0;
  // The closing exec keeps the shell's process id, so the handle still fits once the command has
  // ended. Without a readable id, the destructor goes straight to kill-server.
  if (pane_pid >> pid && pid > 0) pane_.emplace(pid);
}

TmuxSession::~TmuxSession() {
  constexpr auto kEndLimit = std::chrono::seconds(10);
  if (pane_) {
    pane_->SignalGroup(SIGKILL);
    pane_->WaitForEnd(kEndLimit);
  }
  // Run throws when the client fails, and an exception that left the destructor would terminate
  // the whole test program.
  try {
    Tmux({"kill-server"});
  } catch (const std::exception&) {
    // The server may have gone already; nothing is left to end.
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

std::string TmuxSession::Tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_});
  return Run(arguments);
}

void TmuxSession::Send(std::string_view bytes) {
  std::vector<std::string> arguments = {"send-keys", "-t", target_, "-H"};
  for (std::string& byte : HexBytes(bytes)) arguments.push_back(std::move(byte));
  Tmux(arguments);
}

void TmuxSession::CopyOutputTo(const std::string& path) {
  // A pane has one pipe at a time: a second call ends the copy to the earlier path.
  Tmux({"pipe-pane", "-t", target_, "cat >> " + ShellQuoted(path)});
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
  rows_ = rows;
}

std::vector<std::string> TmuxSession::Rows() {
  std::istringstream capture(Tmux({"capture-pane", "-p", "-t", target_}));
  std::vector<std::string> rows;
  for (std::string row; std::getline(capture, row);) {
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  rows.resize(static_cast<std::size_t>(rows_));
  return rows;
}

TerminalCursor TmuxSession::Cursor() {
  std::istringstream answer(
      Tmux({"display-message", "-p", "-t", target_, "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
  TerminalCursor cursor;
  int visible = 0;
  answer >> cursor.column >> cursor.row >> visible;
  cursor.visible = visible != 0;
  return cursor;
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    // Rows are searched one by one, so text that wraps onto the next row is not found. An empty
    // text matches at once.
    for (const std::string& row : Rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool TmuxSession::WaitForRow(int row, std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    // Row 18 is index 17; a row outside 1 to rows_ makes at() throw instead of waiting.
    if (Rows().at(static_cast<std::size_t>(row - 1)) == text) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    // Opened anew on each turn, since the file is missing until the command has ended; reading
    // then fails and the loop goes on.
    std::ifstream status(PathOf("status"));
    int code = 0;
    if (status >> code) return code;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::string TmuxSession::TerminalName() {
  std::string name = Tmux({"display-message", "-p", "-t", target_, "#{pane_tty}"});
  name.erase(name.find_last_not_of('\n') + 1);
  return name;
}

std::string TmuxSession::PathOf(std::string_view name) const {
  return scratch_ + "/" + std::string(name);
}

}  // namespace kelda::e2e
