// Every text that the tool shows, in one table: the dialogue's screens and
// answers (German, code page 850: 0x81 u umlaut, 0x84 a umlaut, 0x94 o
// umlaut), and the command line's usage and refusals (English, plain ASCII).
// A text is written exactly as it stands, its leading, trailing and doubled
// spaces included.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/base/run_time_error.h"
#include "runtime/base/text.h"

namespace kelda::tool::texts {

// One row of a dialogue screen: the texts shown one after the other, the
// last of which ends the line. No text is an empty row.
class Row {
 public:
  static constexpr std::size_t kMostTexts = 8;

  constexpr Row() = default;
  constexpr Row(std::initializer_list<std::string_view> shown) {
    for (const std::string_view text : shown) texts_.at(count_++) = text;
  }

  constexpr std::span<const std::string_view> texts() const {
    return std::span(texts_).first(count_);
  }

 private:
  std::array<std::string_view, kMostTexts> texts_{};
  std::size_t count_ = 0;
};

// The double quote around file names is a text of its own.
inline constexpr std::string_view kQuote = "\"";

// `text` with each {name} replaced by its value.
inline std::string Filled(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    filled += text.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : values) {
      if (key == name) filled += value;
    }
    text.remove_prefix(close + 1);
  }
  return filled;
}

// {longest} in a text stands for the longest line, written with a comma
// between thousands ("32,766").
inline std::string WithLongestLine(std::string_view text) {
  std::string longest = std::to_string(runtime::kLongestLine);
  for (std::size_t at = longest.size(); at > 3; at -= 3) longest.insert(at - 3, ",");
  return Filled(text, {{"longest", longest}});
}

// --- The dialogue -------------------------------------------------------------

// The start screen, rows 1 to 17, written right after the screen is cleared.
inline constexpr std::array<Row, 17> kStartScreen{{
    {},
    {},
    {"           ", "Programm zum umnumerieren von SCENERY.CFG Eintr\x84gen "},
    {"                       ", "von Velmarsch "},
    {"                            ", "Oktober 2000"},
    {},
    {},
    {},
    {"Dieses Programm nummeriert die Zeilen ", kQuote, "[Area=.xxx]", kQuote},
    {kQuote, "und Layer=xxx", kQuote, " in der Datei ", kQuote, "SCENERY.NEW", kQuote,
     " der Reihenfolge nach um"},
    {"wobei eine neue Datei ", kQuote, "SCENERY.CFG", kQuote, " erzeugt wird "},
    {},
    {"Benenne die alte  SCENERY.CFG-Datei in (z.B.) ", kQuote, "SCENERY.OLD", kQuote, " um "},
    {"Erstelle eine Datei ", kQuote, "SCENERY.NEW", kQuote, " in der sich alle gew\x81nschten "},
    {"Eintr\x84ge in der richtigen Reihenfolge befinden"},
    {"Wechsle in das Verzeichnis in dem sich die beiden Dateien befinden!"},
    {},
}};

// The question on row 18; the console adds "? ".
inline constexpr std::string_view kConfirmationPrompt = "Ist alles soweit OK (n)";

// The prompt of each wait for Enter.
inline constexpr std::string_view kEnterPrompt = "";

// After an answer that is neither J nor Y.
inline constexpr Row kRefusal{"Solange nicht alles OK ist r\x81hre ich hier keinen Finger!!"};

// When SCENERY.CFG exists: two rows with an empty row between them.
inline constexpr Row kOutputExists{"Die Datei ", kQuote, "SCENERY.CFG", kQuote,
                                   " gibt es schon!!!!"};
inline constexpr Row kOutputExistsAdvice{"Bitte die Datei umbenennen oder l\x94schen !!!"};

// When SCENERY.NEW cannot be opened.
inline constexpr Row kInputMissing{"Die Datei   SCENERY.NEW   fehlt !!"};

// After a typed line that gives no value.
inline constexpr std::string_view kRetry = "Eingabe korrigieren";

// The end screen: six empty rows, this row, three empty rows.
inline constexpr int kEmptyRowsBeforeEnd = 6;
inline constexpr Row kEndScreen{"                                 ", "FERTIG!"};
inline constexpr int kEmptyRowsAfterEnd = 3;

