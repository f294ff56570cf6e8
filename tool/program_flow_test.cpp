/*
 * Runs the whole dialogue against an in-memory file system and a scripted console, then compares
 * the recorded screen output character by character. Typed lines are queued before the run,
 * because the dialogue reads them as it goes and a reading that finds none left raises an error.
 * The file checks after a run show whether SCENERY.CFG was made, left alone or never opened. Paths
 * that end normally show the end screen in the transcript; paths left by an exception stop before
 * it.
 */
#include "tool/program_flow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/base/run_time_error.h"
#include "testing/dialogue_texts.h"
#include "testing/memory_console.h"
#include "testing/memory_file_system.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using runtime::RunTimeError;

// A cleared screen stands in the transcript as the row "<clear>", so a missing or additional clear
// breaks the comparison.
const std::string kStartScreen = "<clear>\n" + testing::StartScreenRows();
const std::string kQuestion = testing::Question();
const std::string kEnter = testing::EnterQuestion();
const std::string kEndScreen = "<clear>\n" + testing::EndScreenRows();

// A row of the dialogue and its line end.
std::string Line(const texts::Row& row) {
  // Adds the line end because the helper gives the row's text alone.
  return testing::Shown(row) + "\n";
}
// The leading line end is the empty line that the dialogue shows before the retry text.
const std::string kRetry = "\n" + std::string(texts::kRetry) + "\n";

// Header and layer carry 17, not 1, so both lines must change when the pass runs.
const std::string kExample = "[Area.017]\r\nTitle=Alpen\r\nLayer=17\r\n";

// Members are built in the order declared and destroyed in reverse, so the file system must stay
// above the channel table that is constructed from it.
class ProgramFlowTest : public ::testing::Test {
 protected:
  void Run() { ProgramFlow(channels, console); }

  testing::MemoryFileSystem files;
  runtime::ChannelTable channels{files};
  testing::MemoryConsole console;
};

class ConfirmationTest : public ProgramFlowTest,
                         public ::testing::WithParamInterface<std::string> {};

// The first clear and the empty row after it come from the dialogue before the pass starts; the
// pass adds no output, so the end screen follows directly.
TEST_P(ConfirmationTest, AnswersThatGoOnRunThePass) {
  files.AddFile("SCENERY.NEW", kExample);
  console.Type(GetParam());
  Run();
  EXPECT_EQ(console.transcript(),
            kStartScreen + kQuestion + GetParam() + "\n<clear>\n\n" + kEndScreen);
  EXPECT_EQ(files.Content("SCENERY.CFG"), "[Area.001]\r\nTitle=Alpen\r\nLayer=1\r\n");
  // Covers the output test's channel as well as the two channels of the pass.
  EXPECT_EQ(files.open_handles(), 0);
}

// The answer is unquoted, freed of leading blanks, upper-cased and cut to one character: "jxyz"
// gives J. The byte 0x98 is accepted too, because its upper case counts as Y.
INSTANTIATE_TEST_SUITE_P(FirstUpperCasedCharacterIsJOrY, ConfirmationTest,
                         ::testing::Values("j", "J", "ja", "Ja", "y", "yes", "jxyz", " j", "\"j\"",
                                           "\"ja, bitte\"", "\x98", "Y   "));

class RefusalTest : public ProgramFlowTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RefusalTest, OtherAnswersRefuseAndTouchNoFile) {
  files.AddFile("SCENERY.NEW", kExample);
  console.Type(GetParam());
  // Answers the wait for Enter that follows the refusal.
  console.Type("");
  Run();
  EXPECT_EQ(console.transcript(),
            kStartScreen + kQuestion + GetParam() + "\n\n" + Line(texts::kRefusal) + "\n" +
                kEnter + "\n" + kEndScreen);
  EXPECT_FALSE(files.Exists("SCENERY.CFG"));
  // Counting open calls proves more than a missing SCENERY.CFG: the refusal comes before either
  // file test.
  EXPECT_EQ(files.calls(testing::MemoryFileSystem::Call::kOpen), 0);
}

INSTANTIATE_TEST_SUITE_P(AnythingButJOrY, RefusalTest,
                         ::testing::Values("n", "nein", "x", "", "   ", "\"\"", "\xA4"));

// An unquoted comma and text after a closing quote give no value, so ReadValue shows the retry
// text and prompts again without leaving its loop.
TEST_F(ProgramFlowTest, RejectedAnswerIsAskedForAgain) {
  files.AddFile("SCENERY.NEW", kExample);
  console.Type("ja,bitte");
  console.Type("\"ja\" x");
  console.Type("ja");
  Run();
  EXPECT_EQ(console.transcript(), kStartScreen + kQuestion + "ja,bitte\n" + kRetry + kQuestion +
                                      "\"ja\" x\n" + kRetry + kQuestion + "ja\n<clear>\n\n" +
                                      kEndScreen);
  EXPECT_TRUE(files.Exists("SCENERY.CFG"));
}

