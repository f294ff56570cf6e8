// Windows failures (the codes of GetLastError) in the terms of os_error.h.
//
// Each code becomes the errno value of the same meaning, so that the one
// mapping in os_error.cpp decides every error number, step by step, on every
// system. Codes for which errno has no value of that meaning on every system
// (a drive not ready, an unknown medium, a write fault) become the values of
// os_failure. Every distinction the error tables make survives the way
// through errno: a sharing or lock violation (EBUSY, EAGAIN) stays apart from
// access denied (EACCES), a missing file (ENOENT) from a missing path
// (ENOTDIR), a full disk (ENOSPC) from a full directory (ENOSPC at the
// creation, where os_error.cpp tells them apart by the step).
#pragma once

namespace kelda::runtime {

// The errno-like value for a Win32 error code (a DWORD); a code without a
// meaning of its own becomes EINVAL, which every step takes as "any other
// refusal".
int ErrnoForWin32Error(unsigned long win32_error) noexcept;

}  // namespace kelda::runtime
