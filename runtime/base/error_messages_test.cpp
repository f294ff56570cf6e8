/*
 * Checks the lookup from error number to message from three sides: the exact bytes of texts with
 * German letters, a text other than the fallback for the listed numbers, and the fallback itself
 * for numbers without an entry.
 */
#include "runtime/base/error_messages.h"

#include <gtest/gtest.h>

namespace kelda::runtime {
namespace {

// The umlauts and the sharp s are single code page 850 bytes.
TEST(ErrorMessage, SpellsGermanLettersInCodePage850) {
  // The literal is split because a hex escape takes in every hex digit after it: the b would join
  // \x9A, as would the e after \xE1 and the f after \x94. In \x84ssig the s is no hex digit, so no
  // split is needed.
  EXPECT_EQ(ErrorMessage(error::kOverflow),
            "\x9A"
            "berlauf");
  EXPECT_EQ(ErrorMessage(9),
            "Index au\xE1"
            "erhalb des definierten Bereichs");
  EXPECT_EQ(ErrorMessage(error::kFileAlreadyOpen),
            "Datei bereits ge\x94"
            "ffnet");
  EXPECT_EQ(ErrorMessage(error::kIllegalFunctionCall), "Funktionsaufruf unzul\x84ssig");
}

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
  // 255 cannot be in the list above, since its own message is the fallback.
  const std::string_view fallback = ErrorMessage(error::kCannotReport);
  for (ErrorNumber number : raised) EXPECT_NE(ErrorMessage(number), fallback) << number;
}

TEST(ErrorMessage, NumbersOutsideTheTableGetTheMessageOf255) {
  // Gaps and edges of the table: 3 lies between entries 2 and 5, 256 and 430 between 255 and 431,
  // and 0x8000 just before 0x8001.
  const ErrorNumber outside[] = {0, 1, 3, 81, 256, 430, 0x7FFF, 0x8000, 0x800D, 0xFFFF};
  for (ErrorNumber number : outside) {
    EXPECT_EQ(ErrorMessage(number), "Fehler kann nicht ausgegeben werden") << number;
  }
}

}  // namespace
}  // namespace kelda::runtime
