// The real program in a real terminal under locales whose character set is
// not UTF-8: the bytes that reach the terminal (as the program writes them,
// before the terminal emulator reads them), what a person reads, and what a
// typed byte becomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/dialogue_texts.h"
#include "tests/e2e/kelda_pane.h"
#include "tests/e2e/kelda_process.h"
#include "tests/e2e/tmux_session.h"

namespace kelda::e2e {
namespace {

bool ShellSucceeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command writes to standard output.
std::string ShellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  ::pclose(pipe);
  return output;
}

// The first byte of `bytes` from `low` to `high`, if there is one.
std::optional<unsigned> FirstByteIn(std::string_view bytes, unsigned low, unsigned high) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= low && value <= high) return value;
  }
  return std::nullopt;
}

// Code page 850 text as an ASCII terminal shows it: its umlauts as plain
// letters, trailing blanks cut.
std::string Plain(std::string_view cp850) {
  std::string row(cp850);
  for (char& c : row) {
    if (c == '\x84') c = 'a';
    if (c == '\x81') c = 'u';
    if (c == '\x94') c = 'o';
  }
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The start screen as an ASCII terminal shows it, the question last.
std::vector<std::string> PlainStartScreenRows() {
  std::vector<std::string> rows;
  for (const tool::texts::Row& row : tool::texts::kStartScreen) {
    rows.push_back(Plain(testing::Shown(row)));
  }
  rows.emplace_back(kQuestionRow);
  return rows;
}

// A German locale in ISO-8859-1, made once with localedef into a directory
// of its own; the variables that select it, or why there is none.
struct Latin1Locale {
  std::string environment;  // "LOCPATH=... LC_ALL=..." for env(1)
  std::string unavailable;
};

bool NamesLatin1(const std::string& locale_environment) {
  const std::string charmap = ShellOutput("env " + locale_environment + " locale charmap");
  return charmap.find("8859-1\n") != std::string::npos;
}

const Latin1Locale& GermanLatin1Locale() {
  static const TempDirectory directory;
  static const Latin1Locale locale = [] {
    if (!ShellSucceeds("command -v locale")) return Latin1Locale{"", "the system has no locale(1)"};
    // A system that has one already.
    for (const char* name : {"de_DE.ISO8859-1", "de_DE.ISO-8859-1", "de_DE.iso88591"}) {
      const std::string environment = std::string("LC_ALL=") + name;
      if (NamesLatin1(environment)) return Latin1Locale{environment, ""};
    }
    if (!ShellSucceeds("command -v localedef")) {
      return Latin1Locale{"", "the system has no ISO-8859-1 locale and no localedef to make one"};
    }
    const std::string path = directory.path().string();
    // localedef fails on warnings too; whether the locale works tells.
    ShellSucceeds("localedef -i de_DE -f ISO-8859-1 " + ShellQuoted(path + "/de_DE.ISO-8859-1"));
    const std::string environment = "LOCPATH=" + ShellQuoted(path) + " LC_ALL=de_DE.ISO-8859-1";
    if (!NamesLatin1(environment)) {
      return Latin1Locale{"",
                          "localedef could not make de_DE.ISO-8859-1 (no de_DE source or "
                          "ISO-8859-1 charmap?)"};
    }
    return Latin1Locale{environment, ""};
  }();
  return locale;
}

// kelda under `locale_environment` in a tmux pane, started only once every
// byte it writes to the pane is copied to a log.
class LocaleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ShellSucceeds("command -v tmux")) GTEST_SKIP() << "the system has no tmux";
  }

  // `redirection` is added to kelda's command line, e.g. "> answer.txt".
  void Start(const std::string& locale_environment, const std::string& redirection = "") {
    const std::string go = (directory_.path() / "go").string();
    const std::string command = "while [ ! -e " + ShellQuoted(go) +
                                " ]; do sleep 0.02; done; env " + locale_environment + " " +
                                ShellQuoted(KELDA_BINARY) + " " + redirection;
    TmuxSession::Options options;
    options.directory = directory_.path().string();
    session_.emplace(command, options);
    log_ = session_->PathOf("pane.log");
    session_->CopyOutputTo(log_);
    directory_.Write("go", "");
  }

  std::string Log() const { return ReadFileOrEmpty(log_); }
  // What kelda wrote to its redirected standard output.
  std::string Answer() const {
    return ReadFileOrEmpty((directory_.path() / "answer.txt").string());
  }
  // Waits until the log holds `bytes` at or after `from`.
  bool WaitForLog(std::string_view bytes, std::size_t from = 0) const {
    return WaitUntil([&] {
      const std::string log = Log();
      return log.size() > from && log.find(bytes, from) != std::string::npos;
    });
  }
  std::string Screen() {
    std::string screen;
    for (const std::string& row : session_->Rows()) screen += row + "|\n";
    return screen;
  }

  TempDirectory directory_;
  std::optional<TmuxSession> session_;
  std::string log_;
};