TEST_F(ProgramFlowTest, ExistingOutputFileIsLeftAlone) {
  files.AddFile("SCENERY.NEW", kExample);
  // The name in lower case must still be found by the test for SCENERY.CFG.
  files.AddFile("scenery.cfg", "old configuration\r\n");
  console.Type("j");
  console.Type("");
  Run();
  EXPECT_EQ(console.transcript(), kStartScreen + kQuestion + "j\n<clear>\n\n" +
                                      Line(texts::kOutputExists) + "\n" +
                                      Line(texts::kOutputExistsAdvice) + "\n" + kEnter + "\n" +
                                      kEndScreen);
  EXPECT_EQ(files.Content("scenery.cfg"), "old configuration\r\n");
  // The output test leaves its channel open on success, so the dialogue has to close it before the
  // notice.
  EXPECT_EQ(files.open_handles(), 0);
}

// This notice comes without a clear before it, so the typed answer stays visible above it.
TEST_F(ProgramFlowTest, MissingInputFileIsReportedBelowTheAnswer) {
  console.Type("j");
  console.Type("");
  Run();
  EXPECT_EQ(console.transcript(), kStartScreen + kQuestion + "j\n\n" +
                                      Line(texts::kInputMissing) + "\n" + kEnter + "\n" +
                                      kEndScreen);
  EXPECT_FALSE(files.Exists("SCENERY.CFG"));
}

// Opening the directory raises an error that the output test turns into "absent". The input test
// then succeeds, and the error that reaches the caller comes from creating the file in the pass.
TEST_F(ProgramFlowTest, UnreadableOutputNameCountsAsAbsentAndThePassRefusesIt) {
  files.AddFile("SCENERY.NEW", kExample);
  files.AddDirectory("SCENERY.CFG");
  console.Type("j");
  try {
    Run();
    FAIL() << "the pass must refuse a directory named SCENERY.CFG";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), runtime::error::kPathFileAccessError);
  }
  // The exception passes through the dialogue, so no end screen follows.
  EXPECT_EQ(console.transcript(), kStartScreen + kQuestion + "j\n<clear>\n\n");
}

// Whatever keeps SCENERY.CFG from opening answers the output test "absent":
// the run goes on to the pass, which then refuses to make the file anew.
TEST(ProgramFlowOutputTest, AnyFailureToOpenTheOutputFileCountsAsAbsent) {
  for (const int error : {EACCES, EIO, EMFILE, ENOENT}) {
    testing::MemoryFileSystem files;
    runtime::ChannelTable channels{files};
    testing::MemoryConsole console;
    files.AddFile("SCENERY.NEW", kExample);
    files.AddFile("SCENERY.CFG", "old configuration\r\n");
    // The first open is the one of the output test; the later opens work normally, so the refusal
    // comes from the existing file and not from the injected error.
    files.FailCall(testing::MemoryFileSystem::Call::kOpen, 1, error);
    console.Type("j");
    console.Type("");
    EXPECT_THROW(ProgramFlow(channels, console), RunTimeError) << error;
    EXPECT_EQ(console.transcript(), kStartScreen + kQuestion + "j\n<clear>\n\n") << error;
    EXPECT_EQ(files.Content("SCENERY.CFG"), "old configuration\r\n") << error;
  }
}

TEST_F(ProgramFlowTest, InterruptAtTheQuestionTouchesNoFile) {
  files.AddFile("SCENERY.NEW", kExample);
  console.TypeInterrupt("ja");
  EXPECT_THROW(Run(), runtime::BreakRequest);
  EXPECT_EQ(files.calls(testing::MemoryFileSystem::Call::kOpen), 0);
}

// With no input file the dialogue gives its notice and waits for Enter, but the single typed line
// is already used up.
TEST_F(ProgramFlowTest, EndOfRedirectedInputAtTheWaitForEnterIsAnError) {
  console.Type("J");
  try {
    Run();
    FAIL() << "the wait for Enter must raise 62";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), runtime::error::kInputPastEnd);
  }
  EXPECT_FALSE(files.Exists("SCENERY.CFG"));
}

// The place in the report tells which typed-line reading failed.
TEST(ProgramFlowPlaces, EachReadingOfATypedLineHasItsOwnPlace) {
  // Gives the place carried by the run's error, or an empty value if the run raises none.
  const auto place_of_failure = [](auto&& script) {
    testing::MemoryFileSystem files;
    runtime::ChannelTable channels{files};
    testing::MemoryConsole console;
    script(files, console);
    try {
      ProgramFlow(channels, console);
    } catch (const RunTimeError& failure) {
      return failure.place();
    }
    return std::optional<runtime::Place>();
  };
  // Without typed lines the confirmation fails; with one, the confirmation succeeds and the wait
  // for Enter in the chosen branch fails.
  const auto at_question = place_of_failure([](auto&, auto&) {});
  const auto at_refusal = place_of_failure([](auto&, auto& console) { console.Type("n"); });
  const auto at_missing_input = place_of_failure([](auto&, auto& console) { console.Type("j"); });
  ASSERT_TRUE(at_question && at_refusal && at_missing_input);
  EXPECT_NE(*at_question, *at_refusal);
  EXPECT_NE(*at_refusal, *at_missing_input);
  // The same failure must report the same place again, otherwise the differences above would prove
  // nothing.
  EXPECT_EQ(at_question, place_of_failure([](auto&, auto&) {}));
}

}  // namespace
}  // namespace kelda::tool
