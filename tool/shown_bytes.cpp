#include "tool/shown_bytes.h"

#include <optional>
#include <utility>

#include "runtime/base/utf8.h"

namespace kelda::tool {
namespace {

namespace utf8 = runtime::utf8;

// The length of the character at the start of `bytes` and whether it is
// shown as it is; an invalid byte is a character of one byte, not shown.
std::pair<std::size_t, bool> CharacterAt(std::string_view bytes, TextEncoding encoding) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  if (lead < 0x80) return {1, lead >= 0x20 && lead != 0x7F};
  if (encoding == TextEncoding::kCp850) return {1, false};
  const std::optional<utf8::Decoded> decoded = utf8::DecodeFirst(bytes);
  // A lone surrogate is no character; the C1 controls are escaped.
  if (!decoded || (decoded->code_point >= 0xD800 && decoded->code_point <= 0xDFFF)) {
    return {1, false};
  }
  return {decoded->length, decoded->code_point > 0x9F};
}

}  // namespace

std::string ShownBytes(std::string_view bytes, TextEncoding encoding) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto [length, as_it_is] = CharacterAt(bytes, encoding);
    if (as_it_is) {
      shown += bytes.substr(0, length);
    } else {
      for (const char c : bytes.substr(0, length)) {
        const auto byte = static_cast<unsigned char>(c);
        shown.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
      }
    }
    bytes.remove_prefix(length);
  }
  return shown;
}

}  // namespace kelda::tool
