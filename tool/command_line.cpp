#include "tool/command_line.h"

#include <cerrno>
#include <cstring>

namespace kelda::tool {
namespace {

constexpr std::string_view kUsage = R"usage(Usage: kelda
       kelda --check [FILE]
       kelda --print [FILE]
       kelda --help | -h
       kelda --version

kelda renumbers the area sections of a scenery library configuration file.
Collect the [Area.NNN] sections you want, in the order you want, in a file
SCENERY.NEW, move the old SCENERY.CFG out of the way (to SCENERY.OLD, say)
and run kelda without arguments in that directory. It shows its instructions
in German and asks "Ist alles soweit OK (n)?" ("Is everything OK? (no)"):
j or y and Enter go on; any other answer ends without touching a file.

It then writes a new SCENERY.CFG. A line that contains "[Area." in any letter
case, anywhere in the line, becomes [Area.001], [Area.002], ... in file order;
a line that contains "Layer=", in the same way, becomes Layer= and the number
of the area above it; every other line is copied as it is. So "  [area.17] x"
becomes "[Area.001]" and "LAYER=17" below it becomes "Layer=1". The screen
says "FERTIG!" ("Done!") at the end.

Files, in the current directory (the names match in any letter case):
  SCENERY.NEW   read; a line ends at CR, LF or CR LF
  SCENERY.CFG   created, with CR LF line ends; an existing one is never
                touched, and a run that fails leaves none behind

Before a run, without the dialogue, reading FILE (SCENERY.NEW in the current
directory, in any letter case, when none is given) by the rules of the run;
neither changes the terminal or makes, changes or removes a file:
  --check [FILE]  tells what the run would do to you, one finding a line as
                  FILE:LINE: message, then FILE: N areas, M layer lines,
                  K findings. It finds: a replaced line that loses other
                  text, an "[Area." after a comment sign ";", a layer line
                  before the first area, an area with no layer line or with
                  several, two areas with the same Local= folder, a line
                  over 32,766 bytes and an empty file (either stops the
                  run), NUL bytes (dropped) and a Ctrl-Z before the end (the
                  rest is ignored).
  --print [FILE]  writes to standard output exactly what the run would write
                  into SCENERY.CFG (CR LF line ends), so that
                    kelda --print | diff --strip-trailing-cr SCENERY.OLD -
                  shows what a run would change.

Keys while an answer is typed:
  Enter                accept the line, wherever the cursor stands
  Left, Right          one character (Right at the end types a space)
  Home, End            to the start, to the end of the line
  Ctrl+Left/Right      one word
  Backspace, Del       delete left of, under the cursor
  Ctrl+End             delete to the end of the line
  Esc                  erase the line
  Ins, Ctrl+R          switch between overwrite and insert
  Tab                  spaces up to the next multiple of 8
  Ctrl+T               key labels on the bottom row on or off
  Ctrl+C               stop kelda (then any key)

Exit status:
  0    a normal end, also after another answer than j or y, an existing
       SCENERY.CFG, a missing SCENERY.NEW, and Ctrl+C at a question
  1    --help or --version could not write its text; --check found
       something
  2    an unknown argument; --check: FILE cannot be read (the reason on
       standard error) or the findings cannot be written
  255  a run-time error (an empty SCENERY.NEW, a full disk, ...), reported
       in one line in German; --print: the run would fail there, and the
       report goes to standard error

From a script: standard input and output may be redirected. Each answer is
then one line of standard input, ended by CR, LF or CR LF; input that ends
before an answer does is error 62 (exit status 255). The dialogue goes to
standard output, with CR LF line ends.
  printf 'j\n' | kelda > dialogue.txt
When SCENERY.CFG exists or SCENERY.NEW is missing, kelda waits for one more
line: printf 'j\n\n'.
)usage";

bool IsHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}
bool IsVersion(std::string_view argument) {
  return argument == "--version";
}
std::optional<LibraryCommand::Kind> LibraryCommandKind(std::string_view argument) {
  if (argument == "--check") return LibraryCommand::Kind::kCheck;
  if (argument == "--print") return LibraryCommand::Kind::kPrint;
  return std::nullopt;
}
bool IsFileName(std::string_view argument) {
  return argument == "-" || (!argument.empty() && !argument.starts_with('-'));
}

// An argument as a message shows it: in single quotes, on one line, with
// every control byte written as \xHH so that none reaches the terminal.
std::string Shown(std::string_view argument) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown = "'";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown + "'";
}

CommandLineAnswer Answered(std::string output) {
  return {.output = std::move(output), .error = {}, .exit_code = 0};
}

CommandLineAnswer Refused(const std::string& message) {
  return {.output = {},
          .error = "kelda: " + message + " (see kelda --help)\n",
          .exit_code = kUsageExitCode};
}

bool WriteAll(std::string_view text, std::FILE* stream) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

}  // namespace

std::string_view UsageText() {
  return kUsage;
}

std::optional<LibraryCommand> LibraryCommandOf(std::span<const std::string_view> arguments) {
  if (arguments.empty() || arguments.size() > 2) return std::nullopt;
  const std::optional<LibraryCommand::Kind> kind = LibraryCommandKind(arguments.front());
  if (!kind) return std::nullopt;
  if (arguments.size() == 1) return LibraryCommand{*kind, std::nullopt};
  if (!IsFileName(arguments[1])) return std::nullopt;
  return LibraryCommand{*kind, std::string(arguments[1])};
}

std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> arguments,
                                                   std::string_view version) {
  if (arguments.empty() || LibraryCommandOf(arguments)) return std::nullopt;
  const std::string_view first = arguments.front();
  if (LibraryCommandKind(first)) {
    if (!IsFileName(arguments[1])) {
      const std::string what = arguments[1].empty() ? "empty file name" : "unknown argument";
      return Refused(what + " " + Shown(arguments[1]) + " after " + Shown(first));
    }
    return Refused("unexpected argument " + Shown(arguments[2]) + " after " + Shown(arguments[1]));
  }
  if (!IsHelp(first) && !IsVersion(first)) return Refused("unknown argument " + Shown(first));
  if (arguments.size() > 1) {
    return Refused("unexpected argument " + Shown(arguments[1]) + " after " + Shown(first));
  }
  if (IsHelp(first)) return Answered(std::string(kUsage));
  return Answered("kelda " + std::string(version) + "\n");
}

int DeliverAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err) {
  errno = 0;
  if (!WriteAll(answer.output, out)) {
    const int cause = errno;
    std::string line = "kelda: cannot write to standard output";
    if (cause != 0) line += std::string(": ") + std::strerror(cause);
    WriteAll(line + "\n", err);
    return kWriteFailureExitCode;
  }
  // Standard error is the last resort: a failure there cannot be told.
  WriteAll(answer.error, err);
  return answer.exit_code;
}

}  // namespace kelda::tool
