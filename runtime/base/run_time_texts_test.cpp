/*
 * Checks the lookups from number to message, for failed starts and for run-time errors. Start-up
 * messages are compared with literal texts, while error messages are compared only with the one
 * that error::kCannotReport gets, so rewording the error table does not break these tests.
 */
#include "runtime/base/run_time_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kelda::runtime {
namespace {

TEST(RunTimeTexts, StartupFailuresArePlainAsciiAndSpelledExactly) {
  EXPECT_EQ(texts::kStartupFailure, "Laufzeitfehler ");
  EXPECT_EQ(StartupFailureMessage(startup::kTerminalSetup),
            "Terminal kann nicht eingerichtet werden");
  EXPECT_EQ(StartupFailureMessage(startup::kSignalSetup),
            "Signalbehandlung kann nicht eingerichtet werden");
  EXPECT_EQ(StartupFailureMessage(startup::kOutOfMemory), "Nicht genug Speicher zum Programmstart");
  EXPECT_EQ(StartupFailureMessage(99), "Unbekannter Fehler beim Programmstart");
  for (const texts::NumberedText& entry : texts::kStartupMessages) {
    // Where char is signed, a byte such as 0x81 is negative and would pass the comparison without
    // the cast.
    for (const char c : entry.text) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << entry.number;
  }
}

// The list is kept by hand: it holds the first group of error numbers without kCannotReport, whose
// message is the fallback itself. A number added to that group must be added here too, or its
// missing message goes unnoticed.
TEST(ErrorMessage, EveryRaisedNumberHasItsOwnMessage) {
  const ErrorNumber raised[] = {error::kIllegalFunctionCall, error::kOverflow,
                                error::kOutOfMemory,         error::kDivisionByZero,
                                error::kOutOfStringSpace,    error::kDeviceFault,
                                error::kBadFileNameOrNumber, error::kFileNotFound,
                                error::kBadFileMode,         error::kFileAlreadyOpen,
                                error::kDeviceIoError,       error::kDiskFull,
                                error::kInputPastEnd,        error::kBadFileName,
                                error::kTooManyFiles,        error::kDeviceUnavailable,
                                error::kPermissionDenied,    error::kDiskNotReady,
                                error::kDiskMediaError,      error::kPathFileAccessError,
                                error::kPathNotFound};
  const std::string_view fallback = ErrorMessage(error::kCannotReport);
  for (ErrorNumber number : raised) EXPECT_NE(ErrorMessage(number), fallback) << number;
}

TEST(ErrorMessage, NumbersOutsideTheTableGetTheMessageOf255) {
  // Most of these sit beside an entry: 1 and 3 around 2, 81 after 80, 256 after 255, 430 before
  // 431, 0x8000 before 0x8001.
  const ErrorNumber outside[] = {0, 1, 3, 81, 256, 430, 0x7FFF, 0x8000, 0x800D, 0xFFFF};
  for (ErrorNumber number : outside) {
    EXPECT_EQ(ErrorMessage(number), ErrorMessage(error::kCannotReport)) << number;
  }
}

}  // namespace
}  // namespace kelda::runtime
