// The German messages of the run-time error numbers, and of the failures that
// stop the program before it has started.
#pragma once

#include <string_view>

#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

// The message of `number` in code page 850; a number without a message of its
// own gets the message of 255.
std::string_view ErrorMessage(ErrorNumber number) noexcept;

// Why the program could not start; the number follows "Laufzeitfehler ".
namespace startup {
inline constexpr int kTerminalSetup = 1;  // the terminal cannot be taken over
inline constexpr int kSignalSetup = 2;    // the signal handlers cannot be installed
inline constexpr int kOutOfMemory = 3;    // no memory for the program's own state
}  // namespace startup

// The message of a start-up failure, plain ASCII: it is written before the
// console exists, so no code page translation stands between it and the terminal.
std::string_view StartupFailureMessage(int number) noexcept;

}  // namespace kelda::runtime
