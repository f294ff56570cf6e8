/*
 * Checks how console key events become the line editor's keys, by feeding hand-made records to
 * AppendKeysOf and comparing the whole result with a key script that KeysOf reads. One table holds
 * single events; the other holds runs of events whose keys gather in one list, for characters that
 * take several presses. Both build their records through RecordOf, so no console is needed. A new
 * case is a new row with a name of its own.
 */
#include "runtime/console/win32/win32_console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/key_names.h"

namespace kelda::runtime {
namespace {

using testing::KeysOf;

// Left Ctrl together with right Alt is how a console reports AltGr, so the AltGr rows set these
// two bits.
constexpr DWORD kLeftCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kRightAlt = RIGHT_ALT_PRESSED;
constexpr DWORD kLeftAlt = LEFT_ALT_PRESSED;
constexpr DWORD kShift = SHIFT_PRESSED;
// Set for the separate editing keys and clear for the same key codes on the number pad. It decides
// a result only while Alt is held without Ctrl, where a pad key is a digit of a character code.
constexpr DWORD kEnhanced = ENHANCED_KEY;

struct KeyEventCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters and
  // digits, without spaces.
  const char* name;
  // False makes a key-up event, which gives a key only for VK_MENU with a character.
  bool pressed;
  // 0 stands for an event that brings a character without a key code, as in the pasted text below.
  WORD virtual_key;
  // One UTF-16 unit, 0 when the key types nothing. A character outside the basic plane therefore
  // needs two events.
  wchar_t character;
  DWORD control_state;
  // A press gives its key this many times: 3 with the letter j expects "jjj".
  WORD repeats;
  const char* keys;  // as a key script (testing/key_names.h)
};

// GoogleTest finds this overload by the argument's type and shows the name of a failing case
// instead of the bytes of the struct.
void PrintTo(const KeyEventCase& c, std::ostream* out) {
  *out << c.name;
}

// Only the fields that AppendKeysOf reads are filled in; the scan code stays 0 from the
// initialisation.
INPUT_RECORD RecordOf(const KeyEventCase& c) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = c.pressed ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = c.repeats;
  record.Event.KeyEvent.wVirtualKeyCode = c.virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = c.character;
  record.Event.KeyEvent.dwControlKeyState = c.control_state;
  return record;
}

class ConsoleKeyTable : public ::testing::TestWithParam<KeyEventCase> {};

TEST_P(ConsoleKeyTable, GivesTheKeysOfTheEditor) {
  const KeyEventCase& c = GetParam();
  std::vector<Key> keys;
  AppendKeysOf(RecordOf(c).Event.KeyEvent, keys);
  // Compares the full list, so an empty script asserts that the event gives no key at all, which
  // differs from "{Refused}".
  EXPECT_EQ(keys, KeysOf(c.keys));
}

