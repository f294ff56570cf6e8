// The one-line German report with which an uncaught run-time error ends the
// program, and the line with which a failed start ends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The report bytes: CR LF, the message, where the error arose, the place as
// "XXXX:YYYY" (four upper-case hexadecimal digits each), CR LF. The program
// carries no line numbers, so the report always says so. A missing place
// shows as 0000:0000.
std::string ErrorReport(ErrorNumber number, const std::optional<Place>& place);

// CR LF, "Laufzeitfehler ", the number and its start-up message, CR LF.
std::string StartupFailureReport(int number);

}  // namespace kelda::runtime
