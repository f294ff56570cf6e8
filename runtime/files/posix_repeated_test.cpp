/*
 * Feeds Repeated scripted errno values and checks both its answer and the number of calls it took.
 */
#include "runtime/files/posix_repeated.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace kelda::runtime {
namespace {

// A call that fails with each of `failures` in turn (0 for success).
struct ScriptedCall {
  std::vector<int> failures;
  std::size_t calls = 0;

  int operator()() {
    // Past the script's end at() throws, so one repeat too many fails the test.
    const int failure = failures.at(calls++);
    if (failure == 0) return 0;
    errno = failure;
    return -1;
  }
};

TEST(RepeatedTest, AnInterruptedCallIsRepeatedUntilItAnswers) {
  const struct {
    std::vector<int> failures;
    int answer;
    std::size_t calls;
  } cases[] = {
      {{0}, 0, 1},
      {{EINTR, EINTR, 0}, 0, 3},
      {{ENOSPC}, ENOSPC, 1},
      {{EINTR, EIO}, EIO, 2},
  };
  for (const auto& c : cases) {
    ScriptedCall call{c.failures};
    // Repeated takes its callable by value; the lambda's reference keeps the count in this `call`,
    // not in a copy.
    EXPECT_EQ(Repeated([&] { return call(); }), c.answer) << c.failures.size();
    EXPECT_EQ(call.calls, c.calls) << c.failures.size();
  }
}

}  // namespace
}  // namespace kelda::runtime
