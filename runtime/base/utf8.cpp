/*
 * Turns code points into UTF-8 and back. Decoder::Feed carries an open character from call to
 * call: the first byte sets how many continuations follow and the smallest value allowed, and the
 * last continuation checks the result. DecodeFirst runs a new Decoder over a buffer until one
 * character completes or fails.
 */
#include "runtime/base/utf8.h"

namespace kelda::runtime::utf8 {
namespace {

bool IsContinuation(std::uint8_t byte) noexcept {
  return (byte & 0xC0u) == 0x80u;
}

// Keeps the low eight bits only; Append relies on this to drop the ones its shifted mask leaves
// above them.
char ByteOf(char32_t value) noexcept {
  return static_cast<char>(static_cast<std::uint8_t>(value));
}

}  // namespace

void Append(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += ByteOf(code_point);
    return;
  }
  // U+20AC takes 2 continuations: 0xFF00 >> 3 leaves E0 in the low byte, and with 0x20AC >> 12 = 2
  // that makes E2, followed by 82 and AC.
  const int continuations = code_point < 0x800 ? 1 : code_point < 0x10000 ? 2 : 3;
  // The first byte: as many high ones as the form has bytes, then a zero.
  out += ByteOf((0xFF00u >> (continuations + 1)) | (code_point >> (6 * continuations)));
  for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
    out += ByteOf(0x80 | ((code_point >> shift) & 0x3F));
  }
}

Decoder::Step Decoder::Feed(std::uint8_t byte) noexcept {
  if (continuations_left_ > 0) {
    if (!IsContinuation(byte)) {
      // With the count cleared, the same byte fed again is judged as a first byte.
      continuations_left_ = 0;
      return Step::kInvalid;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    if (--continuations_left_ > 0) return Step::kMore;
    // E0 80 80 yields 0, below 0x800, and F4 90 80 80 yields 0x110000; both are refused only here.
    return code_point_ < smallest_ || code_point_ > kLastCodePoint ? Step::kInvalid
                                                                   : Step::kComplete;
  }
  if (byte < 0x80) {
    code_point_ = byte;
    return Step::kComplete;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    continuations_left_ = 1;
    code_point_ = byte & 0x1Fu;
    smallest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    continuations_left_ = 2;
    code_point_ = byte & 0x0Fu;
    smallest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    continuations_left_ = 3;
    code_point_ = byte & 0x07u;
    smallest_ = 0x10000;
  } else {
    return Step::kInvalid;
  }
  return Step::kMore;
}

std::optional<Decoded> DecodeFirst(std::string_view bytes) noexcept {
  Decoder decoder;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    switch (decoder.Feed(static_cast<std::uint8_t>(bytes[index]))) {
      case Decoder::Step::kMore:
        continue;
      case Decoder::Step::kComplete:
        return Decoded{decoder.code_point(), index + 1};
      case Decoder::Step::kInvalid:
        return std::nullopt;
    }
  }
  // Reached when the bytes are empty or end inside a character.
  return std::nullopt;
}

}  // namespace kelda::runtime::utf8
