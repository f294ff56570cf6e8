#include "runtime/ends/error_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelda::runtime {
namespace {

// Everything of the report line after the message, for the place 1A2B:0C3D.
constexpr std::string_view kTail =
    " in Zeile Keine Zeilennummer in Modul KELDA    an Adresse 1A2B:0C3D\r\n";
constexpr Place kPlace{0x1A2B, 0x0C3D};

struct ReportCase {
  ErrorNumber number;
  std::string_view message;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << "error " << c.number;
}

class ErrorReportLine : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportLine, IsLineEndMessagePlaceLineEnd) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(ErrorReport(c.number, kPlace), "\r\n" + std::string(c.message) + std::string(kTail));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ErrorReportLine,
    ::testing::Values(ReportCase{62,
                                 "Eingabe \x81"
                                 "ber das Ende der Datei hinaus"},
                      ReportCase{61, "Diskette/Festplatte voll"},
                      ReportCase{75, "Pfad/Datei-Zugriffsfehler"},
                      ReportCase{255, "Fehler kann nicht ausgegeben werden"},
                      ReportCase{1234, "Fehler kann nicht ausgegeben werden"},
                      ReportCase{0, "Fehler kann nicht ausgegeben werden"},
                      ReportCase{74, "Zwischen Disketten/Festplatten umbenennen "},
                      ReportCase{error::kStringSpaceCorrupt,
                                 "Speicherinhalt f\x81r Zeichenfolge ver\x84ndert/ung\x81ltig"},
                      ReportCase{error::kOutOfStackSpace, "Nicht gen\x81gend Stapelspeicher"},
                      ReportCase{error::kBreakMarker, "Fehler kann nicht ausgegeben werden"}));

TEST(ErrorReport, MissingPlaceShowsAsZeros) {
  EXPECT_TRUE(ErrorReport(61, std::nullopt).ends_with(" an Adresse 0000:0000\r\n"));
}

TEST(FormatPlace, KeepsLeadingZerosInUpperCase) {
  EXPECT_EQ(FormatPlace({0, 0}), "0000:0000");
  EXPECT_EQ(FormatPlace({0x00AF, 0x0001}), "00AF:0001");
  EXPECT_EQ(FormatPlace({0xFFFF, 0xBEEF}), "FFFF:BEEF");
  EXPECT_EQ(FormatPlace({0x1000, 0x0F0E}), "1000:0F0E");
}

TEST(StartupFailureReport, IsNumberedMessageBetweenLineEnds) {
  EXPECT_EQ(StartupFailureReport(1),
            "\r\nLaufzeitfehler 1: Terminal kann nicht eingerichtet werden\r\n");
  EXPECT_EQ(StartupFailureReport(99),
            "\r\nLaufzeitfehler 99: Unbekannter Fehler beim Programmstart\r\n");
}

}  // namespace
}  // namespace kelda::runtime