// Several rows hold the order of the checks in KeyOfPress. Shift+Tab carries character 9 but is
// refused, because named keys are looked up before control characters. Ctrl+Enter carries 10 and
// gives Ctrl+J, because the character is taken before the key code, which would say Enter. AltGr+Q
// gives @, because Alt refuses a character only without Ctrl. The two emoji rows are the halves of
// one character, 0xD83D and 0xDE00: the first gives the refusal and the second nothing, so the
// pair is refused once.
INSTANTIATE_TEST_SUITE_P(
    Win32Console, ConsoleKeyTable,
    ::testing::Values(
        // Characters, as their code page 850 bytes.
        KeyEventCase{"Letter", true, 'A', L'a', 0, 1, "a"},
        KeyEventCase{"CapitalLetter", true, 'A', L'A', kShift, 1, "A"},
        KeyEventCase{"Space", true, VK_SPACE, L' ', 0, 1, " "},
        KeyEventCase{"UmlautWithoutKeyCode", true, 0, L'\u00e4', 0, 1, "\x84"},
        KeyEventCase{"SharpS", true, VK_OEM_4, L'\u00df', 0, 1, "\xe1"},
        KeyEventCase{"BoxDrawing", true, 0, L'\u2592', 0, 1, "\xb1"},
        KeyEventCase{"EuroSignIsNotInTheCodePage", true, 'E', L'\u20ac', kLeftCtrl | kRightAlt, 1,
                     "{Refused}"},
        KeyEventCase{"AltGrTypesItsCharacter", true, 'Q', L'@', kLeftCtrl | kRightAlt, 1, "@"},
        KeyEventCase{"AltWithALetterIsRefused", true, 'A', L'a', kLeftAlt, 1, "{Refused}"},
        KeyEventCase{"HeldDown", true, 'J', L'j', 0, 3, "jjj"},
        KeyEventCase{"FirstHalfOfAnEmojiIsRefused", true, 0, wchar_t{0xD83D}, 0, 1, "{Refused}"},
        KeyEventCase{"SecondHalfIsNothing", true, 0, wchar_t{0xDE00}, 0, 1, ""},
        // Keys let go, but Alt after a number on the number pad.
        KeyEventCase{"LetGo", false, 'A', L'a', 0, 1, ""},
        KeyEventCase{"AltLetGoAfterTheNumberPad", false, VK_MENU, L'\u00fc', 0, 1, "\x81"},
        KeyEventCase{"AltLetGoAlone", false, VK_MENU, 0, 0, 1, ""},
        // Control characters, as typed on a terminal.
        KeyEventCase{"Enter", true, VK_RETURN, L'\r', 0, 1, "{Enter}"},
        KeyEventCase{"EnterOfTheNumberPad", true, VK_RETURN, L'\r', kEnhanced, 1, "{Enter}"},
        KeyEventCase{"CtrlEnterIsCtrlJ", true, VK_RETURN, L'\n', kLeftCtrl, 1, "{Ctrl+J}"},
        KeyEventCase{"Backspace", true, VK_BACK, L'\b', 0, 1, "{Backspace}"},
        KeyEventCase{"CtrlH", true, 'H', L'\b', kLeftCtrl, 1, "{Backspace}"},
        KeyEventCase{"Tab", true, VK_TAB, L'\t', 0, 1, "{Tab}"},
        KeyEventCase{"CtrlTab", true, VK_TAB, 0, kLeftCtrl, 1, "{Tab}"},
        // The back tab, refused as on a terminal (Esc [ Z).
        KeyEventCase{"ShiftTabIsRefused", true, VK_TAB, L'\t', kShift, 1, "{Refused}"},
        KeyEventCase{"EscWithItsCharacter", true, VK_ESCAPE, L'\x1b', 0, 1, "{Esc}"},
        KeyEventCase{"EscWithoutItsCharacter", true, VK_ESCAPE, 0, 0, 1, "{Esc}"},
        KeyEventCase{"CtrlC", true, 'C', L'\x03', kLeftCtrl, 1, "{Ctrl+C}"},
        KeyEventCase{"CtrlBreak", true, VK_CANCEL, L'\x03', kLeftCtrl | kEnhanced, 1, "{Ctrl+C}"},
        KeyEventCase{"CtrlBreakWithoutACharacter", true, VK_CANCEL, 0, kLeftCtrl, 1, "{Ctrl+C}"},
        KeyEventCase{"CtrlAIsACharacter", true, 'A', L'\x01', kLeftCtrl, 1, "\x01"},
        KeyEventCase{"CtrlZIsACharacter", true, 'Z', L'\x1a', kLeftCtrl, 1, "\x1a"},
        KeyEventCase{"CtrlK", true, 'K', L'\x0b', kLeftCtrl, 1, "{Home}"},
        KeyEventCase{"CtrlT", true, 'T', L'\x14', kLeftCtrl, 1, "{Ctrl+T}"},
        KeyEventCase{"CtrlR", true, 'R', L'\x12', kLeftCtrl, 1, "{Ins}"},
        KeyEventCase{"CtrlRightBracket", true, VK_OEM_6, L'\x1d', kLeftCtrl, 1, "{Left}"},
        KeyEventCase{"CtrlBackslash", true, VK_OEM_5, L'\x1c', kLeftCtrl, 1, "{Right}"},
        KeyEventCase{"CtrlCaretIsRefused", true, '6', L'\x1e', kLeftCtrl | kShift, 1, "{Refused}"},
        KeyEventCase{"CtrlLetterWithoutACharacterIsRefused", true, 'A', 0, kLeftCtrl | kLeftAlt, 1,
                     "{Refused}"},
        // The editing keys by their key codes.
        KeyEventCase{"Left", true, VK_LEFT, 0, kEnhanced, 1, "{Left}"},
        KeyEventCase{"Right", true, VK_RIGHT, 0, kEnhanced, 1, "{Right}"},
        KeyEventCase{"Home", true, VK_HOME, 0, kEnhanced, 1, "{Home}"},
        KeyEventCase{"End", true, VK_END, 0, kEnhanced, 1, "{End}"},
        KeyEventCase{"HomeOfTheNumberPad", true, VK_HOME, 0, 0, 1, "{Home}"},
        KeyEventCase{"Insert", true, VK_INSERT, 0, kEnhanced, 1, "{Ins}"},
        KeyEventCase{"Delete", true, VK_DELETE, 0, kEnhanced, 1, "{Del}"},
        KeyEventCase{"CtrlLeft", true, VK_LEFT, 0, kLeftCtrl | kEnhanced, 1, "{Ctrl+Left}"},
        KeyEventCase{"CtrlRight", true, VK_RIGHT, 0, kLeftCtrl | kEnhanced, 1, "{Ctrl+Right}"},
        KeyEventCase{"CtrlEnd", true, VK_END, 0, kLeftCtrl | kEnhanced, 1, "{Ctrl+End}"},
        KeyEventCase{"ShiftLeftIsRefused", true, VK_LEFT, 0, kShift | kEnhanced, 1, "{Refused}"},
        KeyEventCase{"CtrlHomeIsRefused", true, VK_HOME, 0, kLeftCtrl | kEnhanced, 1, "{Refused}"},
        KeyEventCase{"LeftHeldDown", true, VK_LEFT, 0, kEnhanced, 2, "{Left}{Left}"},
        KeyEventCase{"Up", true, VK_UP, 0, kEnhanced, 1, "{Refused}"},
        KeyEventCase{"Down", true, VK_DOWN, 0, kEnhanced, 1, "{Refused}"},
        KeyEventCase{"CtrlPageDown", true, VK_NEXT, 0, kLeftCtrl | kEnhanced, 1, "{Refused}"},
        KeyEventCase{"F13", true, VK_F13, 0, 0, 1, "{Refused}"},
        KeyEventCase{"UnknownKey", true, 0, 0, 0, 1, "{Refused}"},
        // Function keys do nothing, whatever the modifiers.
        KeyEventCase{"F1", true, VK_F1, 0, 0, 1, "{F}"},
        KeyEventCase{"F12", true, VK_F12, 0, 0, 1, "{F}"},
        KeyEventCase{"ShiftF5", true, VK_F5, 0, kShift, 1, "{F}"},
        // The modifiers and lock keys alone.
        KeyEventCase{"Shift", true, VK_SHIFT, 0, kShift, 1, ""},
        KeyEventCase{"Ctrl", true, VK_CONTROL, 0, kLeftCtrl, 1, ""},
        KeyEventCase{"Alt", true, VK_MENU, 0, kLeftAlt, 1, ""},
        KeyEventCase{"WindowsKey", true, VK_LWIN, 0, 0, 1, ""},
        KeyEventCase{"CapsLock", true, VK_CAPITAL, 0, CAPSLOCK_ON, 1, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Key events one after the other, as a console sends them for what only
// takes shape over several presses.
struct KeySequenceCase {
  const char* name;
  // In the order the console sends them. Only the event fields of each entry are used; its own
  // name and keys are ignored.
  std::vector<KeyEventCase> events;
  // The keys of the whole run together, not of its last event.
  const char* keys;
};

void PrintTo(const KeySequenceCase& c, std::ostream* out) {
  *out << c.name;
}

class ConsoleKeySequences : public ::testing::TestWithParam<KeySequenceCase> {};

TEST_P(ConsoleKeySequences, TypeTheirCharacterWithoutARefusalOnTheWay) {
  // One list for the whole run, so a stray refusal from a preparing press would show up beside the
  // expected character and fail the comparison.
  std::vector<Key> keys;
  for (const KeyEventCase& event : GetParam().events) {
    AppendKeysOf(RecordOf(event).Event.KeyEvent, keys);
  }
  EXPECT_EQ(keys, KeysOf(GetParam().keys));
}

// The state is what holds during the event itself, so a press of Alt already carries the Alt bit.
KeyEventCase Press(WORD key, wchar_t character, DWORD state = 0) {
  return {"", true, key, character, state, 1, ""};
}
// The release of Alt that brings a composed character is given without the Alt bit, since the key
// is up by then.
KeyEventCase Release(WORD key, wchar_t character, DWORD state = 0) {
  return {"", false, key, character, state, 1, ""};
}

// In the Alt code rows each digit press gives nothing, and the release of VK_MENU brings U+00E9,
// which is byte 0x82 in code page 850. A dead key is a character key pressed with character 0 and
// neither Ctrl nor Alt, so it gives nothing and the next press brings the composed character.
// Where the letter does not combine, two presses of X follow, one with the accent and one with x,
// hence "^x". The letter releases carry characters too, and must add nothing.
INSTANTIATE_TEST_SUITE_P(
    Win32Console, ConsoleKeySequences,
    ::testing::Values(
        // Alt+1, 3, 0 on the number pad with Num Lock on: é when Alt is let go.
        KeySequenceCase{"AltCodeWithNumLock",
                        {Press(VK_MENU, 0, kLeftAlt), Press(VK_NUMPAD1, 0, kLeftAlt | NUMLOCK_ON),
                         Release(VK_NUMPAD1, 0, kLeftAlt | NUMLOCK_ON),
                         Press(VK_NUMPAD3, 0, kLeftAlt | NUMLOCK_ON),
                         Release(VK_NUMPAD3, 0, kLeftAlt | NUMLOCK_ON),
                         Press(VK_NUMPAD0, 0, kLeftAlt | NUMLOCK_ON),
                         Release(VK_NUMPAD0, 0, kLeftAlt | NUMLOCK_ON),
                         Release(VK_MENU, L'\u00e9', NUMLOCK_ON)},
                        "\x82"},
        // The same keys with Num Lock off are End, PgDn and Ins of the pad.
        KeySequenceCase{"AltCodeWithoutNumLock",
                        {Press(VK_MENU, 0, kLeftAlt), Press(VK_END, 0, kLeftAlt),
                         Release(VK_END, 0, kLeftAlt), Press(VK_NEXT, 0, kLeftAlt),
                         Release(VK_NEXT, 0, kLeftAlt), Press(VK_INSERT, 0, kLeftAlt),
                         Release(VK_INSERT, 0, kLeftAlt), Release(VK_MENU, L'\u00e9')},
                        "\x82"},
        // The editing keys beside the pad are enhanced: Alt with them is a key,
        // which the key table refuses as it does on a terminal.
        KeySequenceCase{"AltWithTheSeparateEndKey",
                        {Press(VK_MENU, 0, kLeftAlt), Press(VK_END, 0, kLeftAlt | kEnhanced),
                         Release(VK_END, 0, kLeftAlt | kEnhanced), Release(VK_MENU, 0)},
                        "{Refused}"},
        // A dead key (the accent of a German keyboard), then the letter.
        KeySequenceCase{
            "DeadKeyThenLetter",
            {Press(VK_OEM_6, 0), Release(VK_OEM_6, 0), Press('E', L'\u00e9'), Release('E', L'e')},
            "\x82"},
        KeySequenceCase{
            "ShiftedDeadKeyThenLetter",
            {Press(VK_SHIFT, 0, kShift), Press(VK_OEM_6, 0, kShift), Release(VK_OEM_6, 0, kShift),
             Release(VK_SHIFT, 0), Press('A', L'\u00e0'), Release('A', L'a')},
            "\x85"},
        KeySequenceCase{"DeadKeyThenSpaceIsTheAccentAlone",
                        {Press(VK_OEM_5, 0), Release(VK_OEM_5, 0), Press(VK_SPACE, L'^'),
                         Release(VK_SPACE, L' ')},
                        "^"},
        KeySequenceCase{"DeadKeyThenALetterItDoesNotTake",
                        {Press(VK_OEM_5, 0), Release(VK_OEM_5, 0), Press('X', L'^'),
                         Press('X', L'x'), Release('X', L'x')},
                        "^x"},
        // Pasted text and what an input method composes come as characters,
        // without a key code or as VK_PACKET; the composing presses are no key.
        KeySequenceCase{"PastedText",
                        {Press(0, L'J'), Release(0, L'J'), Press(0, L'a'), Release(0, L'a'),
                         Press(VK_RETURN, L'\r'), Release(VK_RETURN, L'\r')},
                        "Ja{Enter}"},
        KeySequenceCase{"InputMethod",
                        {Press(VK_PROCESSKEY, 0), Release('U', 0), Press(VK_PACKET, L'\u00fc'),
                         Release(VK_PACKET, L'\u00fc')},
                        "\x81"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelda::runtime
