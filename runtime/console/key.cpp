#include "runtime/console/key.h"

#include <array>

namespace kelda::runtime {
namespace {

constexpr Key Control(KeyCode code) {
  return Key{code, 0};
}

// The keys of the control codes 0 to 31. The codes that the keyboard sends
// for no editing key of their own (Ctrl+A, Ctrl+D, Ctrl+O, ...) are entered
// as characters; the rest either edit the line or are refused.
constexpr std::array<Key, 32> kControlKeys = {
    Control(KeyCode::kRefused),          // 0
    Key::Character(1),                   // Ctrl+A
    Control(KeyCode::kWordLeft),         // Ctrl+B
    Control(KeyCode::kInterrupt),        // Ctrl+C
    Key::Character(4),                   // Ctrl+D
    Control(KeyCode::kDeleteToEnd),      // Ctrl+E
    Control(KeyCode::kWordRight),        // Ctrl+F
    Control(KeyCode::kRefused),          // Ctrl+G
    Control(KeyCode::kBackspace),        // Ctrl+H
    Control(KeyCode::kTab),              // Ctrl+I
    Control(KeyCode::kNothing),          // Ctrl+J
    Control(KeyCode::kHome),             // Ctrl+K
    Control(KeyCode::kRefused),          // Ctrl+L
    Control(KeyCode::kEnter),            // Ctrl+M
    Control(KeyCode::kEnd),              // Ctrl+N
    Key::Character(15),                  // Ctrl+O
    Key::Character(16),                  // Ctrl+P
    Key::Character(17),                  // Ctrl+Q
    Control(KeyCode::kInsert),           // Ctrl+R
    Key::Character(19),                  // Ctrl+S
    Control(KeyCode::kToggleKeyLabels),  // Ctrl+T
    Control(KeyCode::kErase),            // Ctrl+U
    Key::Character(22),                  // Ctrl+V
    Key::Character(23),                  // Ctrl+W
    Key::Character(24),                  // Ctrl+X
    Key::Character(25),                  // Ctrl+Y
    Key::Character(26),                  // Ctrl+Z
    Control(KeyCode::kErase),            // Esc, Ctrl+[
    Control(KeyCode::kRight),            // Ctrl+backslash
    Control(KeyCode::kLeft),             // Ctrl+]
    Control(KeyCode::kRefused),          // Ctrl+^
    Control(KeyCode::kRefused),          // Ctrl+_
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
      return Control(entry.code);
    }
  }
  return Control(KeyCode::kRefused);
}

Key KeyForByte(std::uint8_t byte) noexcept {
  if (byte < kControlKeys.size()) return kControlKeys[byte];
  return Key::Character(byte);
}

}  // namespace kelda::runtime
