// Every text that the run-time shows, in one table: the message of each error
// number, the pieces of the error report, the break and key-wait texts, the
// end of a prompt, and the lines of a failed start. All are code page 850
// bytes (0x81 u umlaut, 0x84 a umlaut, 0x94 o umlaut, 0x9A U umlaut, 0xE1
// sharp s), written to the console or standard output exactly as they stand.
#pragma once

#include <array>
#include <string_view>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

namespace texts {

struct NumberedText {
  int number;
  std::string_view text;
};

// The message of each error number. A number that is not here is reported
// with the message of error::kCannotReport.
inline constexpr std::array kErrorMessages{
    NumberedText{2, "Syntaxfehler"},
    NumberedText{5, "Funktionsaufruf unzul\x84ssig"},
    NumberedText{6,
                 "\x9A"
                 "berlauf"},
    NumberedText{7, "Nicht gen\x81gend Speicher"},
    NumberedText{9,
                 "Index au\xE1"
                 "erhalb des definierten Bereichs"},
    NumberedText{10, "Doppelte Definition"},
    NumberedText{11, "Division durch Null"},
    NumberedText{13, "Datentypen unvertr\x84glich"},
    NumberedText{14, "Speicher f\x81r Zeichenfolge nicht ausreichend"},
    NumberedText{16, "Zeichenfolgenausdruck zu komplex"},
    NumberedText{24,
                 "Zeit\x81"
                 "berschreitung am Ger\x84t aufgetreten"},
    NumberedText{25, "Ger\x84tefehler"},
    NumberedText{27, "Papier zu Ende"},
    NumberedText{40, "Variable erforderlich"},
    NumberedText{51, "Interner Fehler"},
    NumberedText{52, "Dateiname oder -nummer falsch"},
    NumberedText{53, "Datei nicht gefunden"},
    NumberedText{54, "Dateizugriffsmodus falsch"},
    NumberedText{55,
                 "Datei bereits ge\x94"
                 "ffnet"},
    NumberedText{57, "Ger\x84te-E/A-Fehler"},
    NumberedText{58, "Datei existiert bereits"},
    NumberedText{59, "Falsche Datensatzl\x84nge"},
    NumberedText{61, "Diskette/Festplatte voll"},
    NumberedText{62,
                 "Eingabe \x81"
                 "ber das Ende der Datei hinaus"},
    NumberedText{63, "Datensatznummer falsch"},
    NumberedText{64, "Dateiname falsch"},
    NumberedText{67, "Zu viele Dateien"},
    NumberedText{68, "Ger\x84t nicht verf\x81gbar"},
    NumberedText{69,
                 "\x9A"
                 "berlauf des Kommunikationspuffers"},
    NumberedText{70, "Zugriff verweigert"},
    NumberedText{71, "Diskette nicht bereit"},
    NumberedText{72, "Datentr\x84gerfehler"},
    NumberedText{73, "Leistungsmerkmal nicht verf\x81gbar"},
    NumberedText{74, "Zwischen Disketten/Festplatten umbenennen "},
    NumberedText{75, "Pfad/Datei-Zugriffsfehler"},
    NumberedText{76, "Pfad nicht gefunden"},
    NumberedText{80, "Leistungsmerkmal entfernt"},
    NumberedText{error::kCannotReport, "Fehler kann nicht ausgegeben werden"},
    NumberedText{431, "Es gibt keine aktuell aktive Form"},
    NumberedText{error::kStringSpaceCorrupt,
                 "Speicherinhalt f\x81r Zeichenfolge ver\x84ndert/ung\x81ltig"},
    NumberedText{error::kOutOfStackSpace, "Nicht gen\x81gend Stapelspeicher"},
};

// The line end of everything the run-time writes itself.
inline constexpr std::string_view kLineEnd = "\r\n";

// The error report: a line end, the message, the pieces below one after the
// other, the place ("XXXX:YYYY"), a line end. The program carries no line
// numbers, so the report always says so where a line number would stand.
inline constexpr std::string_view kModuleName = "KELDA   ";  // eight characters
inline constexpr std::array<std::string_view, 6> kReportBeforePlace{
    " in ", "Zeile ", "Keine Zeilennummer in ", "Modul ", kModuleName, " an Adresse "};

// Written where the typed text stands when Ctrl-C or Ctrl-Break ends a typed line.
inline constexpr std::string_view kBreak = "*Unterbrochen*";

// The line of the key wait after an abnormal end, between two line ends.
inline constexpr std::string_view kKeyWait =
    "Beliebige Taste zum Fortfahren dr\x81"
    "cken";

// Follows the prompt of every typed line.
inline constexpr std::string_view kPromptEnd = "? ";

// A failed start: a line end, this, the number, ": ", its message, a line end.
// Plain ASCII: it is written before the console exists, so no code page
// translation stands between it and the terminal.
inline constexpr std::string_view kStartupFailure = "Laufzeitfehler ";
inline constexpr std::string_view kStartupNumberEnd = ": ";
inline constexpr std::array kStartupMessages{
    NumberedText{startup::kTerminalSetup, "Terminal kann nicht eingerichtet werden"},
    NumberedText{startup::kSignalSetup, "Signalbehandlung kann nicht eingerichtet werden"},
    NumberedText{startup::kOutOfMemory, "Nicht genug Speicher zum Programmstart"},
};
inline constexpr std::string_view kUnknownStartupFailure = "Unbekannter Fehler beim Programmstart";

}  // namespace texts

// The message of `number`; a number without a message of its own gets the
// message of error::kCannotReport.
std::string_view ErrorMessage(ErrorNumber number) noexcept;

// The message of a start-up failure; an unknown number gets a message too.
std::string_view StartupFailureMessage(int number) noexcept;

}  // namespace kelda::runtime
