/*
 * Compares reports byte for byte. The messages of the run-time report are written out here as
 * literals, so a changed entry in the text table shows up as a failure. The expected start-up
 * reports take their messages from that table instead, and those tests check the order of the
 * pieces, the number and the cutting at a small buffer.
 */
#include "runtime/ends/error_report.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "runtime/base/run_time_texts.h"

namespace kelda::runtime {
namespace {

// The report line as a person reads it, written out whole: a line end, the
// message, the pieces where a line number would stand (four spaces between
// KELDA and "an"), the place, a line end. Umlauts and the sharp s are code
// page 850 bytes (0x81 u, 0x84 a, 0x94 o, 0x9A U, 0xE1 sharp s).
constexpr std::string_view kMiddle = " in Zeile Keine Zeilennummer in Modul KELDA    an Adresse ";

// An error number and the message its report shows.
struct ReportCase {
  ErrorNumber number;
  std::string_view message;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its error number
// instead of dumping the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << "error " << c.number;
}

class ErrorReportLine : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportLine, IsLineEndMessagePlaceLineEnd) {
  const ReportCase& c = GetParam();
  // The two halves differ in each digit position and contain letters, so swapped halves or
  // lower-case digits would fail; 0x0C3D also needs its leading zero.
  EXPECT_EQ(ErrorReport(c.number, Place{0x1A2B, 0x0C3D}),
            "\r\n" + std::string(c.message) + std::string(kMiddle) + "1A2B:0C3D\r\n");
}

// A hexadecimal escape takes in every hexadecimal digit behind it, so a literal is split where the
// next letter is one of a to f: written in one piece, \x9A and "berlauf" would read the b and the
// e as part of the number. "unzul\x84ssig" needs no split, because s is not a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ErrorReportLine,
    ::testing::Values(
        ReportCase{2, "Syntaxfehler"}, ReportCase{5, "Funktionsaufruf unzul\x84ssig"},
        ReportCase{6,
                   "\x9A"
                   "berlauf"},
        ReportCase{7, "Nicht gen\x81gend Speicher"},
        ReportCase{9,
                   "Index au\xE1"
                   "erhalb des definierten Bereichs"},
        ReportCase{10, "Doppelte Definition"}, ReportCase{11, "Division durch Null"},
        ReportCase{13, "Datentypen unvertr\x84glich"},
        ReportCase{14, "Speicher f\x81r Zeichenfolge nicht ausreichend"},
        ReportCase{16, "Zeichenfolgenausdruck zu komplex"},
        ReportCase{24,
                   "Zeit\x81"
                   "berschreitung am Ger\x84t aufgetreten"},
        ReportCase{25, "Ger\x84tefehler"}, ReportCase{27, "Papier zu Ende"},
        ReportCase{40, "Variable erforderlich"}, ReportCase{51, "Interner Fehler"},
        ReportCase{52, "Dateiname oder -nummer falsch"}, ReportCase{53, "Datei nicht gefunden"},
        ReportCase{54, "Dateizugriffsmodus falsch"},
        ReportCase{55,
                   "Datei bereits ge\x94"
                   "ffnet"},
        ReportCase{57, "Ger\x84te-E/A-Fehler"}, ReportCase{58, "Datei existiert bereits"},
        ReportCase{59, "Falsche Datensatzl\x84nge"}, ReportCase{61, "Diskette/Festplatte voll"},
        ReportCase{62,
                   "Eingabe \x81"
                   "ber das Ende der Datei hinaus"},
        ReportCase{63, "Datensatznummer falsch"}, ReportCase{64, "Dateiname falsch"},
        ReportCase{67, "Zu viele Dateien"}, ReportCase{68, "Ger\x84t nicht verf\x81gbar"},
        ReportCase{69,
                   "\x9A"
                   "berlauf des Kommunikationspuffers"},
        ReportCase{70, "Zugriff verweigert"}, ReportCase{71, "Diskette nicht bereit"},
        ReportCase{72, "Datentr\x84gerfehler"},
        ReportCase{73, "Leistungsmerkmal nicht verf\x81gbar"},
        ReportCase{74, "Zwischen Disketten/Festplatten umbenennen "},
        ReportCase{75, "Pfad/Datei-Zugriffsfehler"}, ReportCase{76, "Pfad nicht gefunden"},
        ReportCase{80, "Leistungsmerkmal entfernt"},
        ReportCase{255, "Fehler kann nicht ausgegeben werden"},
        ReportCase{431, "Es gibt keine aktuell aktive Form"},
        ReportCase{0x8001, "Speicherinhalt f\x81r Zeichenfolge ver\x84ndert/ung\x81ltig"},
        ReportCase{0x8002, "Nicht gen\x81gend Stapelspeicher"},
        // Numbers without a message of their own.
        ReportCase{0, "Fehler kann nicht ausgegeben werden"},
        ReportCase{3, "Fehler kann nicht ausgegeben werden"},
        ReportCase{1234, "Fehler kann nicht ausgegeben werden"},
        ReportCase{0x800D, "Fehler kann nicht ausgegeben werden"}));

