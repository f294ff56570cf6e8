// The one-line German report with which an uncaught run-time error ends the
// program, and the line with which a failed start ends it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The report bytes: CR LF, the message, where the error arose, the place as
// "XXXX:YYYY" (four upper-case hexadecimal digits each), CR LF. The program
// carries no line numbers, so the report always says so. A missing place
// shows as 0000:0000.
std::string ErrorReport(ErrorNumber number, const std::optional<Place>& place);

// Room for every start-up failure report.
inline constexpr std::size_t kStartupFailureReportSize = 96;
// CR LF, "Laufzeitfehler ", the number and its start-up message, CR LF, in
// `buffer`: a start may have no memory left to allocate one. A buffer too
// small takes the report's beginning.
std::string_view StartupFailureReport(int number, std::span<char> buffer) noexcept;

}  // namespace kelda::runtime
