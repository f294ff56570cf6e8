/*
 * Tests how a command line is sorted into three outcomes (the dialogue runs, a library command is
 * taken, or an answer is given) and how such an answer is written out. Argument lists go as plain
 * data to LibraryCommandOf and AnswerCommandLine, and the results are compared as whole
 * structures. The two functions must agree, since AnswerCommandLine gives none for whatever
 * LibraryCommandOf takes, so one table runs through both. The usage text is checked by itself, and
 * DeliverAnswer runs over outputs in memory that can be made to fail. The tests share no state.
 */
#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/memory_streams.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

// The version is a fixed made-up one, so the expected "kelda 9.8.7" shows that the caller's string
// is passed through. The vector turns into the span that AnswerCommandLine takes and outlives the
// call; the answer owns its texts.
std::optional<CommandLineAnswer> Answer(const std::vector<std::string_view>& arguments) {
  return AnswerCommandLine(arguments, "9.8.7");
}

// Comparing with a whole answer also proves that nothing goes to standard output and that the exit
// code is 2, not just that the line is right.
CommandLineAnswer Refused(std::string line) {
  return {.output = "", .error = std::move(line), .exit_code = kUsageExitCode};
}

TEST(CommandLineTest, WithoutArgumentsTheDialogueRuns) {
  EXPECT_EQ(Answer({}), std::nullopt);
}

TEST(CommandLineTest, EndOfOptionsAloneRunsTheDialogueAsNoArgumentDoes) {
  EXPECT_EQ(Answer({"--"}), std::nullopt);
  // The temporary vector lives until the end of this expression, long enough for the span made
  // from it. "--" is not a library command, so AnswerCommandLine has to recognise it by itself, by
  // its being the sole argument.
  EXPECT_EQ(LibraryCommandOf(std::vector<std::string_view>{"--"}), std::nullopt);
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputWithExitCodeZero) {
  // The expected usage is built as the code builds it, so this shows which text is chosen, not
  // what it says; the two usage tests further down look at the content.
  const CommandLineAnswer usage{.output = texts::WithLongestLine(texts::kUsage), .error = "", .exit_code = 0};
  const CommandLineAnswer version{.output = "kelda 9.8.7\n", .error = "", .exit_code = 0};
  EXPECT_EQ(Answer({"--help"}), usage);
  EXPECT_EQ(Answer({"-h"}), usage);
  EXPECT_EQ(Answer({"--version"}), version);
  // "--" after them ends the options, and none follow.
  EXPECT_EQ(Answer({"--help", "--"}), usage);
  // OperandsAfter drops the "--" and leaves no names, so the check for surplus operands passes and
  // the option is answered as if alone.
  EXPECT_EQ(Answer({"-h", "--"}), usage);
  EXPECT_EQ(Answer({"--version", "--"}), version);
}

// One command line and the complete line expected on standard error, with its line end. Two tables
// use it.
struct RefusalCase {
  std::vector<std::string_view> arguments;
  std::string line;
};

