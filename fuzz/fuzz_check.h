// Stops a fuzz run at a broken invariant, naming it.
#pragma once

#include <cstdio>
#include <cstdlib>

// Works without NDEBUG mattering, unlike assert, and aborts so that a fuzzer or the replay sees
// the failure. The do-while makes it a single statement, so it can follow an unbraced if.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
