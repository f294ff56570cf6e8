// The whole program with standard input and output redirected, as a script
// runs it: what it writes, what SCENERY.CFG holds and how it ends. With both
// redirected nothing is echoed: standard output gets the prompts and the line
// ends of the typed lines, not what was typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "testing/dialogue_texts.h"
#include "testing/report_place.h"
#include "tests/e2e/kelda_process.h"

namespace kelda::e2e {
namespace {

using namespace std::string_literals;

using testing::WithCrLf;

const std::string kStartRows = WithCrLf(testing::StartScreenRows());
const std::string kQuestion = testing::Question();
const std::string kEndRows = WithCrLf(testing::EndScreenRows());

// The message of `number`, as the report shows it.
std::string MessageOf(runtime::ErrorNumber number) {
  return std::string(runtime::ErrorMessage(number));
}
const std::string kPastEnd = MessageOf(runtime::error::kInputPastEnd);
const std::string kDiskFull = MessageOf(runtime::error::kDiskFull);
const std::string kAccessError = MessageOf(runtime::error::kPathFileAccessError);
const std::string kIllegalFunctionCall = MessageOf(runtime::error::kIllegalFunctionCall);

using testing::EndsWithReport;

TEST(Redirected, NormalRunWritesTheDialogueAndTheRenumberedFile) {
  TempDirectory dir;
  dir.Write("SCENERY.NEW",
            "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n[area.3]\r\nlayer=99\r\nActive=TRUE\r\n");
  const ProcessResult run = RunKelda(dir.path(), "j\r");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kStartRows + kQuestion + "\r\n" + "\r\n" + kEndRows);
  EXPECT_EQ(dir.Read("SCENERY.CFG"),
            "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n[Area.002]\r\nLayer=2\r\nActive=TRUE\r\n");
}

struct DialogueCase {
  const char* name;
  const char* input;
  bool with_new_file;
  bool with_cfg_file;
  int exit_code;
  const char* output_after_start;  // what follows the start rows; "" when checked by report
  const char* report;              // the message of the report that ends the output, or null
};

void PrintTo(const DialogueCase& c, std::ostream* out) {
  *out << c.name;
}

class RedirectedDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(RedirectedDialogue, WritesAndEndsAsExpected) {
  const DialogueCase& c = GetParam();
  TempDirectory dir;
  if (c.with_new_file) dir.Write("SCENERY.NEW", "[Area.1]\r\nLayer=1\r\n");
  if (c.with_cfg_file) dir.Write("SCENERY.CFG", "old\r\n");
  const ProcessResult run = RunKelda(dir.path(), c.input);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, c.exit_code);
  ASSERT_EQ(run.output.compare(0, kStartRows.size(), kStartRows), 0) << run.output;
  const std::string rest = run.output.substr(kStartRows.size());
  if (c.report) {
    EXPECT_TRUE(EndsWithReport(rest, c.report));
    EXPECT_EQ(rest.compare(0, std::string(c.output_after_start).size(), c.output_after_start), 0)
        << ::testing::PrintToString(rest);
  } else {
    EXPECT_EQ(rest, std::string(c.output_after_start)) << ::testing::PrintToString(rest);
  }
  if (c.with_cfg_file) {
    EXPECT_EQ(dir.Read("SCENERY.CFG"), "old\r\n");
  } else if (!c.with_new_file) {
    EXPECT_FALSE(dir.Exists("SCENERY.CFG"));
  }
}

// A notice after the answer as it reaches standard output: an empty line,
// its rows, an empty line, and the question of the wait for Enter.
std::string Notice(std::initializer_list<std::string_view> rows) {
  std::string shown = "\n";
  for (const std::string_view row : rows) shown += std::string(row) + "\n";
  return shown + "\n" + testing::EnterQuestion();
}

const std::string kRefusal =
    WithCrLf(kQuestion + "\n" + Notice({testing::kRefusalRow}) + "\n" + testing::EndScreenRows());
const std::string kExists =
    WithCrLf(kQuestion + "\n" +
             Notice({testing::kOutputExistsRow, "", testing::kOutputExistsAdviceRow}) + "\n" +
             testing::EndScreenRows());
const std::string kMissing =
    WithCrLf(kQuestion + "\n" + Notice({testing::kInputMissingRow}) + "\n" + testing::EndScreenRows());
const std::string kMissingThenEnd = WithCrLf(kQuestion + "\n" + Notice({testing::kInputMissingRow}));
const std::string kBreakAtTheQuestion = kQuestion + std::string(runtime::texts::kBreak);