TEST(CommandLineTest, AnythingElseIsRefusedInOneLineThatNamesIt) {
  // In the arguments an escape such as \x1b is the raw byte; in the expected lines a doubled
  // backslash stands for the four visible characters, as in \x1B. Some literals are split in two
  // because a hex escape takes in as many hex digits as follow: "\x9b" directly followed by "31m"
  // would be read as one escape, \x9b31.
  const std::vector<RefusalCase> cases{
      {{"-x"}, "kelda: unknown argument '-x' (see kelda --help)\n"},
      {{"SCENERY.NEW"}, "kelda: unknown argument 'SCENERY.NEW' (see kelda --help)\n"},
      {{""}, "kelda: unknown argument '' (see kelda --help)\n"},
      {{"-"}, "kelda: unknown argument '-' (see kelda --help)\n"},
      // Neither abbreviations, nor other spellings, nor bundled letters.
      {{"--hel"}, "kelda: unknown argument '--hel' (see kelda --help)\n"},
      {{"--HELP"}, "kelda: unknown argument '--HELP' (see kelda --help)\n"},
      {{"--help=all"}, "kelda: unknown argument '--help=all' (see kelda --help)\n"},
      {{"-hh"}, "kelda: unknown argument '-hh' (see kelda --help)\n"},
      {{"-V"}, "kelda: unknown argument '-V' (see kelda --help)\n"},
      // The first argument is named, whatever follows.
      {{"-x", "--help"}, "kelda: unknown argument '-x' (see kelda --help)\n"},
      {{"--help", "-x"}, "kelda: unexpected argument '-x' after '--help' (see kelda --help)\n"},
      {{"--version", "--help"},
       "kelda: unexpected argument '--help' after '--version' (see kelda --help)\n"},
      {{"-h", "-h"}, "kelda: unexpected argument '-h' after '-h' (see kelda --help)\n"},
      // "--" ends the options; the dialogue, --help and --version take no
      // operand after it.
      {{"--", "x"}, "kelda: unexpected argument 'x' after '--' (see kelda --help)\n"},
      {{"--", "--"}, "kelda: unexpected argument '--' after '--' (see kelda --help)\n"},
      {{"--", "--help"}, "kelda: unexpected argument '--help' after '--' (see kelda --help)\n"},
      {{"--help", "--", "x"}, "kelda: unexpected argument 'x' after '--' (see kelda --help)\n"},
      {{"--version", "--", "--"},
       "kelda: unexpected argument '--' after '--' (see kelda --help)\n"},
      // Controls are written out, so the message stays one line and sends
      // nothing to the terminal; UTF-8 characters stay as typed.
      {{"a\nb\x1b[2J\x7f"}, "kelda: unknown argument 'a\\x0Ab\\x1B[2J\\x7F' (see kelda --help)\n"},
      {{"gr\xc3\xbc\xc3\x9f"}, "kelda: unknown argument 'gr\xc3\xbc\xc3\x9f' (see kelda --help)\n"},
      // C1 controls: U+0080 to U+009F in UTF-8 (here the control sequence
      // introducer, U+009B), and the bytes 0x80 to 0x9F that stand alone.
      {{"\xc2\x9b" "31m"}, "kelda: unknown argument '\\xC2\\x9B31m' (see kelda --help)\n"},
      {{"\xc2\x80\xc2\x9f\xc2\xa0"},
       "kelda: unknown argument '\\xC2\\x80\\xC2\\x9F\xc2\xa0' (see kelda --help)\n"},
      {{"\x9b" "31m\x80\x9f\xa0\xe4"},
       "kelda: unknown argument '\\x9B31m\\x80\\x9F\\xA0\\xE4' (see kelda --help)\n"},
      // No UTF-8, each byte written out: a lead byte without its
      // continuation, an overlong form of U+009B, a surrogate.
      {{"\xc2" "a\xc1\x9b\xed\xa0\x80"},
       "kelda: unknown argument '\\xC2a\\xC1\\x9B\\xED\\xA0\\x80' (see kelda --help)\n"},
      // Characters of three and four bytes, some with continuation bytes
      // from 0x80 to 0x9F, stay whole.
      {{"\xe2\x82\xac\xe2\x80\x9b\xf0\x9f\x98\x80"},
       "kelda: unknown argument '\xe2\x82\xac\xe2\x80\x9b\xf0\x9f\x98\x80' (see kelda --help)\n"},
      {{"--help", "\x1b\xc2\x9d"},
       "kelda: unexpected argument '\\x1B\\xC2\\x9D' after '--help' (see kelda --help)\n"},
  };
  for (const RefusalCase& refusal : cases) {
    std::string shown;
    // Brackets keep the argument borders visible in a failure: {"--help", "-x"} shows as
    // [--help][-x], and an empty argument as [].
    for (std::string_view argument : refusal.arguments) shown += "[" + std::string(argument) + "]";
    EXPECT_EQ(Answer(refusal.arguments), Refused(refusal.line)) << shown;
  }
}

// No command means that LibraryCommandOf does not take the arguments. That differs from a command
// whose file is none, which is what --check without a name gives.
struct LibraryCommandCase {
  std::vector<std::string_view> arguments;
  std::optional<LibraryCommand> command;
};

