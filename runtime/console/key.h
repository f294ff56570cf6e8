// Keys as the line editor sees them, whatever sent them: a terminal's escape
// sequences, a control byte, or a byte of redirected standard input.
#pragma once

#include <cstdint>

namespace kelda::runtime {

enum class KeyCode : std::uint8_t {
  kCharacter,        // a character to enter; `character` holds its code page 850 byte
  kEnter,            // Enter, Ctrl+M
  kBackspace,        // Backspace, Ctrl+H
  kDelete,           // Del
  kTab,              // Tab, Ctrl+I
  kInsert,           // Ins, Ctrl+R
  kLeft,             // Left, Ctrl+]
  kRight,            // Right, Ctrl+backslash
  kHome,             // Home, Ctrl+K
  kEnd,              // End, Ctrl+N
  kWordLeft,         // Ctrl+Left, Ctrl+B
  kWordRight,        // Ctrl+Right, Ctrl+F
  kDeleteToEnd,      // Ctrl+End, Ctrl+E
  kErase,            // Esc, Ctrl+U
  kNothing,          // Ctrl+J
  kToggleKeyLabels,  // Ctrl+T
  kInterrupt,        // Ctrl+C, Ctrl+Break
  kFunctionKey,      // F1 to F12: ignored silently
  kRefused,          // Up, Down, Ctrl+Home, Ctrl+PgDn, ... and unknown keys: a beep
};

struct Key {
  KeyCode code = KeyCode::kRefused;
  std::uint8_t character = 0;

  static constexpr Key Character(std::uint8_t byte) { return Key{KeyCode::kCharacter, byte}; }
  friend bool operator==(const Key&, const Key&) = default;
};

// The key that a single byte stands for, as typed on the keyboard or read from
// redirected standard input: the control codes by the line editor's table
// (13 Enter, 8 Backspace, 9 Tab, 27 Esc, 3 interrupt, ...; 1, 4, 15, 16, 17,
// 19 and 22 to 26 are characters), every other byte a character.
Key KeyForByte(std::uint8_t byte) noexcept;

}  // namespace kelda::runtime