// Every byte from 0x80 up as the answer: its first, 0x80, upper-cases to itself.
const std::string kHighBytesAnswer = [] {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes + "\r\r";
}();
const std::string kThousandBytes(1000, 'j');

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectedDialogue,
    ::testing::Values(
        DialogueCase{"Refusal", "n\r\r", true, false, 0, kRefusal.c_str(), nullptr},
        // A line feed ends a line too: the first line is an empty answer.
        DialogueCase{"LeadingLineFeedIsAnEmptyAnswer", "\nj\r\n", true, false, 0, kRefusal.c_str(),
                     nullptr},
        DialogueCase{"OutputExists", "j\r\r", true, true, 0, kExists.c_str(), nullptr},
        DialogueCase{"InputMissing", "j\r\r", false, false, 0, kMissing.c_str(), nullptr},
        DialogueCase{"EmptyInputAtTheQuestion", "", true, false, 255, kQuestion.c_str(),
                     kPastEnd.c_str()},
        DialogueCase{"InputWithoutLineEnd", "ja", true, false, 255, kQuestion.c_str(),
                     kPastEnd.c_str()},
        DialogueCase{"InputEndsAtTheWaitForEnter", "J\r", false, false, 255,
                     kMissingThenEnd.c_str(), kPastEnd.c_str()},
        DialogueCase{"BreakByteAtTheQuestion", "ja\x03", true, false, 0,
                     kBreakAtTheQuestion.c_str(), nullptr},
        DialogueCase{"HighBytesAnswerRefuses", kHighBytesAnswer.c_str(), true, false, 0,
                     kRefusal.c_str(), nullptr},
        DialogueCase{"ThousandBytesWithoutLineEnd", kThousandBytes.c_str(), true, false, 255,
                     kQuestion.c_str(),
                     kPastEnd.c_str()}),
    [](const auto& test) { return std::string(test.param.name); });

// Answers from a script written on a Unix system: every line end there is
// an LF; CR LF counts as one line end.
struct LineEndCase {
  const char* name;
  const char* input;
  bool goes_on;  // the pass runs; otherwise the answer refuses
};

void PrintTo(const LineEndCase& c, std::ostream* out) {
  *out << c.name;
}

class AnswerLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(AnswerLineEnds, EndTheAnswerAndTheWaitForEnter) {
  const LineEndCase& c = GetParam();
  TempDirectory dir;
  dir.Write("SCENERY.NEW", "[Area.5]\r\nLayer=5\r\n");
  const ProcessResult run = RunKelda(dir.path(), c.input);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << ::testing::PrintToString(run.output);
  if (c.goes_on) {
    EXPECT_EQ(run.output, kStartRows + kQuestion + "\r\n" + "\r\n" + kEndRows);
    EXPECT_EQ(dir.Read("SCENERY.CFG"), "[Area.001]\r\nLayer=1\r\n");
  } else {
    EXPECT_EQ(run.output, kStartRows + kRefusal);
    EXPECT_FALSE(dir.Exists("SCENERY.CFG"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerLineEnds,
    ::testing::Values(LineEndCase{"LineFeed", "J\n", true},
                      LineEndCase{"CarriageReturnLineFeed", "j\r\n", true},
                      LineEndCase{"RefusalAndEnterByLineFeeds", "n\n\n", false},
                      LineEndCase{"RefusalAndEnterByCarriageReturnLineFeeds", "n\r\n\r\n", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AnswerLineEnds, LineWithoutAnyEndStillRaises62) {
  TempDirectory dir;
  dir.Write("SCENERY.NEW", "[Area.5]\r\n");
  const ProcessResult run = RunKelda(dir.path(), "n\nja");
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_TRUE(EndsWithReport(run.output, kPastEnd));
}

// Standard output that takes nothing: the report goes to standard error, the
// exit code is 255 and no file is touched.
struct FailingOutputCase {
  const char* name;
  RunSettings settings;
  const char* message;
};

void PrintTo(const FailingOutputCase& c, std::ostream* out) {
  *out << c.name;
}

class FailingStandardOutput : public ::testing::TestWithParam<FailingOutputCase> {};

TEST_P(FailingStandardOutput, PutsTheReportOnStandardError) {
  const FailingOutputCase& c = GetParam();
  TempDirectory dir;
  dir.Write("SCENERY.NEW", "[Area.5]\r\n");
  const ProcessResult run = RunKelda(dir.path(), "j\r", c.settings);
  ASSERT_TRUE(run.unavailable.empty()) << run.unavailable;
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal_number, 0);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_TRUE(EndsWithReport(run.error_output, c.message));
  EXPECT_EQ(run.error_output.size(),
            testing::ReportBeforePlace(c.message).size() + testing::kPlaceSize + 2)
      << "one report and nothing else: " << ::testing::PrintToString(run.error_output);
  EXPECT_FALSE(dir.Exists("SCENERY.CFG"));
}

RunSettings OutputTo(const char* path) {
  RunSettings settings;
  settings.standard_output = path;
  return settings;
}

RunSettings BrokenOutput(RunSettings::BrokenOutput broken) {
  RunSettings settings;
  settings.broken_output = broken;
  return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Report, FailingStandardOutput,
    ::testing::Values(
        FailingOutputCase{"DevFull", OutputTo("/dev/full"), kDiskFull.c_str()},
        FailingOutputCase{"Closed", BrokenOutput(RunSettings::BrokenOutput::kClosed),
                          kAccessError.c_str()},
        FailingOutputCase{"ReaderGone", BrokenOutput(RunSettings::BrokenOutput::kReaderGone),
                          kAccessError.c_str()}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Redirected, ReportThatStandardOutputTakesLeavesStandardErrorEmpty) {
  TempDirectory dir;
  const ProcessResult run = RunKelda(dir.path(), "");
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.error_output, "");
}

// Hostile SCENERY.NEW files: each gives the output and the end that the line
// format and the pass say, and SCENERY.NEW is never changed. A run that
// fails leaves no SCENERY.CFG.
struct FileCase {
  const char* name;
  std::string input;
  std::string output;  // SCENERY.CFG after a run that ends with 0
  int exit_code;
  const char* report;  // the message that ends standard output, or null
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileInput : public ::testing::TestWithParam<FileCase> {};

TEST_P(HostileInput, GivesTheFileAndEndThatTheRulesSay) {
  const FileCase& c = GetParam();
  TempDirectory dir;
  dir.Write("SCENERY.NEW", c.input);
  const ProcessResult run = RunKelda(dir.path(), "j\r");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal_number, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  if (c.exit_code == 0) {
    EXPECT_EQ(dir.Read("SCENERY.CFG"), c.output);
  } else {
    EXPECT_FALSE(dir.Exists("SCENERY.CFG"));
  }
  EXPECT_EQ(dir.Read("SCENERY.NEW"), c.input);
  if (c.report) {
    EXPECT_TRUE(EndsWithReport(run.output, c.report));
  } else {
    EXPECT_TRUE(run.output.ends_with(kEndRows));
  }
}

std::string AllHighBytes() {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// `count` areas, each written by `format` with its number twice.
std::string Areas(int count, const char* format) {
  std::string text;
  char area[64];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(area, sizeof area, format, n, n);
    text += area;
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileInput,
    ::testing::Values(
        FileCase{"Empty", "", "", 255, kPastEnd.c_str()},
        FileCase{"OnlyCtrlZ", "\x1A\x1A[Area.1]\r\n", "", 255, kPastEnd.c_str()},
        FileCase{"OnlyNuls", std::string(100, '\0'), "\r\n", 0, nullptr},
        FileCase{"NulsVanish", "[Ar\0ea.7]\r\nLay\0er=7\r\n"s, "[Area.001]\r\nLayer=1\r\n", 0,
                 nullptr},
        FileCase{"LoneCarriageReturns", "a\rb\r\rc", "a\r\nb\r\n\r\nc\r\n", 0, nullptr},
        FileCase{"LineFeedsOnly", "[Area.1]\nLayer=4\n", "[Area.001]\r\nLayer=1\r\n", 0, nullptr},
        FileCase{"CtrlZEndsTheData",
                 "a\r\nb\x1A"
                 "c\r\n",
                 "a\r\nb\r\n", 0, nullptr},
        FileCase{"HighBytesPassThrough", AllHighBytes() + "\r\n", AllHighBytes() + "\r\n", 0,
                 nullptr},
        FileCase{"LongestLinePasses", std::string(32766, 'x'), std::string(32766, 'x') + "\r\n", 0,
                 nullptr},
        FileCase{"TooLongLine", "[Area.9]\r\n" + std::string(100000, 'x') + "\r\n", "", 255,
                 kIllegalFunctionCall.c_str()},
        FileCase{"MarkersInEveryLetterCase",
                 "layer=0\r\n[aReA.5] old\r\nlAyEr=3\r\n[AREA.x]\r\nx LAYER=\r\n",
                 "Layer=\r\n[Area.001]\r\nLayer=1\r\n[Area.002]\r\nLayer=2\r\n", 0, nullptr},
        FileCase{"TenThousandAreas", Areas(10000, "[area.%d]\r\nlayer=%d\r\n"),
                 Areas(10000, "[Area.%03d]\r\nLayer=%d\r\n"), 0, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelda::e2e
