#include "tool/shown_bytes.h"

#include <optional>

#include "runtime/base/utf8.h"

namespace kelda::tool {
namespace {

namespace utf8 = runtime::utf8;

void AppendEscaped(std::string_view bytes, std::string& shown) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xF];
  }
}

bool IsAsciiControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool IsC1(char32_t code_point) {
  return code_point >= 0x80 && code_point <= 0x9F;
}

bool IsSurrogate(char32_t code_point) {
  return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// The length of the character at the start of `bytes` and whether it is
// shown as it is; an invalid byte is a character of one byte, not shown.
struct Character {
  std::size_t length;
  bool shown;
};

Character Utf8CharacterAt(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  if (lead < 0x80) return {1, !IsAsciiControl(lead)};
  const std::optional<utf8::Decoded> decoded = utf8::DecodeFirst(bytes);
  if (!decoded || IsSurrogate(decoded->code_point)) return {1, false};
  return {decoded->length, !IsC1(decoded->code_point)};
}

Character Cp850CharacterAt(std::string_view bytes) {
  const auto byte = static_cast<unsigned char>(bytes.front());
  return {1, byte < 0x80 && !IsAsciiControl(byte)};
}

}  // namespace

std::string ShownBytes(std::string_view bytes, TextEncoding encoding) {
  std::string shown;
  shown.reserve(bytes.size());
  while (!bytes.empty()) {
    const Character character =
        encoding == TextEncoding::kUtf8 ? Utf8CharacterAt(bytes) : Cp850CharacterAt(bytes);
    const std::string_view taken = bytes.substr(0, character.length);
    if (character.shown) {
      shown += taken;
    } else {
      AppendEscaped(taken, shown);
    }
    bytes.remove_prefix(character.length);
  }
  return shown;
}

}  // namespace kelda::tool
