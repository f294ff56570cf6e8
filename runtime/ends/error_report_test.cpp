/*
 * Checks both reports against strings put together from the same texts the reports use. Middle
 * supplies the fixed part between message and place, so the tests spell out only the line ends and
 * the digits they are about. The parameterized test covers which message a number shows; the
 * others cover the place and the start-up line.
 */
#include "runtime/ends/error_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/base/run_time_texts.h"

namespace kelda::runtime {
namespace {

// The pieces between the message and the place, one after the other.
std::string Middle() {
  std::string middle;
  for (const std::string_view piece : texts::kReportBeforePlace) middle += piece;
  return middle;
}

constexpr Place kPlace{0x1A2B, 0x0C3D};

// An error number and the number whose message its report shows.
struct ReportCase {
  ErrorNumber number;
  ErrorNumber shown;
};

// GoogleTest finds PrintTo by its argument's type and uses it to describe the case in a failure.
void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << "error " << c.number;
}

class ErrorReportLine : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportLine, IsLineEndMessagePlaceLineEnd) {
  const ReportCase& c = GetParam();
  std::string message;
  for (const texts::NumberedText& entry : texts::kErrorMessages) {
    // The message is looked up in the table by the expected number, not through ErrorMessage, so a
    // wrong choice of message shows.
    if (entry.number == c.shown) message = entry.text;
  }
  // An expected number without a table entry would leave no message to compare with.
  ASSERT_FALSE(message.empty()) << c.shown;
  EXPECT_EQ(ErrorReport(c.number, kPlace), "\r\n" + message + Middle() + "1A2B:0C3D\r\n");
}

// Where the two numbers differ, as for 1234, 0 and the break marker, the report shows the message
// of 255.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ErrorReportLine,
    ::testing::Values(ReportCase{62, 62}, ReportCase{61, 61}, ReportCase{75, 75},
                      ReportCase{255, 255}, ReportCase{1234, 255}, ReportCase{0, 255},
                      ReportCase{74, 74},
                      ReportCase{error::kStringSpaceCorrupt, error::kStringSpaceCorrupt},
                      ReportCase{error::kOutOfStackSpace, error::kOutOfStackSpace},
                      ReportCase{error::kBreakMarker, 255}));

TEST(ErrorReport, MissingPlaceShowsAsZeros) {
  EXPECT_TRUE(ErrorReport(61, std::nullopt).ends_with(Middle() + "0000:0000\r\n"));
}

TEST(ErrorReport, PlaceKeepsLeadingZerosInUpperCase) {
  const std::string before = "\r\n" + std::string(ErrorMessage(61)) + Middle();
  EXPECT_EQ(ErrorReport(61, Place{0, 0}), before + "0000:0000\r\n");
  EXPECT_EQ(ErrorReport(61, Place{0x00AF, 0x0001}), before + "00AF:0001\r\n");
  EXPECT_EQ(ErrorReport(61, Place{0xFFFF, 0xBEEF}), before + "FFFF:BEEF\r\n");
  EXPECT_EQ(ErrorReport(61, Place{0x1000, 0x0F0E}), before + "1000:0F0E\r\n");
}

TEST(StartupFailureReport, IsNumberedMessageBetweenLineEnds) {
  const std::string failure{texts::kStartupFailure};
  EXPECT_EQ(StartupFailureReport(startup::kTerminalSetup),
            "\r\n" + failure + "1: " + std::string(StartupFailureMessage(1)) + "\r\n");
  EXPECT_EQ(StartupFailureReport(99),
            "\r\n" + failure + "99: " + std::string(StartupFailureMessage(99)) + "\r\n");
}

}  // namespace
}  // namespace kelda::runtime
