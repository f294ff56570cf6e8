// The text rules of the program: upper-casing by code page 850 and the
// markers of the renumbering pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/base/text.h"

namespace kelda::tool {

using runtime::Text;

// Every byte mapped by itself, the length kept: a-z, and the 32 lower-case
// letters of code page 850 that have an upper-case partner (0x98 ÿ becomes
// Y, 0xA6 ª A, 0xA7 º O). Every other byte stays.
Text Cp850UpperCase(std::string_view text);
char Cp850UpperCase(char c) noexcept;
// Every byte that Cp850UpperCase maps to `upper`, in increasing order.
Text BytesUpperCasingTo(char upper);

// The markers of the renumbering pass, sought in the upper-cased line.
inline constexpr std::string_view kAreaHeaderMarker = "[AREA.";
inline constexpr std::string_view kLayerMarker = "LAYER=";
// The markers as the pass writes them, which is how the marked lines of a
// library mostly begin.
inline constexpr std::string_view kHeaderStart = "[Area.";
inline constexpr std::string_view kLayerStart = "Layer=";

enum class LineMarker { kNone, kAreaHeader, kLayer };
// Which marker Cp850UpperCase(line) contains, the area header marker winning
// over the layer marker.
LineMarker FindMarkers(std::string_view line) noexcept;

}  // namespace kelda::tool
