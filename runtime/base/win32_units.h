// What the Windows calls take: text in UTF-16 for the wide calls, and no more
// bytes for one read or write than a DWORD can count.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace kelda::runtime {

inline constexpr char32_t kFirstHighSurrogate = 0xD800;
inline constexpr char32_t kFirstLowSurrogate = 0xDC00;
inline constexpr char32_t kLastLowSurrogate = 0xDFFF;

inline bool IsHighSurrogate(char32_t unit) {
  return unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate;
}

inline bool IsLowSurrogate(char32_t unit) {
  return unit >= kFirstLowSurrogate && unit <= kLastLowSurrogate;
}

// Appends the UTF-16 of `point`: one unit, or a surrogate pair past U+FFFF.
inline void AppendUtf16(char32_t point, std::wstring& wide) {
  if (point < 0x10000) {
    wide += static_cast<wchar_t>(point);
    return;
  }
  point -= 0x10000;
  wide += static_cast<wchar_t>(kFirstHighSurrogate + (point >> 10));
  wide += static_cast<wchar_t>(kFirstLowSurrogate + (point & 0x3FF));
}

// The size to ask of one ReadFile or WriteFile for `size` bytes: at most
// 1 GiB. Its callers take what was moved.
inline DWORD TransferSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, std::size_t{1} << 30));
}

}  // namespace kelda::runtime
