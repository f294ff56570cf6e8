// The program's screens and reports as a person reads them (code page 850,
// each row ended by "\n"), for tests that compare what the program showed.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/base/run_time_texts.h"
#include "tool/tool_texts.h"

namespace kelda::testing {

// A row of the dialogue as it stands on the screen, without its line end.
inline std::string Shown(const tool::texts::Row& row) {
  std::string shown;
  for (const std::string_view text : row.texts()) shown += text;
  return shown;
}

// Rows one after the other, each ended by "\n".
inline std::string RowsShown(std::span<const tool::texts::Row> rows) {
  std::string shown;
  for (const tool::texts::Row& row : rows) shown += Shown(row) + "\n";
  return shown;
}

// What a person sees, written out by hand from the dialogue's description,
// not taken from the program's tables: a change of a text there shows here.
// Code page 850: 0x81 u umlaut, 0x84 a umlaut, 0x94 o umlaut.

// Rows 1 to 17 of the start screen, before the confirmation prompt.
inline std::string StartScreenRows() {
  return "\n"
         "\n"
         "           Programm zum umnumerieren von SCENERY.CFG Eintr\x84gen \n"
         "                       von Velmarsch \n"
         "                            Oktober 2000\n"
         "\n"
         "\n"
         "\n"
         "Dieses Programm nummeriert die Zeilen \"[Area=.xxx]\"\n"
         "\"und Layer=xxx\" in der Datei \"SCENERY.NEW\" der Reihenfolge nach um\n"
         "wobei eine neue Datei \"SCENERY.CFG\" erzeugt wird \n"
         "\n"
         "Benenne die alte  SCENERY.CFG-Datei in (z.B.) \"SCENERY.OLD\" um \n"
         "Erstelle eine Datei \"SCENERY.NEW\" in der sich alle gew\x81nschten \n"
         "Eintr\x84ge in der richtigen Reihenfolge befinden\n"
         "Wechsle in das Verzeichnis in dem sich die beiden Dateien befinden!\n"
         "\n";
}

// The confirmation question as the console shows it, "? " included.
inline std::string Question() {
  return "Ist alles soweit OK (n)? ";
}

// The question of a wait for Enter: "? " alone.
inline std::string EnterQuestion() {
  return "? ";
}

// The rows of the notices, each without its line end.
inline constexpr std::string_view kRefusalRow =
    "Solange nicht alles OK ist r\x81hre ich hier keinen Finger!!";
inline constexpr std::string_view kOutputExistsRow = "Die Datei \"SCENERY.CFG\" gibt es schon!!!!";
inline constexpr std::string_view kOutputExistsAdviceRow =
    "Bitte die Datei umbenennen oder l\x94schen !!!";
inline constexpr std::string_view kInputMissingRow = "Die Datei   SCENERY.NEW   fehlt !!";
inline constexpr std::string_view kRetryRow = "Eingabe korrigieren";
inline constexpr std::string_view kEndScreenRow = "                                 FERTIG!";

// The end screen after it was cleared: six empty rows, FERTIG! after 33
// spaces, three empty rows.
inline std::string EndScreenRows() {
  return "\n\n\n\n\n\n" + std::string(kEndScreenRow) + "\n\n\n\n";
}

// The key wait after an abnormal end: a line end, its line, and the line end
// that follows the key.
inline std::string KeyWaitShown() {
  return "\r\nBeliebige Taste zum Fortfahren dr\x81"
         "cken\r\n";
}

// The rows as they reach redirected standard output: CR LF for each line end.
inline std::string WithCrLf(std::string_view rows) {
  std::string out;
  for (char c : rows) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kelda::testing
