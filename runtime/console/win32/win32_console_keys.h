// The keys of the Windows console's key events: the virtual key code and the
// state of Ctrl, Alt and Shift name the key, the character it types says
// the rest. No escape sequence is involved.
//
//   - A control character that a key types (Ctrl+A is 1, Enter 13, Tab 9,
//     Backspace 8, Ctrl+J 10, Ctrl+C 3, Ctrl+] 29, ...) is the key of that
//     byte, as typed on a terminal (KeyForByte).
//   - Esc, Enter and Backspace by their key codes as well (some consoles
//     send Esc without its character).
//   - Tab, the editing keys (Left, Right, Home, End, Ins, Del, Up, Down,
//     PgUp, PgDn) and F1 to F12 by their key codes and modifiers, through
//     the key table that a terminal's keys go through too (KeyOfNamed):
//     Shift+Tab is refused as on a terminal. Every other key without a
//     character (F13 and up, Clear, the menu key) and Alt with a key are
//     refused.
//   - Ctrl+Break is the interrupt.
//   - Every other character is entered as its code page 850 byte; one that
//     code page 850 lacks is refused. AltGr (Ctrl and Alt together) types
//     characters as usual.
//   - Shift, Ctrl, Alt, the Windows keys and the lock keys alone are no
//     key; a key held down gives its key once for each repeat.
//   - A character composed with Alt and the number pad comes when Alt is
//     let go; the digits typed for it are no key. A dead key is no key
//     either: the character it composes comes with the next key. What an
//     input method composes, and pasted text, come as characters.
#pragma once

#include <windows.h>

#include <vector>

#include "runtime/console/key.h"

namespace kelda::runtime {

// Appends the keys of one key event (pressed or let go) to `keys`.
void AppendKeysOf(const KEY_EVENT_RECORD& event, std::vector<Key>& keys);

}  // namespace kelda::runtime
