#include "runtime/console/key.h"

#include <array>

namespace kelda::runtime {
namespace {

// The keys of the control codes 0 to 31. The codes that the keyboard sends
// for no editing key of their own (Ctrl+A, Ctrl+D, Ctrl+O, ...) are entered
// as characters; the rest either edit the line or are refused.
constexpr std::array<Key, 32> kControlKeys = {
    Key{KeyCode::kRefused},          // 0
    Key::Character(1),               // Ctrl+A
    Key{KeyCode::kWordLeft},         // Ctrl+B
    Key{KeyCode::kInterrupt},        // Ctrl+C
    Key::Character(4),               // Ctrl+D
    Key{KeyCode::kDeleteToEnd},      // Ctrl+E
    Key{KeyCode::kWordRight},        // Ctrl+F
    Key{KeyCode::kRefused},          // Ctrl+G
    Key{KeyCode::kBackspace},        // Ctrl+H
    Key{KeyCode::kTab},              // Ctrl+I
    Key{KeyCode::kNothing},          // Ctrl+J
    Key{KeyCode::kHome},             // Ctrl+K
    Key{KeyCode::kRefused},          // Ctrl+L
    Key{KeyCode::kEnter},            // Ctrl+M
    Key{KeyCode::kEnd},              // Ctrl+N
    Key::Character(15),              // Ctrl+O
    Key::Character(16),              // Ctrl+P
    Key::Character(17),              // Ctrl+Q
    Key{KeyCode::kInsert},           // Ctrl+R
    Key::Character(19),              // Ctrl+S
    Key{KeyCode::kToggleKeyLabels},  // Ctrl+T
    Key{KeyCode::kErase},            // Ctrl+U
    Key::Character(22),              // Ctrl+V
    Key::Character(23),              // Ctrl+W
    Key::Character(24),              // Ctrl+X
    Key::Character(25),              // Ctrl+Y
    Key::Character(26),              // Ctrl+Z
    Key{KeyCode::kErase},            // Esc, Ctrl+[
    Key{KeyCode::kRight},            // Ctrl+backslash
    Key{KeyCode::kLeft},             // Ctrl+]
    Key{KeyCode::kRefused},          // Ctrl+^
    Key{KeyCode::kRefused},          // Ctrl+_
};

// The same key with every set of modifiers.
constexpr int kAnyModifiers = -1;

struct NamedEntry {
  NamedKey key;
  int modifiers;  // a KeyModifiers set, or kAnyModifiers
  KeyCode code;
};

// What each named key does; a key with modifiers missing here is refused.
constexpr std::array kNamedKeys = {
    NamedEntry{NamedKey::kLeft, kNoModifiers, KeyCode::kLeft},
    NamedEntry{NamedKey::kLeft, kCtrlHeld, KeyCode::kWordLeft},
    NamedEntry{NamedKey::kRight, kNoModifiers, KeyCode::kRight},
    NamedEntry{NamedKey::kRight, kCtrlHeld, KeyCode::kWordRight},
    NamedEntry{NamedKey::kHome, kNoModifiers, KeyCode::kHome},
    NamedEntry{NamedKey::kEnd, kNoModifiers, KeyCode::kEnd},
    NamedEntry{NamedKey::kEnd, kCtrlHeld, KeyCode::kDeleteToEnd},
    NamedEntry{NamedKey::kInsert, kNoModifiers, KeyCode::kInsert},
    NamedEntry{NamedKey::kDelete, kNoModifiers, KeyCode::kDelete},
    NamedEntry{NamedKey::kTab, kNoModifiers, KeyCode::kTab},
    NamedEntry{NamedKey::kTab, kCtrlHeld, KeyCode::kTab},
    NamedEntry{NamedKey::kFunction, kAnyModifiers, KeyCode::kFunctionKey},
};

}  // namespace

Key KeyOfNamed(NamedKey key, KeyModifiers modifiers) noexcept {
  for (const NamedEntry& entry : kNamedKeys) {
    if (entry.key == key && (entry.modifiers == kAnyModifiers || entry.modifiers == modifiers)) {
      return Key{entry.code};
    }
  }
  return Key{KeyCode::kRefused};
}

Key KeyForByte(std::uint8_t byte) noexcept {
  if (byte < kControlKeys.size()) return kControlKeys[byte];
  return Key::Character(byte);
}

}  // namespace kelda::runtime
