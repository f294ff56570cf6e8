// Where the console's code page 850 meets the character set of a terminal:
// the bytes that show each cell, and the code page 850 byte of each byte
// typed. A UTF-8 terminal gets the glyphs of code page 850 from the own
// table; a set of one byte a character gets, for each glyph, the set's byte
// for it, made once from what the set says of itself.
//
// Whatever the set says, a cell never reaches the terminal as a control
// code: no byte below 0x20, no 0x7F and none of the C1 codes 0x80 to 0x9F,
// which would move the cursor or make a terminal answer. Each cell takes
// exactly one column.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelda::runtime {

class TerminalCharset {
 public:
  // What a set of one byte a character says of itself, asked once for each
  // glyph and each byte while the tables are made: the set's bytes for a
  // code point (transliterated where the set can, empty where it has
  // nothing), and the code point of one of its bytes.
  using EncodeInSet = std::function<std::string(char32_t code_point)>;
  using DecodeInSet = std::function<std::optional<char32_t>(std::uint8_t byte)>;

  // UTF-8: every cell as the UTF-8 form of its code page 850 glyph; typed
  // characters arrive as UTF-8 and are decoded by the key decoder.
  static TerminalCharset Utf8();
  // Printable ASCII alone, with the plain letters for the marked ones.
  static TerminalCharset Ascii();
  // A set of one byte a character. A cell shows as the single byte that
  // `encode` gives for its glyph when that byte is printable (and not a "?"
  // standing in for something else); otherwise as the plain ASCII form of
  // the glyph (a for ä, + for a box corner) where there is one; otherwise
  // as "?". Printable ASCII always shows as itself. A typed byte from 0x80
  // up is the code page 850 byte of the character that `decode` gives, when
  // code page 850 has that character.
  static TerminalCharset OneBytePerCharacter(const EncodeInSet& encode, const DecodeInSet& decode);

  bool utf8() const noexcept { return utf8_; }

  // The bytes that show a cell holding `cell`.
  std::string_view Shown(std::uint8_t cell) const noexcept;

  // The code page 850 byte of a typed byte from 0x80 up in a set of one byte
  // a character; nothing when code page 850 lacks its character (and always
  // nothing in UTF-8, where such a byte is part of a longer character).
  std::optional<std::uint8_t> Typed(std::uint8_t byte) const noexcept;

 private:
  struct ShownBytes {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
  };

  TerminalCharset() = default;

  bool utf8_ = false;
  std::array<ShownBytes, 256> shown_{};
  // For the bytes 0x80 to 0xFF; 0 where the byte types no character (code
  // page 850's byte 0 is never a typed character).
  std::array<std::uint8_t, 128> typed_{};
};

}  // namespace kelda::runtime
