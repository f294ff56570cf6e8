/*
 * Builds the two closing messages as strings from the shared texts, with a line end before and
 * after each; nothing is written out here.
 */
#include "runtime/ends/error_report.h"

#include <cstdio>

#include "runtime/base/run_time_texts.h"

namespace kelda::runtime {
namespace {

// The place as "XXXX:YYYY": four upper-case hexadecimal digits each.
std::string FormatPlace(Place place) {
  // The size of the literal counts its terminating NUL, so the 10 bytes hold nine characters and
  // the NUL that snprintf adds; 0x00AF and 1 give 00AF:0001.
  char text[sizeof "XXXX:YYYY"];
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned{place.code}, unsigned{place.offset});
  return text;
}

}  // namespace

std::string ErrorReport(ErrorNumber number, const std::optional<Place>& place) {
  std::string report{texts::kLineEnd};
  report += ErrorMessage(number);
  for (const std::string_view piece : texts::kReportBeforePlace) report += piece;
  report += FormatPlace(place.value_or(Place{}));
  report += texts::kLineEnd;
  return report;
}

std::string StartupFailureReport(int number) {
  std::string report{texts::kLineEnd};
  report += texts::kStartupFailure;
  report += std::to_string(number);
  report += texts::kStartupNumberEnd;
  report += StartupFailureMessage(number);
  report += texts::kLineEnd;
  return report;
}

}  // namespace kelda::runtime
