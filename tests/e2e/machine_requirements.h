// What end-to-end tests need of the machine beyond the program: programs on
// PATH, devices, the locale of the terminal panes. A test whose need is not
// met skips and says why, instead of failing.
#pragma once

#include <string>
#include <string_view>

namespace kelda::e2e {

// Empty when `command` is an executable file in a directory of PATH; else
// why a test that runs it cannot run.
std::string MissingCommand(std::string_view command);
// Empty when `path` exists (a device such as /dev/full); else the reason.
std::string MissingFile(std::string_view path);
// Empty when the terminal tests can run: tmux is installed and the C.UTF-8
// locale that its panes use is there; else the reason.
std::string MissingTerminal();
// Empty when the Windows build can run: KELDA_WINDOWS_EXE names it and wine
// is installed; else the reason. scripts/test-windows sets it.
std::string MissingWindowsBuild();
// The Windows build named by KELDA_WINDOWS_EXE.
std::string WindowsBuild();

// Whether the program is built with the sanitizers, as the tests are.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KELDA_SANITIZED)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace kelda::e2e

// Skips the test (from its body or its SetUp) when `reason` is not empty.
#define KELDA_SKIP_IF_MISSING(reason)                                     \
  if (const std::string kelda_missing = (reason); !kelda_missing.empty()) \
  GTEST_SKIP() << kelda_missing