// --- The command line ---------------------------------------------------------

// The answer to --help and -h.
inline constexpr std::string_view kUsage = R"usage(Usage: kelda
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
says "FERTIG!" ("Finished!") at the end of every run, also of one that wrote
nothing: after another answer than j or y, when SCENERY.CFG exists already,
and when SCENERY.NEW is missing.

Files, in the current directory (the names match in any letter case):
  SCENERY.NEW   read; a line ends at CR, LF or CR LF
  SCENERY.CFG   created, with CR LF line ends; an existing one is never
                touched, and a run that fails leaves none behind

Before a run, without the dialogue, reading FILE (SCENERY.NEW in the current
directory, in any letter case, when none is given) by the rules of the run;
neither changes the terminal or makes, changes or removes a file:
  --check [FILE]  tells what the run would do to FILE, one finding a line as
                  FILE:LINE: message, then FILE: N areas, M layer lines,
                  K findings. It finds: a replaced line that loses other
                  text, an "[Area." after a comment sign ";", a layer line
                  before the first area, an area with no layer line or with
                  several, two areas with the same Local= folder, a line
                  over {longest} bytes and an empty file (either stops the
                  run), NUL bytes (dropped) and a Ctrl-Z before the end (the
                  rest is ignored). Each Local= folder is looked up beside
                  FILE (in any letter case, \ and / alike): one not there,
                  a file in its place or one that cannot be read is a
                  finding. When the first 16 looked up are all missing, a
                  note on standard error says that the folders are not
                  beside FILE. Drive-letter and UNC folders are looked up
                  on Windows only; a FILE that is a pipe or - has none
                  looked up.
  --print [FILE]  writes to standard output exactly what the run would write
                  into SCENERY.CFG (CR LF line ends), so that
                    kelda --print | diff --strip-trailing-cr SCENERY.OLD -
                  shows what a run would change.
A FILE of - is standard input. -- ends the options, so that FILE may begin
with "-": kelda --check -- -old.new. kelda -- alone runs the dialogue.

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
  2    an unknown argument; --check or --print: FILE cannot be read (the
       reason on standard error), or the findings cannot be written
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

The screen: on a terminal kelda shows a full-screen text dialogue. With
TERM=dumb, an empty or unset TERM, or a terminal that does not answer like an
xterm, it shows the dialogue line by line, without escape sequences. Its texts
are shown in the character set of the locale (LC_ALL, LC_CTYPE, LANG); a
character that the set lacks appears as a plain letter or "?". The files are
never translated.

More in the manual page, kelda(1): man kelda.
)usage";

// The answer to --version: this, the version, a line end.
inline constexpr std::string_view kVersionBefore = "kelda ";

// A line on standard error: kMessageBefore, the message, kMessageAfter. A
// refused command line adds kSeeHelp before kMessageAfter; an argument is
// shown in single quotes.
inline constexpr std::string_view kMessageBefore = "kelda: ";
inline constexpr std::string_view kMessageAfter = "\n";
inline constexpr std::string_view kSeeHelp = " (see kelda --help)";
inline constexpr std::string_view kArgumentQuote = "'";
inline constexpr std::string_view kUnknownArgument = "unknown argument ";
inline constexpr std::string_view kUnexpectedArgument = "unexpected argument ";
inline constexpr std::string_view kUnexpectedAfter = " after ";
inline constexpr std::string_view kEmptyFileName = "empty file name ";
// When the answer cannot be written; ": " and the system's reason follow
// when there is one.
inline constexpr std::string_view kCannotWriteOutput = "cannot write to standard output";
inline constexpr std::string_view kReasonBefore = ": ";

// --- --check and --print ------------------------------------------------------

// The findings of --check. In each, {line} stands for the line read in double
// quotes, {marker} for the marker as it stands there, {written} for what the
// pass writes instead, {area} and {other} for areas by their new headers,
// {first} for a line number, {count} for a count.
inline constexpr std::string_view kLostText =
    "{line} holds {marker} and becomes {written}: the rest of the line is lost";
