// The value of a typed line.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/text.h"

namespace kelda::tool {

// The value that a typed line gives, or nothing when the line is rejected
// (something other than blanks follows the value).
std::optional<runtime::Text> TypedValue(std::string_view typed_line);

}  // namespace kelda::tool
