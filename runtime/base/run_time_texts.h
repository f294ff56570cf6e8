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
    NumberedText{error::kSyntaxError, "Syntaxfehler"},
    NumberedText{error::kIllegalFunctionCall, "Funktionsaufruf unzul\x84ssig"},
    NumberedText{error::kOverflow,
                 "\x9A"
                 "berlauf"},
    NumberedText{error::kOutOfMemory, "Nicht gen\x81gend Speicher"},
    NumberedText{error::kSubscriptOutOfRange,
                 "Index au\xE1"
                 "erhalb des definierten Bereichs"},
    NumberedText{error::kDuplicateDefinition, "Doppelte Definition"},
    NumberedText{error::kDivisionByZero, "Division durch Null"},
    NumberedText{error::kTypeMismatch, "Datentypen unvertr\x84glich"},
    NumberedText{error::kOutOfStringSpace, "Speicher f\x81r Zeichenfolge nicht ausreichend"},
    NumberedText{error::kStringFormulaTooComplex, "Zeichenfolgenausdruck zu komplex"},
    NumberedText{error::kDeviceTimeout,
                 "Zeit\x81"
                 "berschreitung am Ger\x84t aufgetreten"},
    NumberedText{error::kDeviceFault, "Ger\x84tefehler"},
    NumberedText{error::kOutOfPaper, "Papier zu Ende"},
    NumberedText{error::kVariableRequired, "Variable erforderlich"},
    NumberedText{error::kInternalError, "Interner Fehler"},
    NumberedText{error::kBadFileNameOrNumber, "Dateiname oder -nummer falsch"},
    NumberedText{error::kFileNotFound, "Datei nicht gefunden"},
    NumberedText{error::kBadFileMode, "Dateizugriffsmodus falsch"},
    NumberedText{error::kFileAlreadyOpen,
                 "Datei bereits ge\x94"
                 "ffnet"},
    NumberedText{error::kDeviceIoError, "Ger\x84te-E/A-Fehler"},
    NumberedText{error::kFileAlreadyExists, "Datei existiert bereits"},
    NumberedText{error::kBadRecordLength, "Falsche Datensatzl\x84nge"},
    NumberedText{error::kDiskFull, "Diskette/Festplatte voll"},
    NumberedText{error::kInputPastEnd,
                 "Eingabe \x81"
                 "ber das Ende der Datei hinaus"},
    NumberedText{error::kBadRecordNumber, "Datensatznummer falsch"},
    NumberedText{error::kBadFileName, "Dateiname falsch"},
    NumberedText{error::kTooManyFiles, "Zu viele Dateien"},
    NumberedText{error::kDeviceUnavailable, "Ger\x84t nicht verf\x81gbar"},
    NumberedText{error::kCommunicationBufferOverflow,
                 "\x9A"
                 "berlauf des Kommunikationspuffers"},
    NumberedText{error::kPermissionDenied, "Zugriff verweigert"},
    NumberedText{error::kDiskNotReady, "Diskette nicht bereit"},
    NumberedText{error::kDiskMediaError, "Datentr\x84gerfehler"},
    NumberedText{error::kFeatureUnavailable, "Leistungsmerkmal nicht verf\x81gbar"},
    NumberedText{error::kRenameAcrossDisks, "Zwischen Disketten/Festplatten umbenennen "},
    NumberedText{error::kPathFileAccessError, "Pfad/Datei-Zugriffsfehler"},
    NumberedText{error::kPathNotFound, "Pfad nicht gefunden"},
    NumberedText{error::kFeatureRemoved, "Leistungsmerkmal entfernt"},
    NumberedText{error::kCannotReport, "Fehler kann nicht ausgegeben werden"},
    NumberedText{error::kNoActiveForm, "Es gibt keine aktuell aktive Form"},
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
