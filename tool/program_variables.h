// The program-wide variables of the renumbering tool. The line being copied
// is not one of them: the channels copy the lines that pass unchanged
// straight from the read-ahead, and the rule keeps the rewritten forms of
// the others ready.
#pragma once

#include <cstdint>

#include "runtime/base/text.h"

namespace kelda::tool {

struct ProgramVariables {
  // The confirmation answer, cut to its first upper-cased character; reused
  // for the (ignored) line typed at each wait for Enter.
  runtime::Text AnswerText;
  // The number that the next area header receives.
  std::uint64_t AreaCounter = 0;
  // The decimal digits of the number given to the most recent area header;
  // empty until the first header.
  runtime::Text AreaNumberText;
};

}  // namespace kelda::tool
