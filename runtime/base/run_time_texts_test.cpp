/*
 * Pins the run-time's German texts against literals and checks the lookups that hand them out. The
 * error table is copied into a map and compared whole with the expected one, then each expected
 * number goes through ErrorMessage, so the data and the search are tested apart. The last two
 * tests take no literals: they measure the answers against the message of error 255, which serves
 * as the fallback.
 */
#include "runtime/base/run_time_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelda::runtime {
namespace {

// The one place where the run-time's texts are written out byte for byte;
// every other test takes them from the table. Umlauts and the sharp s are
// single code page 850 bytes.
TEST(RunTimeTexts, EveryErrorMessageIsSpelledExactly) {
  // A hex escape swallows all hex digits after it, and b, c, e and f are such digits. A literal is
  // therefore cut in two where one of them follows: \x9A joined to berlauf would be read as \x9Abe
  // and not as one byte, whereas \x84ssig needs no cut because s is no hex digit.
  const std::map<int, std::string_view> expected{
      {2, "Syntaxfehler"},
      {5, "Funktionsaufruf unzul\x84ssig"},
      {6,
       "\x9A"
       "berlauf"},
      {7, "Nicht gen\x81gend Speicher"},
      {9,
       "Index au\xE1"
       "erhalb des definierten Bereichs"},
      {10, "Doppelte Definition"},
      {11, "Division durch Null"},
      {13, "Datentypen unvertr\x84glich"},
      {14, "Speicher f\x81r Zeichenfolge nicht ausreichend"},
      {16, "Zeichenfolgenausdruck zu komplex"},
      {24,
       "Zeit\x81"
       "berschreitung am Ger\x84t aufgetreten"},
      {25, "Ger\x84tefehler"},
      {27, "Papier zu Ende"},
      {40, "Variable erforderlich"},
      {51, "Interner Fehler"},
      {52, "Dateiname oder -nummer falsch"},
      {53, "Datei nicht gefunden"},
      {54, "Dateizugriffsmodus falsch"},
      {55,
       "Datei bereits ge\x94"
       "ffnet"},
      {57, "Ger\x84te-E/A-Fehler"},
      {58, "Datei existiert bereits"},
      {59, "Falsche Datensatzl\x84nge"},
      {61, "Diskette/Festplatte voll"},
      {62,
       "Eingabe \x81"
       "ber das Ende der Datei hinaus"},
      {63, "Datensatznummer falsch"},
      {64, "Dateiname falsch"},
      {67, "Zu viele Dateien"},
      {68, "Ger\x84t nicht verf\x81gbar"},
      {69,
       "\x9A"
       "berlauf des Kommunikationspuffers"},
      {70, "Zugriff verweigert"},
      {71, "Diskette nicht bereit"},
      {72, "Datentr\x84gerfehler"},
      {73, "Leistungsmerkmal nicht verf\x81gbar"},
      {74, "Zwischen Disketten/Festplatten umbenennen "},
      {75, "Pfad/Datei-Zugriffsfehler"},
      {76, "Pfad nicht gefunden"},
      {80, "Leistungsmerkmal entfernt"},
      {255, "Fehler kann nicht ausgegeben werden"},
      {431, "Es gibt keine aktuell aktive Form"},
      {0x8001, "Speicherinhalt f\x81r Zeichenfolge ver\x84ndert/ung\x81ltig"},
      {0x8002, "Nicht gen\x81gend Stapelspeicher"},
  };
  std::map<int, std::string_view> table;
  for (const texts::NumberedText& entry : texts::kErrorMessages) {
    // A number listed twice in the table would vanish in the map without a trace, so the insertion
    // itself must report that it was new.
    EXPECT_TRUE(table.emplace(entry.number, entry.text).second) << "twice: " << entry.number;
  }
  // Comparing whole maps catches a missing entry, a surplus one and a changed text alike, while
  // the order of the table does not matter.
  EXPECT_EQ(table, expected);
  for (const auto& [number, message] : expected) {
    EXPECT_EQ(ErrorMessage(static_cast<ErrorNumber>(number)), message) << number;
  }
}

TEST(RunTimeTexts, ReportBreakKeyWaitAndPromptAreSpelledExactly) {
  std::string middle;
  // The pieces are joined before the comparison, so only the whole text is fixed and not where it
  // is divided.
  for (const std::string_view piece : texts::kReportBeforePlace) middle += piece;
  // Four spaces between KELDA and "an": the module name is eight characters.
  EXPECT_EQ(middle, " in Zeile Keine Zeilennummer in Modul KELDA    an Adresse ");
  EXPECT_EQ(texts::kModuleName, "KELDA   ");
  EXPECT_EQ(texts::kLineEnd, "\r\n");
  EXPECT_EQ(texts::kBreak, "*Unterbrochen*");
  EXPECT_EQ(texts::kKeyWait, "Beliebige Taste zum Fortfahren dr\x81"
                             "cken");
  EXPECT_EQ(texts::kPromptEnd, "? ");
}

TEST(RunTimeTexts, StartupFailuresArePlainAsciiAndSpelledExactly) {
  EXPECT_EQ(texts::kStartupFailure, "Laufzeitfehler ");
  EXPECT_EQ(StartupFailureMessage(startup::kTerminalSetup),
            "Terminal kann nicht eingerichtet werden");
  EXPECT_EQ(StartupFailureMessage(startup::kSignalSetup),
            "Signalbehandlung kann nicht eingerichtet werden");
  EXPECT_EQ(StartupFailureMessage(startup::kOutOfMemory), "Nicht genug Speicher zum Programmstart");
  EXPECT_EQ(StartupFailureMessage(99), "Unbekannter Fehler beim Programmstart");
  for (const texts::NumberedText& entry : texts::kStartupMessages) {
    // Without the cast a byte such as 0x84 is negative where char is signed, here -124, and would
    // pass as less than 0x80.
    for (const char c : entry.text) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << entry.number;
  }
}

TEST(ErrorMessage, EveryRaisedNumberHasItsOwnMessage) {
  const ErrorNumber raised[] = {error::kIllegalFunctionCall, error::kOverflow,
                                error::kOutOfMemory,         error::kDivisionByZero,
                                error::kOutOfStringSpace,    error::kDeviceFault,
                                error::kBadFileNameOrNumber, error::kFileNotFound,
                                error::kBadFileMode,         error::kFileAlreadyOpen,
                                error::kDeviceIoError,       error::kDiskFull,
                                error::kInputPastEnd,        error::kBadFileName,
                                error::kTooManyFiles,        error::kDeviceUnavailable,
                                error::kPermissionDenied,    error::kDiskNotReady,
                                error::kDiskMediaError,      error::kPathFileAccessError,
                                error::kPathNotFound};
  // A number missing from the table would be answered with this text, so differing from it proves
  // an entry.
  const std::string_view fallback = ErrorMessage(error::kCannotReport);
  for (ErrorNumber number : raised) EXPECT_NE(ErrorMessage(number), fallback) << number;
}

TEST(ErrorMessage, NumbersOutsideTheTableGetTheMessageOf255) {
  // The values sit in the gaps and next to the edges: 1 and 3 around 2, 81 after 80, 256 after
  // 255, 430 before 431, 0x8000 before 0x8001.
  const ErrorNumber outside[] = {0, 1, 3, 81, 256, 430, 0x7FFF, 0x8000, 0x800D, 0xFFFF};
  for (ErrorNumber number : outside) {
    EXPECT_EQ(ErrorMessage(number), ErrorMessage(error::kCannotReport)) << number;
  }
}

}  // namespace
}  // namespace kelda::runtime