inline constexpr std::string_view kCommentedHeader =
    "{line} becomes the area header {written}: its {marker} stands after the comment sign \";\"";
inline constexpr std::string_view kLayerBeforeAreas =
    "{line} stands before the first area header and becomes \"Layer=\" with no number";
inline constexpr std::string_view kNoLayerLine = "area {area} has no layer line";
inline constexpr std::string_view kAnotherLayerLine =
    "area {area} has a layer line already (line {first}): this one becomes {written} as well";
inline constexpr std::string_view kSameFolder =
    "area {area} has the same Local= folder as area {other} (line {first})";
inline constexpr std::string_view kLineTooLong =
    "a line longer than {longest} bytes stops the run here (error 5)";
inline constexpr std::string_view kEmptyFile =
    "the file is empty: the run stops at its first read (error 62)";
inline constexpr std::string_view kCtrlZAtStart =
    "the file begins with a Ctrl-Z, which ends the data: the run stops at its first read "
    "(error 62)";
inline constexpr std::string_view kOneNul = "1 NUL byte is dropped from this line";
inline constexpr std::string_view kNuls = "{count} NUL bytes are dropped from this line";
// The look-up of the Local= folders: {folder} the folder in double quotes,
// {area} its area; an unreadable one is followed by the reason and
// " (error N)".
inline constexpr std::string_view kFolderMissing =
    "the folder {folder} of area {area} is not there";
inline constexpr std::string_view kFolderIsFile =
    "the folder {folder} of area {area} is a file, not a folder";
inline constexpr std::string_view kFolderIsDevice =
    "the folder {folder} of area {area} names a device, not a folder";
inline constexpr std::string_view kFolderUnreadable =
    "the folder {folder} of area {area} cannot be read: ";
// Notes on standard error, after "kelda: FILE: ".
inline constexpr std::string_view kFoldersNotBeside =
    "none of the first Local= folders looked up is there: the library's folders are not beside "
    "this file, and no more are looked up";
// {root}: a drive or share in double quotes.
inline constexpr std::string_view kRootUnreachable =
    "{root} cannot be reached: the folders on it are not looked up";
inline constexpr std::string_view kCutByCtrlZ =
    "a Ctrl-Z ends the data here: the rest of the file is ignored";

// The last line of --check: {file}: {areas}, {layers}, {findings}, each a
// count and its noun, singular for one.
inline constexpr std::string_view kSummary = "{file}: {areas}, {layers}, {findings}";
inline constexpr std::string_view kArea = "area";
inline constexpr std::string_view kAreas = "areas";
inline constexpr std::string_view kLayerLine = "layer line";
inline constexpr std::string_view kLayerLines = "layer lines";
inline constexpr std::string_view kFinding = "finding";
inline constexpr std::string_view kFindings = "findings";

// Why a file cannot be read: "kelda: FILE: " (kMessageBefore), the reason
// of the error number that its opening or reading raised, " (error N)".
struct Reason {
  runtime::ErrorNumber number;
  std::string_view text;
};
inline constexpr std::array<Reason, 13> kReasons{{
    {runtime::error::kFileNotFound, "no such file"},
    {runtime::error::kPathNotFound, "a directory on its path does not exist"},
    {runtime::error::kPathFileAccessError, "access denied, or not a file"},
    {runtime::error::kPermissionDenied, "locked by another program"},
    {runtime::error::kTooManyFiles, "too many files open"},
    {runtime::error::kDeviceUnavailable, "the device or the current directory is not available"},
    {runtime::error::kBadFileName, "a name the system refuses"},
    {runtime::error::kDeviceIoError, "input/output error"},
    {runtime::error::kDiskNotReady, "the drive is not ready"},
    {runtime::error::kDiskMediaError, "a medium of an unknown kind"},
    {runtime::error::kDeviceFault, "device fault"},
    {runtime::error::kOutOfMemory, "out of memory"},
    {runtime::error::kOutOfStringSpace, "out of memory for a line"},
}};
inline constexpr std::string_view kCannotBeRead = "cannot be read";
inline constexpr std::string_view kErrorNumberBefore = " (error ";
inline constexpr std::string_view kErrorNumberAfter = ")";

}  // namespace kelda::tool::texts
