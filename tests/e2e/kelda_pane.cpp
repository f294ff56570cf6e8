/*
 * Runs kelda in a tmux pane and turns code page 850 texts into the rows such a pane shows, so that
 * tests can compare the two. KeldaPane has a shell write its process id to a file and then become
 * kelda, reads the id back by polling, and opens a process handle only once the question stands on
 * the screen. Typing and reading go through the tmux session, signals through the handle. A pane
 * whose start failed has no handle, and Signal and the destructor then send nothing.
 */
#include "tests/e2e/kelda_pane.h"

#include <fstream>
#include <iterator>
#include <thread>

#include "runtime/base/utf8.h"
#include "runtime/console/cp850.h"
#include "testing/dialogue_texts.h"

namespace kelda::e2e {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Longer than the pause before the key wait, in which keys are discarded.
constexpr auto kPastKeyWaitPause = std::chrono::milliseconds(700);

std::string Script(const std::string& pid_file, const KeldaPane::Options& options) {
  std::string script = options.before.empty() ? "" : options.before + "; ";
  return script + KeldaCommandLine(pid_file);
}

TmuxSession::Options SessionOptions(const TempDirectory& directory,
                                    const KeldaPane::Options& options) {
  TmuxSession::Options session;
  session.columns = options.columns;
  session.rows = options.rows;
  session.directory = directory.path().string();
  session.afterwards = options.afterwards;
  return session;
}

}  // namespace

std::string Utf8(std::string_view cp850) {
  std::string out;
  for (char byte : cp850) {
    // Where char is signed, 0x81 would be -127 and pass for ASCII in the comparison below.
    const auto value = static_cast<std::uint8_t>(byte);
    if (value < 0x80) {
      out += byte;
    } else {
      runtime::utf8::Append(runtime::Cp850Glyph(value), out);
    }
  }
  return out;
}

const std::vector<std::string>& StartScreenRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> shown;
    const std::string rows_shown = testing::StartScreenRows();
    std::string_view text = rows_shown;
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      shown.push_back(PaneText(text.substr(0, end)));
      text.remove_prefix(end + 1);
    }
    shown.emplace_back(kQuestionRow);
    return shown;
  }();
  return rows;
}

const std::string& KeyWaitRow() {
  // The literal is split because \x81 would otherwise take the c of "cken" as another hex digit.
  static const std::string row = Utf8("Beliebige Taste zum Fortfahren dr\x81" "cken");
  return row;
}

std::string PaneText(std::string_view cp850) {
  std::string shown = Utf8(cp850);
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

const std::string& EndRow() {
  static const std::string row = PaneText(testing::kEndScreenRow);
  return row;
}

const std::string& RefusalRow() {
  static const std::string row = PaneText(testing::kRefusalRow);
  return row;
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The condition is tested before the deadline is, so it gets one try even with a limit of zero.
// steady_clock keeps the limit right when the system time is set.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    if (condition()) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Two levels of quoting: the inner one protects each path within the script, the outer one hands
// the whole script to sh -c as one word. If the id cannot be written, && keeps kelda from
// starting.
std::string KeldaCommandLine(const std::string& pid_file) {
  return "sh -c " + ShellQuoted("echo $$ > " + ShellQuoted(pid_file) + " && exec " +
                                ShellQuoted(KELDA_BINARY));
}

std::optional<pid_t> WaitForPid(const std::string& pid_file) {
  pid_t pid = 0;
  // The file is opened anew on each poll; while it is missing or still empty no number can be read
  // and the wait goes on.
  const bool written = WaitUntil([&] {
    std::ifstream file(pid_file);
    return static_cast<bool>(file >> pid);
  });
  if (!written) return std::nullopt;
  return pid;
}

// PathOf reads scratch_, so scratch_ must stay declared before session_ in the class: members are
// constructed in that order, whatever the initialiser list says.
KeldaPane::KeldaPane(const TempDirectory& directory, const Options& options)
    : session_(Script(PathOf("kelda.pid"), options), SessionOptions(directory, options)) {
  const std::optional<pid_t> pid = WaitForPid(PathOf("kelda.pid"));
  // Keys typed before the program has the terminal would meet the
  // terminal's own line editing; the question tells that it has it. While
  // it waits there, its id is its own.
  if (pid && session_.WaitForText(kQuestionRow)) process_.emplace(*pid);
  // Its status is written once it has ended and was reaped: the id may have
  // gone to another process then.
  if (process_ && session_.WaitForExit(std::chrono::milliseconds(0))) process_.reset();
}

KeldaPane::~KeldaPane() {
  if (process_) process_->KillUnlessEnded();
}

void KeldaPane::Signal(int signal_number) {
  if (process_) process_->Signal(signal_number);
}

bool KeldaPane::TypeAndWait(std::string_view bytes, std::string_view shown) {
  session_.Send(bytes);
  return session_.WaitForText(shown);
}

std::string KeldaPane::Row(int row) {
  // Row 1 is index 0; row 0 turns into a huge index, and at() throws.
  return session_.Rows().at(static_cast<std::size_t>(row - 1));
}

std::string KeldaPane::Screen() {
  std::string screen;
  for (const std::string& row : session_.Rows()) screen += row + "|\n";
  return screen;
}

bool KeldaPane::PressKeyAtKeyWait() {
  if (!session_.WaitForText(KeyWaitRow())) return false;
  std::this_thread::sleep_for(kPastKeyWaitPause);
  if (session_.WaitForExit(std::chrono::milliseconds(0))) return false;  // it did not wait
  session_.Send(" ");
  return true;
}

std::optional<int> KeldaPane::WaitForExit(std::chrono::milliseconds limit) {
  return session_.WaitForExit(limit);
}

std::string KeldaPane::PathOf(std::string_view name) const {
  return (scratch_.path() / name).string();
}

}  // namespace kelda::e2e