TEST(CommandLineTest, CheckAndPrintTakeAtMostOneFileNameAsGiven) {
  using Kind = LibraryCommand::Kind;
  // "--" ends the options only directly after --check or --print. In {"--check", "--", "--"} the
  // first is dropped and the second is the file name; in {"--check", "a", "--"} it counts as a
  // second name, and two names are too many.
  const std::vector<LibraryCommandCase> cases{
      {{"--check"}, LibraryCommand{Kind::kCheck, std::nullopt}},
      {{"--print"}, LibraryCommand{Kind::kPrint, std::nullopt}},
      {{"--check", "lib/scenery.new"}, LibraryCommand{Kind::kCheck, "lib/scenery.new"}},
      {{"--print", "My Library [old].txt"}, LibraryCommand{Kind::kPrint, "My Library [old].txt"}},
      {{"--check", "-"}, LibraryCommand{Kind::kCheck, "-"}},
      {{"--print", "-"}, LibraryCommand{Kind::kPrint, "-"}},
      // After "--" a name may start with "-"; "-" stays standard input.
      {{"--check", "--", "-name.new"}, LibraryCommand{Kind::kCheck, "-name.new"}},
      {{"--print", "--", "-name.new"}, LibraryCommand{Kind::kPrint, "-name.new"}},
      {{"--print", "--", "--check"}, LibraryCommand{Kind::kPrint, "--check"}},
      {{"--check", "--", "--"}, LibraryCommand{Kind::kCheck, "--"}},
      {{"--check", "--", "-"}, LibraryCommand{Kind::kCheck, "-"}},
      {{"--print", "--", "-"}, LibraryCommand{Kind::kPrint, "-"}},
      {{"--check", "--", "plain.new"}, LibraryCommand{Kind::kCheck, "plain.new"}},
      {{"--check", "--"}, LibraryCommand{Kind::kCheck, std::nullopt}},
      {{"--print", "--"}, LibraryCommand{Kind::kPrint, std::nullopt}},
      {{"--check", "--", ""}, std::nullopt},
      {{"--check", "--", "a", "b"}, std::nullopt},
      {{"--check", "a", "--"}, std::nullopt},
      {{"--check", "-name.new"}, std::nullopt},
      {{"--check", "a", "b"}, std::nullopt},
      {{"--check", "-x"}, std::nullopt},
      {{"--print", ""}, std::nullopt},
      {{"--print", "--check"}, std::nullopt},
      {{"--CHECK"}, std::nullopt},
      {{"SCENERY.NEW", "--check"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const LibraryCommandCase& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "]";
    EXPECT_EQ(LibraryCommandOf(c.arguments), c.command) << shown;
    // What the command takes is not answered, and what it does not take is refused.
    const std::optional<CommandLineAnswer> answer = Answer(c.arguments);
    // The empty list is no command, yet it has no answer either, because the dialogue runs. "--"
    // alone is the same kind of exception and would fail in the branch below if it were added to
    // the table.
    if (c.command || c.arguments.empty()) {
      EXPECT_EQ(answer, std::nullopt) << shown;
    } else {
      // Has to be an ASSERT: it leaves the test before the next line reads through an empty
      // optional.
      ASSERT_TRUE(answer.has_value()) << shown;
      EXPECT_EQ(answer->exit_code, kUsageExitCode) << shown;
    }
  }
}

TEST(CommandLineTest, CheckAndPrintWithWrongArgumentsAreRefusedInOneLineThatNamesThem) {
  // The cases follow the order of the checks: an empty first name, then one that looks like an
  // option, then a surplus second name. So {"--check", "-a", "--"} complains of '-a' and never
  // gets to the "--". AnswerCommandLine reads the first and second names without checking their
  // count; it may, because LibraryCommandOf has already taken the lists with no name or with one
  // good name.
  const std::vector<RefusalCase> cases{
      {{"--check", "a", "b"}, "kelda: unexpected argument 'b' after 'a' (see kelda --help)\n"},
      {{"--print", "-x"}, "kelda: unknown argument '-x' after '--print' (see kelda --help)\n"},
      {{"--check", "--print"},
       "kelda: unknown argument '--print' after '--check' (see kelda --help)\n"},
      {{"--check", ""}, "kelda: empty file name '' after '--check' (see kelda --help)\n"},
      {{"--print", "--", ""}, "kelda: empty file name '' after '--' (see kelda --help)\n"},
      {{"--print", "--", "-a", "-b"},
       "kelda: unexpected argument '-b' after '-a' (see kelda --help)\n"},
      {{"--check", "a", "--"}, "kelda: unexpected argument '--' after 'a' (see kelda --help)\n"},
      {{"--check", "-a", "--"}, "kelda: unknown argument '-a' after '--check' (see kelda --help)\n"},
  };
  for (const RefusalCase& refusal : cases) {
    EXPECT_EQ(Answer(refusal.arguments), Refused(refusal.line)) << refusal.line;
  }
}

TEST(CommandLineTest, UsageIsPlainAsciiLinesThatFitEightyColumns) {
  const std::string usage = texts::WithLongestLine(texts::kUsage);
  ASSERT_TRUE(usage.ends_with(".\n"));
  int line_number = 1;
  std::size_t column = 0;
  for (const char c : usage) {
    // As unsigned char, a byte from 0x80 up is reported as its value from 128 to 255, also where
    // char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      ++line_number;
      column = 0;
      continue;
    }
    // The line end is handled above, so tabs and carriage returns fail here too. With plain ASCII
    // left, one byte is one column, which is what makes the count below valid.
    ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << "line " << line_number << ": byte " << int{byte};
    ++column;
    // The column is counted up first, so a line of 79 characters passes and the 80th fails, which
    // leaves the last of eighty columns free.
    ASSERT_LE(column, 79u) << "line " << line_number;
  }
}

TEST(CommandLineTest, UsageTellsTheFilesTheKeysTheExitCodesTheScreenAndHowToScriptIt) {
  const std::string usage = texts::WithLongestLine(texts::kUsage);
  // The blanks around the exit codes matter: "  2 " is not found inside "  255 ". The last two
  // literals have no comma between them and form one part, whose line end also fixes where the
  // usage breaks that sentence.
  for (const std::string_view part : {"Usage: kelda\n",
                                      "kelda --check [FILE]",
                                      "kelda --print [FILE]",
                                      "FILE:LINE: message",
                                      "over 32,766 bytes",
                                      "kelda --print | diff --strip-trailing-cr SCENERY.OLD -",
                                      "kelda --help | -h",
                                      "kelda --version",
                                      "SCENERY.NEW",
                                      "SCENERY.CFG",
                                      "Is everything OK?",
                                      "Enter",
                                      "Backspace",
                                      "Del",
                                      "Esc",
                                      "Home, End",
                                      "Ctrl+Left/Right",
                                      "Ctrl+End",
                                      "Ins, Ctrl+R",
                                      "Tab",
                                      "Ctrl+T",
                                      "Ctrl+C",
                                      "  0 ",
                                      "  1 ",
                                      "  2 ",
                                      "  255 ",
                                      "CR, LF or CR LF",
                                      "printf 'j\\n' | kelda > dialogue.txt",
                                      "TERM=dumb",
                                      "LC_ALL, LC_CTYPE, LANG",
                                      "kelda(1)",
                                      "A FILE of - is standard input",
                                      "kelda --check -- -old.new",
                                      "kelda -- alone runs the dialogue",
                                      "\"FERTIG!\" (\"Finished!\") at the end of every run, "
                                      "also of one that wrote\nnothing"}) {
    // EXPECT lets the loop go on, so one run names all the missing parts.
    EXPECT_NE(usage.find(part), std::string_view::npos) << part;
  }
}

TEST(CommandLineTest, DeliveryWritesBothTextsAndGivesTheExitCode) {
  testing::MemoryOutput out;
  testing::MemoryOutput err;
  // Made by hand, since AnswerCommandLine fills one text or the other, not both. The exit code 2
  // shows that the answer's own code is returned.
  const CommandLineAnswer answer{.output = "text\n", .error = "line\n", .exit_code = 2};
  EXPECT_EQ(DeliverAnswer(answer, out, err), 2);
  EXPECT_EQ(out.bytes(), "text\n");
  EXPECT_EQ(err.bytes(), "line\n");
}

// A refused write and a write that takes nothing (an I/O error, as for every
// writer) are told with the system's reason; the answer's own line is not.
TEST(CommandLineTest, StandardOutputThatFailsIsToldOnStandardErrorWithExitCodeOne) {
  for (const bool takes_nothing : {false, true}) {
    testing::MemoryOutput out;
    testing::MemoryOutput err;
    // Both ways of failing must end in the same branch of DeliverAnswer: the first gives no error
    // number of its own and is expected as EIO, the second brings ENOSPC.
    if (takes_nothing) {
      out.TakeAtMost(0);
    } else {
      out.FailWith(ENOSPC);
    }
    // The exit code is 0 here so that the expected 1 can come only from the failed write.
    const CommandLineAnswer answer{.output = "kelda 9.8.7\n", .error = "x\n", .exit_code = 0};
    EXPECT_EQ(DeliverAnswer(answer, out, err), kWriteFailureExitCode);
    // The reason is taken from strerror instead of being spelled out, as its wording differs
    // between systems.
    EXPECT_EQ(err.bytes(), "kelda: cannot write to standard output: " +
                               std::string(std::strerror(takes_nothing ? EIO : ENOSPC)) + "\n");
  }
}

}  // namespace
}  // namespace kelda::tool
