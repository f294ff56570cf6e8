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
#include <string_view>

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
// When the answer cannot be written; ": " and the system's reason follow
// when there is one.
inline constexpr std::string_view kCannotWriteOutput = "cannot write to standard output";
inline constexpr std::string_view kReasonBefore = ": ";

}  // namespace kelda::tool::texts
