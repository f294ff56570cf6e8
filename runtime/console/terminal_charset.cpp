#include "runtime/console/terminal_charset.h"

#include <algorithm>

#include "runtime/base/utf8.h"
#include "runtime/console/cp850.h"

namespace kelda::runtime {
namespace {

constexpr char kMissing = '?';

// The plain forms of U+00A0 to U+00FF; 0 where there is none.
constexpr std::array<char, 0x60> kPlainLatin1 = {
    ' ', '!', 'c', 0,   0,    'Y', '|', 0,    // U+00A0
    '"', 0,   'a', '<', '-',  '-', 0,   '-',  // U+00A8
    0,   0,   '2', '3', '\'', 'u', 0,   '.',  // U+00B0
    ',', '1', 'o', '>', 0,    0,   0,   0,    // U+00B8
    'A', 'A', 'A', 'A', 'A',  'A', 'A', 'C',  // U+00C0
    'E', 'E', 'E', 'E', 'I',  'I', 'I', 'I',  // U+00C8
    'D', 'N', 'O', 'O', 'O',  'O', 'O', 'x',  // U+00D0
    'O', 'U', 'U', 'U', 'U',  'Y', 0,   's',  // U+00D8
    'a', 'a', 'a', 'a', 'a',  'a', 'a', 'c',  // U+00E0
    'e', 'e', 'e', 'e', 'i',  'i', 'i', 'i',  // U+00E8
    'd', 'n', 'o', 'o', 'o',  'o', 'o', 0,    // U+00F0
    'o', 'u', 'u', 'u', 'u',  'y', 0,   'y',  // U+00F8
};

// The plain forms of the other glyphs; the box drawing glyphs missing here
// are corners and crossings, "+".
struct PlainForm {
  char32_t glyph;
  char plain;
};
constexpr std::array<PlainForm, 30> kPlainOthers{{
    {U'ı', 'i'}, {U'ƒ', 'f'}, {U'‗', '_'}, {U'•', '*'}, {U'☼', '*'}, {U'‼', '!'},
    {U'←', '<'}, {U'◄', '<'}, {U'→', '>'}, {U'►', '>'}, {U'↑', '^'}, {U'▲', '^'},
    {U'↓', 'v'}, {U'▼', 'v'}, {U'↔', '-'}, {U'▬', '-'}, {U'↕', '|'}, {U'↨', '|'},
    {U'○', 'o'}, {U'▀', '#'}, {U'▄', '#'}, {U'█', '#'}, {U'░', '#'}, {U'▒', '#'},
    {U'▓', '#'}, {U'■', '#'}, {U'─', '-'}, {U'═', '='}, {U'│', '|'}, {U'║', '|'},
}};

// A byte that a terminal shows as one character in any set: printable ASCII
// or the upper half past the C1 codes.
bool IsPrintable(std::uint8_t byte) noexcept {
  // The gap from 0x7F to 0x9F is left out on purpose: a set's byte that lands there is refused and
  // the cell falls back to a plain form.
  return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

bool IsPrintableAscii(char32_t code_point) noexcept {
  return code_point >= 0x20 && code_point < 0x7F;
}

// The plain ASCII form that stands in for a code page 850 glyph on a
// terminal that lacks it; 0 when there is none.
char PlainFormOf(char32_t glyph) noexcept {
  if (IsPrintableAscii(glyph)) return static_cast<char>(glyph);
  if (glyph >= 0xA0 && glyph <= 0xFF) return kPlainLatin1[glyph - 0xA0];
  for (const PlainForm& form : kPlainOthers) {
    if (form.glyph == glyph) return form.plain;
  }
  if (glyph >= U'─' && glyph <= U'╿') return '+';
  return 0;
}

}  // namespace

TerminalCharset TerminalCharset::Utf8() {
  TerminalCharset charset;
  charset.utf8_ = true;
  // The counter is wider than a byte because a std::uint8_t would wrap at 255 and never reach
  // 0x100.
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    std::string bytes;
    utf8::Append(Cp850Glyph(static_cast<std::uint8_t>(cell)), bytes);
    ShownBytes& shown = charset.shown_[cell];
    // No length check is needed here: a code point takes at most four bytes in UTF-8, the size of
    // the array.
    std::copy(bytes.begin(), bytes.end(), shown.bytes.begin());
    shown.length = static_cast<std::uint8_t>(bytes.size());
  }
  return charset;
}

TerminalCharset TerminalCharset::Ascii() {
  return OneBytePerCharacter(
      [](char32_t code_point) {
        return code_point < 0x80 ? std::string(1, static_cast<char>(code_point)) : std::string();
      },
      [](std::uint8_t) { return std::optional<char32_t>(); });
}

TerminalCharset TerminalCharset::OneBytePerCharacter(const EncodeInSet& encode,
                                                     const DecodeInSet& decode) {
  TerminalCharset charset;
  for (unsigned cell = 0; cell < 0x100; ++cell) {
    const char32_t glyph = Cp850Glyph(static_cast<std::uint8_t>(cell));
    char byte = kMissing;
    if (IsPrintableAscii(glyph)) {
      byte = static_cast<char>(glyph);
    } else if (const std::string in_set = encode(glyph);
               in_set.size() == 1 && IsPrintable(static_cast<std::uint8_t>(in_set[0])) &&
               in_set[0] != kMissing) {
      // A "?" from the set is refused above so that ä can still become "a"; the real question mark
      // was already taken as printable ASCII.
      byte = in_set[0];
    } else if (const char plain = PlainFormOf(glyph); plain != 0) {
      byte = plain;
    }
    charset.shown_[cell].bytes[0] = byte;
    charset.shown_[cell].length = 1;
  }
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const std::optional<char32_t> code_point = decode(static_cast<std::uint8_t>(byte));
    const std::optional<std::uint8_t> cp850 = code_point ? Cp850ByteFor(*code_point) : std::nullopt;
    // Zero marks both a byte the set cannot decode and a character that code page 850 lacks.
    charset.typed_[byte - 0x80] = cp850.value_or(0);
  }
  return charset;
}

std::string_view TerminalCharset::Shown(std::uint8_t cell) const noexcept {
  // The view points into this object's own table, so it must not outlive the charset.
  const ShownBytes& shown = shown_[cell];
  return {shown.bytes.data(), shown.length};
}

std::optional<std::uint8_t> TerminalCharset::Typed(std::uint8_t byte) const noexcept {
  // The test for bytes below 0x80 also guards the index, which would otherwise fall before the
  // table. In Latin-1, 0xE4 reads entry 0x64 and gives 0x84.
  if (utf8_ || byte < 0x80) return std::nullopt;
  const std::uint8_t cp850 = typed_[byte - 0x80];
  if (cp850 == 0) return std::nullopt;
  return cp850;
}

}  // namespace kelda::runtime
