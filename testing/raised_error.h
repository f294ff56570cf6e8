// The error number that an operation raises, for tests of failures.
#pragma once

#include "runtime/base/run_time_error.h"

namespace kelda::testing {

// The number of the RunTimeError that `operation` raises, 0 when it raises none.
template <typename Operation>
runtime::ErrorNumber ErrorOf(Operation&& operation) {
  try {
    operation();
  } catch (const runtime::RunTimeError& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace kelda::testing
