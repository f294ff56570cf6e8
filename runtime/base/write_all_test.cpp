/*
 * Drives WriteAll with a scripted writer that records what it was handed and answers from a list,
 * so both the result and the exact sequence of calls can be compared.
 */
#include "runtime/base/write_all.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::runtime {
namespace {

struct Answer {
  std::size_t takes;  // at most what is handed
  int failure;
};

struct Case {
  const char* name;
  std::vector<Answer> answers;  // one per call, in order
  int result;
  std::vector<std::string> handed;  // what each call was given
};

// "abcdef" through a writer that answers as the case says.
TEST(WriteAllTest, HandsTheRestUntilAllIsTakenAndStopsAtTheFirstFailure) {
  // In PieceByPiece the writer takes 2, 1 and 3 of the six bytes, so it must see abcdef, then
  // cdef, then def.
  const std::vector<Case> cases = {
      {"AllAtOnce", {{6, 0}}, 0, {"abcdef"}},
      {"PieceByPiece", {{2, 0}, {1, 0}, {3, 0}}, 0, {"abcdef", "cdef", "def"}},
      {"FailureAfterAPiece", {{4, 0}, {0, ENOSPC}}, ENOSPC, {"abcdef", "ef"}},
      {"TakesNothing", {{0, 0}}, EIO, {"abcdef"}},
      {"TakesNothingAfterAPiece", {{5, 0}, {0, 0}}, EIO, {"abcdef", "f"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> handed;
    std::size_t call = 0;
    const int result = WriteAll(std::string_view("abcdef"), [&](std::string_view rest,
                                                                std::size_t& count) {
      handed.emplace_back(rest);
      // No case expects EINVAL, so a call beyond the script shows as a wrong result, and it ends
      // the loop before the list is overrun.
      if (call == c.answers.size()) return EINVAL;  // called once too often
      const Answer answer = c.answers[call++];
      count = answer.takes;
      return answer.failure;
    });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(handed, c.handed) << c.name;
  }
}

TEST(WriteAllTest, NothingToWriteCallsNothing) {
  int calls = 0;
  // The wide view also makes the template compile for a second character type, and the EIO would
  // surface if the writer ran.
  EXPECT_EQ(WriteAll(std::wstring_view(), [&](std::wstring_view, std::size_t&) {
              ++calls;
              return EIO;
            }),
            0);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kelda::runtime
