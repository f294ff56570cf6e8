#include "tool/program_flow.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/base/run_time_error.h"
#include "tool/renumber_pass.h"
#include "tool/text_rules.h"
#include "tool/typed_value.h"

namespace kelda::tool {
namespace {

using runtime::ChannelTable;
using runtime::Console;
using runtime::RunTimeError;
using runtime::Text;

// One row of a screen: the texts shown one after the other, the last of
// which ends the line. The double quotes around file names are texts of their own.
using Row = std::vector<std::string_view>;

constexpr std::string_view kQuote = "\"";

// The start screen, rows 1 to 17 (code page 850).
const std::vector<Row> kStartScreen = {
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
};

constexpr std::string_view kConfirmationPrompt = "Ist alles soweit OK (n)";
const Row kRefusal = {"Solange nicht alles OK ist r\x81hre ich hier keinen Finger!!"};
const Row kOutputExists = {"Die Datei ", kQuote, "SCENERY.CFG", kQuote, " gibt es schon!!!!"};
const Row kOutputExistsAdvice = {"Bitte die Datei umbenennen oder l\x94schen !!!"};
const Row kInputMissing = {"Die Datei   SCENERY.NEW   fehlt !!"};
constexpr std::string_view kRetry = "Eingabe korrigieren";
const Row kEndScreen = {"                                 ", "FERTIG!"};

class Dialogue {
 public:
  Dialogue(ChannelTable& channels, Console& console) : channels_(channels), console_(console) {}

  void Run() {
    console_.Clear();
    for (const Row& row : kStartScreen) ShowRow(row);

    variables_.AnswerText = ReadValue(kConfirmationPrompt);
    variables_.AnswerText = FirstCharacters(Cp850UpperCase(variables_.AnswerText), 1);
    if (!Equal(variables_.AnswerText, "J") && !Equal(variables_.AnswerText, "Y")) {
      Notice({kRefusal});
    } else if (OutputFileExists()) {
      channels_.CloseChannel(kInputChannel);
      console_.Clear();
      Notice({kOutputExists, {}, kOutputExistsAdvice});
    } else if (!InputFileOpens()) {
      Notice({kInputMissing});
    } else {
      console_.Clear();
      ShowRow({});
      RenumberPass(channels_, variables_);
    }
    EndScreen();
  }

 private:
  void ShowRow(const Row& row) {
    if (row.empty()) {
      console_.ShowLine("");
      return;
    }
    for (std::size_t item = 0; item + 1 < row.size(); ++item) console_.Show(row[item]);
    console_.ShowLine(row.back());
  }

  // Rows framed by empty lines, then a wait for Enter.
  void Notice(std::initializer_list<Row> rows,
              runtime::CallSite where = runtime::CallSite::current()) {
    ShowRow({});
    for (const Row& row : rows) ShowRow(row);
    ShowRow({});
    variables_.AnswerText = ReadValue("", where);
  }

  // Reads typed lines after `prompt` until one gives a value.
  Text ReadValue(std::string_view prompt, runtime::CallSite where = runtime::CallSite::current()) {
    for (;;) {
      const std::string typed =
          runtime::AtCallSite(where, [&] { return console_.ReadTypedLine(prompt); });
      if (auto value = TypedValue(typed)) return *value;
      console_.ShowLine("");
      console_.ShowLine(kRetry);
    }
  }

  // The output test: whether SCENERY.CFG can be opened for reading. It stays
  // open when it can.
  bool OutputFileExists() {
    return FileTestPasses([&] { channels_.OpenForReading(kOutputFileName, kInputChannel); });
  }

  // The input test: whether SCENERY.NEW opens (and closes again). Only a
  // file that is not there is the answer "missing"; any other failure (too
  // many files, access denied, ...) is an error of the run and reported as one.
  bool InputFileOpens() {
    if (!channels_.OpenIfPresent(kInputFileName, kInputChannel)) return false;
    channels_.CloseChannel(kInputChannel);
    return true;
  }

  // A failure inside a file test is its answer, not an error; internal
  // conditions are errors all the same.
  template <typename FileTest>
  static bool FileTestPasses(FileTest&& test) {
    try {
      test();
    } catch (const RunTimeError& failure) {
      if (failure.is_internal()) throw;
      return false;
    }
    return true;
  }

  void EndScreen() {
    console_.Clear();
    for (int i = 0; i < 6; ++i) ShowRow({});
    ShowRow(kEndScreen);
    for (int i = 0; i < 3; ++i) ShowRow({});
  }

  ChannelTable& channels_;
  Console& console_;
  ProgramVariables variables_;
};

}  // namespace

void ProgramFlow(ChannelTable& channels, Console& console) {
  Dialogue(channels, console).Run();
}

}  // namespace kelda::tool
