#include "tool/command_line.h"

#include <cerrno>
#include <cstring>

namespace kelda::tool {
namespace {

constexpr std::string_view kUsage = R"usage(Usage: kelda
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
  1    --help or --version could not write its text
  2    an unknown argument
  255  a run-time error (an empty SCENERY.NEW, a full disk, ...), reported
       in one line in German

From a script: standard input and output may be redirected. Each answer is
then one line of standard input, ended by CR, LF or CR LF; input that ends
before an answer does is error 62 (exit status 255). The dialogue goes to
standard output, with CR LF line ends.
  printf 'j\n' | kelda > dialogue.txt
When SCENERY.CFG exists or SCENERY.NEW is missing, kelda waits for one more
line: printf 'j\n\n'.

The screen: on a terminal kelda shows a full-screen text dialogue. With
TERM=dumb, an empty or unset TERM, or a terminal that does not answer like an
xterm, it shows the dialogue line by line, without escape sequences. Its texts
are shown in the character set of the locale (LC_ALL, LC_CTYPE, LANG); a
character that the set lacks appears as a plain letter or "?". The files are
never translated.

More in the manual page, kelda(1): man kelda.
)usage";

bool IsHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}
bool IsVersion(std::string_view argument) {
  return argument == "--version";
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` and
// the code point it encodes, or a length of 0 where none starts there.
struct Utf8Sequence {
  std::size_t length = 0;
  char32_t code_point = 0;
};
Utf8Sequence Utf8SequenceAt(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  // The sequence's length, the lead byte's bits, and the least code point
  // of that length (a smaller one is an overlong form).
  struct Form {
    unsigned char first, last;
    std::size_t length;
    unsigned char bits;
    char32_t least;
  };
  constexpr Form kForms[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  const Form* form = nullptr;
  for (const Form& candidate : kForms) {
    if (lead >= candidate.first && lead <= candidate.last) form = &candidate;
  }
  if (form == nullptr) return {};
  const std::size_t length = form->length;
  char32_t code_point = lead & form->bits;
  const char32_t least = form->least;
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0u) != 0x80u) return {};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {};
  }
  return {length, code_point};
}

// Whether a terminal takes the byte, alone, as a control: C0, DEL, and C1
// (0x80 to 0x9F, the controls of 8-bit terminals).
bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

// An argument as a message shows it: in single quotes, on one line, with
// every control written as \xHH so that none reaches the terminal: the
// control bytes, and the C1 controls in UTF-8 (U+0080 to U+009F, which a
// UTF-8 terminal obeys). Other UTF-8 characters stay as typed, and so do the
// bytes from 0xA0 up that are no UTF-8 (the letters of an 8-bit set).
std::string Shown(std::string_view argument) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown = "'";
  const auto escape = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    }
  };
  while (!argument.empty()) {
    const auto byte = static_cast<unsigned char>(argument.front());
    std::size_t length = 1;
    bool control = IsControlByte(byte);
    if (byte >= 0x80) {
      if (const Utf8Sequence sequence = Utf8SequenceAt(argument); sequence.length != 0) {
        length = sequence.length;
        control = sequence.code_point <= 0x9F;
      }
    }
    if (control) {
      escape(argument.substr(0, length));
    } else {
      shown += argument.substr(0, length);
    }
    argument.remove_prefix(length);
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

std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> arguments,
                                                   std::string_view version) {
  if (arguments.empty()) return std::nullopt;
  const std::string_view first = arguments.front();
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
