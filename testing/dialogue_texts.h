// The program's screens as a person reads them, row by row (code page 850,
// each row ended by "\n"), for tests that compare what the program showed.
#pragma once

#include <string>
#include <string_view>

namespace kelda::testing {

// Rows 1 to 17 of the start screen, before the confirmation prompt.
inline constexpr std::string_view kStartScreenRows =
    "\n"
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

inline constexpr std::string_view kQuestion = "Ist alles soweit OK (n)? ";

// The end screen after it was cleared.
inline constexpr std::string_view kEndScreenRows =
    "\n\n\n\n\n\n                                 FERTIG!\n\n\n\n";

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
