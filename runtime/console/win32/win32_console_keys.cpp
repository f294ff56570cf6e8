#include "runtime/console/win32/win32_console_keys.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "runtime/console/cp850.h"

namespace kelda::runtime {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

bool IsSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Keys that are no key of their own: the modifiers and the lock keys.
constexpr WORD kModifiers[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,    VK_LSHIFT, VK_RSHIFT,
                               VK_LCONTROL, VK_RCONTROL, VK_LMENU,   VK_RMENU,  VK_LWIN,
                               VK_RWIN,     VK_CAPITAL,  VK_NUMLOCK, VK_SCROLL};

// The keys in the places of the number pad's digits, with Num Lock off.
constexpr WORD kNumberPadPlaces[] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                     VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

bool IsModifier(WORD virtual_key) {
  return std::ranges::find(kModifiers, virtual_key) != std::end(kModifiers);
}

// A key of the number pad that types a digit of a character code while Alt
// is held: the digit keys with Num Lock on, the keys in their places (not
// the separate editing keys, which are enhanced) with it off.
bool IsNumberPadDigit(WORD virtual_key, DWORD control_state) {
  if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) return true;
  return (control_state & ENHANCED_KEY) == 0 &&
         std::ranges::find(kNumberPadPlaces, virtual_key) != std::end(kNumberPadPlaces);
}

// A key that types a character in every layout: letters, digits, the space
// and the punctuation keys. Pressed without Ctrl or Alt and without a
// character, it is a dead key, whose character comes with the next key.
bool IsCharacterKey(WORD virtual_key) {
  if (virtual_key == VK_SPACE) return true;
  if (virtual_key >= '0' && virtual_key <= '9') return true;
  if (virtual_key >= 'A' && virtual_key <= 'Z') return true;
  if (virtual_key >= VK_OEM_1 && virtual_key <= VK_OEM_3) return true;  // ;: =+ ,< -_ .> /? `~
  if (virtual_key >= VK_OEM_4 && virtual_key <= VK_OEM_8) return true;  // [{ \| ]} '" and more
  return virtual_key == VK_OEM_102;
}

KeyModifiers ModifiersOf(DWORD control_state) {
  KeyModifiers modifiers = kNoModifiers;
  if (control_state & SHIFT_PRESSED) modifiers |= kShiftHeld;
  if (control_state & kAlt) modifiers |= kAltHeld;
  if (control_state & kCtrl) modifiers |= kCtrlHeld;
  return modifiers;
}

// The keys that type no character of their own, by their key codes: what
// they do with their modifiers is the key table's (KeyOfNamed).
constexpr std::pair<WORD, NamedKey> kNamedKeys[] = {
    {VK_TAB, NamedKey::kTab},      {VK_INSERT, NamedKey::kInsert}, {VK_DELETE, NamedKey::kDelete},
    {VK_LEFT, NamedKey::kLeft},    {VK_RIGHT, NamedKey::kRight},   {VK_HOME, NamedKey::kHome},
    {VK_END, NamedKey::kEnd},      {VK_UP, NamedKey::kUp},         {VK_DOWN, NamedKey::kDown},
    {VK_PRIOR, NamedKey::kPageUp}, {VK_NEXT, NamedKey::kPageDown},
};

// The keys that stand for a control byte even when a console sends them
// without it.
constexpr std::pair<WORD, KeyCode> kControlKeys[] = {
    {VK_RETURN, KeyCode::kEnter},
    {VK_ESCAPE, KeyCode::kErase},
    {VK_BACK, KeyCode::kBackspace},
    {VK_CANCEL, KeyCode::kInterrupt},
};

std::optional<NamedKey> NamedKeyOfCode(WORD virtual_key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) return NamedKey::kFunction;
  for (const auto& [code, named] : kNamedKeys) {
    if (code == virtual_key) return named;
  }
  return std::nullopt;
}

Key KeyOfCharacter(wchar_t character) {
  const std::optional<std::uint8_t> byte = Cp850ByteFor(static_cast<char32_t>(character));
  return byte ? Key::Character(*byte) : Key{KeyCode::kRefused};
}

// The key of a key pressed, if it is one.
std::optional<Key> KeyOfPress(const KEY_EVENT_RECORD& event) {
  const wchar_t character = event.uChar.UnicodeChar;
  const WORD virtual_key = event.wVirtualKeyCode;
  const bool ctrl = (event.dwControlKeyState & kCtrl) != 0;
  const bool alt = (event.dwControlKeyState & kAlt) != 0;
  if (IsModifier(virtual_key)) return std::nullopt;
  // Presses that only prepare a character: a digit of a code typed with Alt
  // on the number pad (the character comes when Alt is let go), a dead key
  // (it comes with the next key), a key that an input method composes with.
  if (alt && !ctrl && IsNumberPadDigit(virtual_key, event.dwControlKeyState)) return std::nullopt;
  if (character == 0 && !ctrl && !alt && IsCharacterKey(virtual_key)) return std::nullopt;
  if (character == 0 && virtual_key == VK_PROCESSKEY) return std::nullopt;
  if (const std::optional<NamedKey> named = NamedKeyOfCode(virtual_key)) {
    return KeyOfNamed(*named, ModifiersOf(event.dwControlKeyState));
  }
  if (character != 0 && character < 0x20) return KeyForByte(static_cast<std::uint8_t>(character));
  for (const auto& [code, key] : kControlKeys) {
    if (code == virtual_key) return Key{key};
  }
  if (character == 0) return Key{KeyCode::kRefused};
  // Alt with a key is no key of the line editor; with Ctrl as well it is
  // AltGr, which types the characters of its layout.
  if (alt && !ctrl) return Key{KeyCode::kRefused};
  // A character outside the basic plane comes in two halves: it is refused
  // once, at its first half.
  if (IsSurrogate(character)) {
    if (IsHighSurrogate(character)) return Key{KeyCode::kRefused};
    return std::nullopt;
  }
  return KeyOfCharacter(character);
}

}  // namespace

void AppendKeysOf(const KEY_EVENT_RECORD& event, std::vector<Key>& keys) {
  if (!event.bKeyDown) {
    // Alt let go after a number typed on the number pad: the character.
    if (event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0 &&
        !IsSurrogate(event.uChar.UnicodeChar)) {
      keys.push_back(KeyOfCharacter(event.uChar.UnicodeChar));
    }
    return;
  }
  const std::optional<Key> key = KeyOfPress(event);
  if (!key) return;
  const WORD repeats = event.wRepeatCount == 0 ? 1 : event.wRepeatCount;
  keys.insert(keys.end(), repeats, *key);
}

}  // namespace kelda::runtime
