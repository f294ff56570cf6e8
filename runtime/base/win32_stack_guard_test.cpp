#include <gtest/gtest.h>

#include <cstdint>

extern "C" std::uintptr_t __stack_chk_guard;  // NOLINT: the compiler's name
extern "C" [[noreturn]] void __stack_chk_fail();  // NOLINT: the compiler's name

namespace {

// Set at the start from the process, not the value it was built with; the
// lowest byte zero.
TEST(Win32StackGuardTest, IsSetForTheProcessBeforeItRuns) {
  EXPECT_NE(__stack_chk_guard, std::uintptr_t{0x2F8A35C7D1E9B604u});
  EXPECT_EQ(__stack_chk_guard & 0xFF, 0u);
  EXPECT_NE(__stack_chk_guard >> 8, 0u);
}

TEST(Win32StackGuardTest, AFailedCheckEndsTheProcessAtOnce) {
  EXPECT_EXIT(__stack_chk_fail(), ::testing::ExitedWithCode(static_cast<int>(0xC0000409)), "");
}

}  // namespace
