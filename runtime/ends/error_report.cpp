/*
 * Builds the two closing reports from the fixed texts. The run-time report grows a string and so
 * may allocate; the start-up report works only in the caller's buffer and a small array on the
 * stack.
 */
#include "runtime/ends/error_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "runtime/base/run_time_texts.h"

namespace kelda::runtime {
std::string ErrorReport(ErrorNumber number, const std::optional<Place>& place) {
  std::string report{texts::kLineEnd};
  report += ErrorMessage(number);
  for (const std::string_view piece : texts::kReportBeforePlace) report += piece;
  const Place shown = place.value_or(Place{});
  // sizeof counts the terminating zero: ten bytes for nine characters.
  char place_text[sizeof "XXXX:YYYY"];
  std::snprintf(place_text, sizeof place_text, "%04X:%04X", unsigned{shown.code},
                unsigned{shown.offset});
  report += place_text;
  report += texts::kLineEnd;
  return report;
}

std::string_view StartupFailureReport(int number, std::span<char> buffer) noexcept {
  std::size_t length = 0;
  const auto append = [&](std::string_view piece) {
    // `length` never exceeds the buffer, so the difference cannot wrap. With 8 bytes, CR LF takes
    // 2, the next piece is cut to 6 and later ones add nothing.
    const std::size_t taken = std::min(piece.size(), buffer.size() - length);
    std::copy_n(piece.data(), taken, buffer.data() + length);
    length += taken;
  };
  std::array<char, 16> digits;
  const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  append(texts::kLineEnd);
  append(texts::kStartupFailure);
  // At most the array, said so that the compiler sees it too.
  const auto written =
      std::min(static_cast<std::size_t>(converted.ptr - digits.data()), digits.size());
  append(std::string_view(digits.data(), written));
  append(texts::kStartupNumberEnd);
  append(StartupFailureMessage(number));
  append(texts::kLineEnd);
  return std::string_view(buffer.data(), length);
}

}  // namespace kelda::runtime
