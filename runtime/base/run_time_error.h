// Run-time errors: the numbered failures of run-time operations, and the place
// in the program at which the failing operation was called.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace kelda::runtime {

using ErrorNumber = std::uint16_t;

// The error numbers, each with its message in run_time_texts.h. The
// run-time raises those of the first group; the others have a message only.
// Numbers from 0x8000 up are internal conditions.
namespace error {
inline constexpr ErrorNumber kIllegalFunctionCall = 5;
inline constexpr ErrorNumber kOverflow = 6;
inline constexpr ErrorNumber kOutOfMemory = 7;
inline constexpr ErrorNumber kDivisionByZero = 11;
inline constexpr ErrorNumber kOutOfStringSpace = 14;
inline constexpr ErrorNumber kDeviceFault = 25;
inline constexpr ErrorNumber kBadFileNameOrNumber = 52;
inline constexpr ErrorNumber kFileNotFound = 53;
inline constexpr ErrorNumber kBadFileMode = 54;
inline constexpr ErrorNumber kFileAlreadyOpen = 55;
inline constexpr ErrorNumber kDeviceIoError = 57;
inline constexpr ErrorNumber kDiskFull = 61;
inline constexpr ErrorNumber kInputPastEnd = 62;
inline constexpr ErrorNumber kBadFileName = 64;
inline constexpr ErrorNumber kTooManyFiles = 67;
inline constexpr ErrorNumber kDeviceUnavailable = 68;
inline constexpr ErrorNumber kPermissionDenied = 70;
inline constexpr ErrorNumber kDiskNotReady = 71;
inline constexpr ErrorNumber kDiskMediaError = 72;
inline constexpr ErrorNumber kPathFileAccessError = 75;
inline constexpr ErrorNumber kPathNotFound = 76;
inline constexpr ErrorNumber kCannotReport = 255;

inline constexpr ErrorNumber kSyntaxError = 2;
inline constexpr ErrorNumber kSubscriptOutOfRange = 9;
inline constexpr ErrorNumber kDuplicateDefinition = 10;
inline constexpr ErrorNumber kTypeMismatch = 13;
inline constexpr ErrorNumber kStringFormulaTooComplex = 16;
inline constexpr ErrorNumber kDeviceTimeout = 24;
inline constexpr ErrorNumber kOutOfPaper = 27;
inline constexpr ErrorNumber kVariableRequired = 40;
inline constexpr ErrorNumber kInternalError = 51;
inline constexpr ErrorNumber kFileAlreadyExists = 58;
inline constexpr ErrorNumber kBadRecordLength = 59;
inline constexpr ErrorNumber kBadRecordNumber = 63;
inline constexpr ErrorNumber kCommunicationBufferOverflow = 69;
inline constexpr ErrorNumber kFeatureUnavailable = 73;
inline constexpr ErrorNumber kRenameAcrossDisks = 74;
inline constexpr ErrorNumber kFeatureRemoved = 80;
inline constexpr ErrorNumber kNoActiveForm = 431;

inline constexpr ErrorNumber kFirstInternal = 0x8000;
inline constexpr ErrorNumber kStringSpaceCorrupt = 0x8001;
inline constexpr ErrorNumber kOutOfStackSpace = 0x8002;
// Marks the end by Ctrl-C or Ctrl-Break as abnormal; never reported.
inline constexpr ErrorNumber kBreakMarker = 0x800D;
}  // namespace error

// Where a failing operation was called: "XXXX:YYYY" in the error report.
// `code` names the source file of the call, `offset` its line. Both are
// derived from the call site alone, so one place always gives the same values.
struct Place {
  std::uint16_t code = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// Where a run-time operation was called from. As a default argument,
// `CallSite::current()` stands for the call site of the function.
struct CallSite {
  const char* file = "";
  unsigned line = 0;

  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) noexcept {
    return CallSite{file, line};
  }
};

Place PlaceOf(const CallSite& where) noexcept;

// The failure of a run-time operation. It abandons the operation in which it
// arose and carries its number; the place is attached by the first public
// operation it passes through on its way out (the call site in the program).
class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(ErrorNumber number) noexcept : number_(number) {}

  ErrorNumber number() const noexcept { return number_; }
  bool is_internal() const noexcept { return number_ >= error::kFirstInternal; }
  const std::optional<Place>& place() const noexcept { return place_; }

  // Keeps the first place attached: the innermost call site wins.
  void AttachPlace(Place place) noexcept {
    if (!place_) place_ = place;
  }

  const char* what() const noexcept override { return "kelda run-time error"; }

 private:
  ErrorNumber number_;
  std::optional<Place> place_;
};

// Raises the error. Every failing run-time operation ends here; the program
// end keeps the number of the error it reports (its LastError).
[[noreturn]] void RaiseRunTimeError(ErrorNumber number);

// Runs `operation`; a RunTimeError leaving it gets `where` as its place.
template <typename Operation>
decltype(auto) AtCallSite(const CallSite& where, Operation&& operation) {
  try {
    return std::forward<Operation>(operation)();
  } catch (RunTimeError& failure) {
    failure.AttachPlace(PlaceOf(where));
    throw;
  }
}

// Ctrl-C or Ctrl-Break while a typed line is read (or byte 3 from redirected
// standard input). Thrown by the console once the cursor stands behind the
// typed text; the program ends through the break end.
struct BreakRequest {};

// A termination signal (SIGTERM, SIGHUP, SIGQUIT) that arrived and was recorded.
// The program closes its channels, gives the terminal back and ends as the signal would.
struct TerminationRequest {
  int signal_number;
};

// The program cannot start on this system (for example the terminal cannot be
// set up). Reported as "Laufzeitfehler " and a numbered message.
struct StartupFailure {
  int number;
};

// Why the program could not start: the number of a StartupFailure.
namespace startup {
inline constexpr int kTerminalSetup = 1;  // the terminal cannot be taken over
inline constexpr int kSignalSetup = 2;    // the signal handlers cannot be installed
inline constexpr int kOutOfMemory = 3;    // no memory for the program's own state
}  // namespace startup

}  // namespace kelda::runtime
