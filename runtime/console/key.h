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

// The keys that type no byte of their own: the editing keys, the function
// keys and Tab with a modifier. Each platform names the key that came (from
// a terminal's escape sequence, from a Windows key code); this one table
// says what it does, so that the same key does the same on every platform.
enum class NamedKey : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPageUp,
  kPageDown,
  kTab,
  kFunction,  // F1 to F12
};

// The modifiers held with a named key, as a set of these bits.
using KeyModifiers = std::uint8_t;
inline constexpr KeyModifiers kNoModifiers = 0;
inline constexpr KeyModifiers kShiftHeld = 1;
inline constexpr KeyModifiers kAltHeld = 2;
inline constexpr KeyModifiers kCtrlHeld = 4;
// Any other modifier (Meta, Super, ...), or one that cannot be told.
inline constexpr KeyModifiers kOtherModifier = 8;

// Left, Right and End with nothing or with Ctrl; Home, Ins and Del alone;
// Tab alone or with Ctrl (with Shift it is the back tab, a key of no use
// here); the function keys with any modifiers; everything else is refused.
Key KeyOfNamed(NamedKey key, KeyModifiers modifiers) noexcept;

}  // namespace kelda::runtime
