// The stack protector's guard and its failure for the MinGW build, here
// rather than in the compiler's libssp, which seeds the guard through
// ADVAPI32: the program imports the kernel and the C run-time alone.
//
// The guard is set before any other constructor runs, from what the kernel
// tells of this one process: the performance counter, the clock, the ids of
// the process and the thread, and where the system placed the stack and the
// program (both randomized); mixed so that every bit depends on all of them.
// A check that fails ends the process at once, as an overwritten stack
// should, with the code the system gives a stack buffer overrun.
#include <windows.h>

#include <cstdint>

namespace {

std::uint64_t Mixed(std::uint64_t value) noexcept {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9u;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBu;
  value ^= value >> 31;
  return value;
}

constexpr DWORD kStackBufferOverrun = 0xC0000409;

}  // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = 0x2F8A35C7D1E9B604u;  // NOLINT: the compiler's name

[[noreturn]] void __stack_chk_fail() {  // NOLINT: the compiler's name
  TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  __builtin_unreachable();
}

}  // extern "C"

namespace {

__attribute__((constructor(101), no_stack_protector)) void SetStackGuard() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  int on_the_stack = 0;
  std::uint64_t seed = static_cast<std::uint64_t>(counter.QuadPart);
  seed = Mixed(seed ^ ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
  seed = Mixed(seed ^ ((static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) |
                       GetCurrentThreadId()));
  seed = Mixed(seed ^ reinterpret_cast<std::uintptr_t>(&on_the_stack));
  seed = Mixed(seed ^ reinterpret_cast<std::uintptr_t>(&SetStackGuard));
  // A zero byte at the bottom stops a string copy that runs over the guard.
  __stack_chk_guard = static_cast<std::uintptr_t>(seed & ~std::uint64_t{0xFF});
}

}  // namespace