// Only the tail is compared: the message of error 61 is already checked by the parameterized test.
TEST(ErrorReport, MissingPlaceShowsAsZeros) {
  EXPECT_TRUE(ErrorReport(61, std::nullopt).ends_with(std::string(kMiddle) + "0000:0000\r\n"));
}

TEST(ErrorReport, PlaceKeepsLeadingZerosInUpperCase) {
  const std::string before = "\r\nDiskette/Festplatte voll" + std::string(kMiddle);
  // A place given as zero reads the same as a missing one.
  EXPECT_EQ(ErrorReport(61, Place{0, 0}), before + "0000:0000\r\n");
  // Each half is padded by itself: 0xAF gives 00AF and 1 gives 0001.
  EXPECT_EQ(ErrorReport(61, Place{0x00AF, 0x0001}), before + "00AF:0001\r\n");
  EXPECT_EQ(ErrorReport(61, Place{0xFFFF, 0xBEEF}), before + "FFFF:BEEF\r\n");
  EXPECT_EQ(ErrorReport(61, Place{0x1000, 0x0F0E}), before + "1000:0F0E\r\n");
}

std::string StartupReport(int number) {
  std::array<char, kStartupFailureReportSize> buffer;
  // The view points into the local buffer, so the text is copied before the buffer goes out of
  // scope.
  return std::string(StartupFailureReport(number, buffer));
}

TEST(StartupFailureReport, IsNumberedMessageBetweenLineEnds) {
  const std::string failure{texts::kStartupFailure};
  EXPECT_EQ(StartupReport(startup::kTerminalSetup),
            "\r\n" + failure + "1: " + std::string(StartupFailureMessage(1)) + "\r\n");
  // A number of two digits, to show that the number takes only the room it needs.
  EXPECT_EQ(StartupReport(99),
            "\r\n" + failure + "99: " + std::string(StartupFailureMessage(99)) + "\r\n");
}

// Without memory the report is made in a buffer of its own; every message
// fits, and a smaller buffer takes the report's beginning.
TEST(StartupFailureReport, FitsItsBufferAndIsCutAtASmallerOne) {
  for (const texts::NumberedText& entry : texts::kStartupMessages) {
    std::array<char, kStartupFailureReportSize> buffer;
    const std::string_view report = StartupFailureReport(entry.number, buffer);
    // Comparing with the uncut text checks the size constant too: a report longer than 96 bytes
    // would lose its end and differ here.
    EXPECT_EQ(report, "\r\n" + std::string(texts::kStartupFailure) + std::to_string(entry.number) +
                          ": " + std::string(entry.text) + "\r\n");
  }
  // CR LF takes two of the eight bytes, which leaves six for "Laufze"; the number, the message and
  // the closing line end are dropped without an error.
  std::array<char, 8> small;
  EXPECT_EQ(StartupFailureReport(startup::kOutOfMemory, small), "\r\nLaufze");
}

}  // namespace
}  // namespace kelda::runtime
