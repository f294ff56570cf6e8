/*
 * Checks how a failure gets its place: the call site is captured, reduced to a file hash and a
 * line, and attached to the error on its way out.
 */
#include "runtime/base/run_time_error.h"

#include <gtest/gtest.h>

namespace kelda::runtime {
namespace {

// The default argument is evaluated where the function is called, so `where` holds the caller's
// line, not this one.
Place PlaceOfCaller(CallSite where = CallSite::current()) {
  return PlaceOf(where);
}

TEST(Place, TheCallSiteOfTheCallerDecides) {
  // This call and the next must stay on adjacent lines, because the offsets are expected to differ
  // by exactly 1.
  const Place first = PlaceOfCaller();
  const Place second = PlaceOfCaller();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.code, second.code);
  EXPECT_EQ(second.offset, first.offset + 1);
}

TEST(Place, DependsOnTheFileNameNotItsDirectory) {
  EXPECT_EQ(PlaceOf({"/home/a/tool/program_flow.cpp", 7}), PlaceOf({"/tmp/b/program_flow.cpp", 7}));
  EXPECT_NE(PlaceOf({"program_flow.cpp", 7}).code, PlaceOf({"renumber_pass.cpp", 7}).code);
}

TEST(RunTimeError, RaisingCarriesTheNumberAndTheFirstPlaceAttachedStays) {
  try {
    AtCallSite({"outer.cpp", 2}, [] {
      AtCallSite({"inner.cpp", 1}, [] { RaiseRunTimeError(error::kDiskFull); });
    });
    FAIL();
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), error::kDiskFull);
    EXPECT_EQ(failure.place(), PlaceOf({"inner.cpp", 1}));
  }
}

}  // namespace
}  // namespace kelda::runtime
