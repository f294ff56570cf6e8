// The error report as tests see it: its line, and the place in it, whose
// values the program derives and tests check only by their form.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/base/run_time_texts.h"

namespace kelda::testing {

// "XXXX:YYYY": four upper-case hexadecimal digits, a colon and four more.
inline constexpr std::size_t kPlaceSize = 9;

inline bool IsPlace(std::string_view text) {
  if (text.size() != kPlaceSize) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool fits = at == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!fits) return false;
  }
  return true;
}

// The report line of `message` up to its place: a line end, the message,
// where it arose.
inline std::string ReportBeforePlace(std::string_view message) {
  std::string line = std::string(runtime::texts::kLineEnd) + std::string(message);
  for (const std::string_view piece : runtime::texts::kReportBeforePlace) line += piece;
  return line;
}

// Whether `output` ends with the report of `message`: a line end, the
// message, where it arose, a well-formed place, a line end.
inline ::testing::AssertionResult EndsWithReport(std::string_view output,
                                                 std::string_view message) {
  const std::string line = ReportBeforePlace(message);
  const std::size_t size = line.size() + kPlaceSize + 2;
  const std::string_view tail = output.substr(output.size() - std::min(size, output.size()));
  if (!tail.starts_with(line) || !tail.ends_with("\r\n") ||
      !IsPlace(tail.substr(line.size(), kPlaceSize))) {
    return ::testing::AssertionFailure() << "no report of " << ::testing::PrintToString(message)
                                         << " at the end of " << ::testing::PrintToString(output);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kelda::testing
