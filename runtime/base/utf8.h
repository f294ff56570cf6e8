// UTF-8, both ways, for every part of the run-time that meets it: the
// terminal's characters, the key bytes that a terminal sends, and the file
// names that Windows keeps in UTF-16.
//
// Surrogate code points (U+D800 .. U+DFFF) are encoded and decoded like any
// other, as three bytes (the form called WTF-8), so that a Windows file name
// with a lone surrogate comes back as it went. Everything else that is no
// UTF-8 is refused: a byte that never begins a character (80 .. C1, F5 .. FF),
// a continuation byte missing, a form longer than it must be, a value past
// U+10FFFF. A caller that wants no surrogates turns them down itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelda::runtime::utf8 {

inline constexpr char32_t kLastCodePoint = 0x10FFFF;

// Appends the UTF-8 form of `code_point` (at most kLastCodePoint) to `out`.
void Append(char32_t code_point, std::string& out);

// Takes UTF-8 one byte at a time, as it arrives.
class Decoder {
 public:
  enum class Step : std::uint8_t {
    kMore,      // the character goes on: feed the next byte
    kComplete,  // code_point() is the character that the byte completed
    kInvalid,   // no UTF-8: the character so far is given up. When the byte
                // broke off an open character, feed it again: it may begin
                // the next one.
  };

  Step Feed(std::uint8_t byte) noexcept;
  char32_t code_point() const noexcept { return code_point_; }
  void Reset() noexcept { continuations_left_ = 0; }

 private:
  char32_t code_point_ = 0;
  int continuations_left_ = 0;
  // The smallest code point that needs the length begun.
  char32_t smallest_ = 0;
};

// The character at the start of `bytes` and how many bytes it took; nothing
// when they begin with no UTF-8 or end inside the character.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
std::optional<Decoded> DecodeFirst(std::string_view bytes) noexcept;

}  // namespace kelda::runtime::utf8