TEST_F(LocaleTerminalTest, CLocaleSendsOnlyAsciiAndTheStartScreenReadsInPlainLetters) {
  Start("LC_ALL=C");
  ASSERT_TRUE(session_->WaitForText(kQuestionRow)) << Screen();
  const std::vector<std::string> rows = session_->Rows();
  const std::vector<std::string> expected = PlainStartScreenRows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], row < expected.size() ? expected[row] : "") << "row " << row + 1;
  }

  // A UTF-8 ä, which the C locale does not know, is refused; n goes in.
  session_->Send("\xc3\xa4n");
  ASSERT_TRUE(session_->WaitForRow(18, std::string(kQuestionRow) + " n")) << Screen();
  session_->Send("\r");
  ASSERT_TRUE(session_->WaitForText(Plain(std::string(testing::kRefusalRow))))
      << Screen();
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0);
  ASSERT_TRUE(session_->WaitForText(EndRow())) << Screen();

  const std::string log = Log();
  EXPECT_NE(log.find("Eintragen"), std::string::npos);
  const std::optional<unsigned> upper = FirstByteIn(log, 0x80, 0xFF);
  EXPECT_FALSE(upper.has_value()) << "byte " << *upper << " reached the terminal";
}

TEST_F(LocaleTerminalTest, Latin1LocaleGetsItsOwnBytesAndATypedByteIsItsCharacter) {
  const Latin1Locale& locale = GermanLatin1Locale();
  if (locale.environment.empty()) GTEST_SKIP() << locale.unavailable;
  Start(locale.environment);
  ASSERT_TRUE(session_->WaitForText(kQuestionRow)) << Screen();
  ASSERT_TRUE(WaitForLog("Eintr\xe4gen")) << Log();
  EXPECT_TRUE(WaitForLog("gew\xfcnschten")) << Log();

  // ä typed in ISO-8859-1 is shown back as the same byte.
  const std::size_t before = Log().size();
  session_->Send("\xe4");
  EXPECT_TRUE(WaitForLog("\xe4", before)) << Log().substr(before);
  session_->Send("\r");
  EXPECT_TRUE(WaitForLog("r\xfchre ich hier")) << Log();
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0);

  const std::optional<unsigned> c1 = FirstByteIn(Log(), 0x80, 0x9F);
  EXPECT_FALSE(c1.has_value()) << "C1 code " << *c1 << " reached the terminal";
}

// With standard output redirected the typed line goes there too, as the
// program holds it: in code page 850.
TEST_F(LocaleTerminalTest, Latin1TypedByteReachesTheLineAsCodePage850) {
  const Latin1Locale& locale = GermanLatin1Locale();
  if (locale.environment.empty()) GTEST_SKIP() << locale.unavailable;
  Start(locale.environment, "> answer.txt");
  ASSERT_TRUE(WaitUntil([&] { return Answer().find(testing::Question()) != std::string::npos; }))
      << Answer();

  const std::size_t before = Log().size();
  session_->Send("\xe4\r");
  ASSERT_TRUE(WaitUntil([&] {
    return Answer().find(testing::Question() + "\x84\r\n") != std::string::npos;
  })) << Answer();
  EXPECT_TRUE(WaitForLog("\xe4", before)) << Log().substr(before);  // the echo on the screen
  session_->Send("\r");
  EXPECT_EQ(session_->WaitForExit(), 0);

  const std::optional<unsigned> c1 = FirstByteIn(Log(), 0x80, 0x9F);
  EXPECT_FALSE(c1.has_value()) << "C1 code " << *c1 << " reached the terminal";
}

}  // namespace
}  // namespace kelda::e2e
