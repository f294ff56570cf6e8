// The value of a line typed in answer to a prompt.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/base/text.h"

namespace kelda::tool {

// The text value of `typed_line`: leading blanks skipped; a value that begins
// with a double quote runs to the next double quote (or the end of the line),
// any other value to the first comma (or the end), without trailing blanks.
// Letter case is kept. Empty when the line holds something after the value
// other than blanks, and the line must be typed again.
std::optional<runtime::Text> TypedValue(std::string_view typed_line);

}  // namespace kelda::tool
