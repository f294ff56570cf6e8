// The text rules of the program: upper-casing by code page 850, containment,
// cutting, trimming, joining, equality and the decimal text of a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/base/text.h"

namespace kelda::tool {

using runtime::Text;

// The upper-case form of one byte: a-z, and the 32 lower-case letters of code
// page 850 that have an upper-case partner (0x98 ÿ becomes Y, 0xA6 ª A, 0xA7 º O).
std::uint8_t UpperCaseByte(std::uint8_t byte) noexcept;
// Maps every byte by UpperCaseByte; the length stays.
Text UpperCase(std::string_view text);

// Whether `sought` occurs in `text` at any position, bytes compared exactly.
bool Contains(std::string_view text, std::string_view sought) noexcept;
// Contains(UpperCase(text), sought), without building the upper-cased copy.
bool UpperCaseContains(std::string_view text, std::string_view sought) noexcept;

// A sought text made ready once for many UpperCaseContains tests: the byte to
// look for first is chosen when it is made. `sought` must outlive it.
class UpperCaseSought {
 public:
  explicit UpperCaseSought(std::string_view sought) noexcept;
  // UpperCaseContains(text, sought).
  bool FoundIn(std::string_view text) const noexcept;

 private:
  std::string_view sought_;
  // The position in `sought_` whose byte the fewest bytes upper-case to, how
  // many do, and the first of them.
  std::size_t anchor_ = 0;
  std::uint8_t anchor_source_count_ = 0;
  std::uint8_t anchor_source_ = 0;
};

// The markers of the renumbering pass, sought in the upper-cased line.
inline constexpr std::string_view kAreaHeaderMarker = "[AREA.";
inline constexpr std::string_view kLayerMarker = "LAYER=";

enum class LineMarker { kNone, kAreaHeader, kLayer };
// Which marker the upper-cased line contains, the area header marker winning
// over the layer marker: the answer of UpperCaseContains for both, in one scan.
LineMarker FindMarkers(std::string_view line) noexcept;

// The first / last min(n, length) bytes.
Text FirstCharacters(std::string_view text, std::size_t n);
Text LastCharacters(std::string_view text, std::size_t n);
// Removes the spaces (0x20) at the start of the text.
Text RemoveLeadingBlanks(std::string_view text);
// `first` followed by `second`; raises 5 when that would exceed the longest text.
Text Join(std::string_view first, std::string_view second);
// Same length and same bytes.
bool Equal(std::string_view a, std::string_view b) noexcept;
// A blank, then the plain decimal digits of `number`.
Text DecimalText(std::uint64_t number);

}  // namespace kelda::tool
