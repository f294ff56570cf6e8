/*
 * Checks the two ways into a Key: KeyOfNamed for a named key with its modifiers, and KeyForByte
 * for a single byte. Named keys are compared with key scripts that testing::KeysOf parses, bytes
 * with keys built on the spot. The three control code tests share out 0 to 31 without overlap and
 * the last test takes 32 to 255, so each byte value is checked exactly once. A code that changes
 * its meaning has to move from one list to another.
 */
#include "runtime/console/key.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/key_names.h"

namespace kelda::runtime {
namespace {

using Bytes = std::vector<std::uint8_t>;

Key Special(KeyCode code) {
  return Key{code, 0};
}

struct ByteCase {
  std::uint8_t byte;
  Key key;
};

// The key table that the keys of every platform go through.
TEST(KeyOfNamed, SameKeyAndModifiersSameEffect) {
  struct NamedCase {
    NamedKey key;
    KeyModifiers modifiers;
    const char* effect;  // as a key script
  };
  const std::vector<NamedCase> cases = {
      {NamedKey::kLeft, kNoModifiers, "{Left}"},
      {NamedKey::kLeft, kCtrlHeld, "{Ctrl+Left}"},
      {NamedKey::kLeft, kShiftHeld, "{Refused}"},
      {NamedKey::kLeft, kCtrlHeld | kShiftHeld, "{Refused}"},
      {NamedKey::kRight, kNoModifiers, "{Right}"},
      {NamedKey::kRight, kCtrlHeld, "{Ctrl+Right}"},
      {NamedKey::kRight, kAltHeld, "{Refused}"},
      {NamedKey::kHome, kNoModifiers, "{Home}"},
      {NamedKey::kHome, kCtrlHeld, "{Refused}"},
      {NamedKey::kEnd, kNoModifiers, "{End}"},
      {NamedKey::kEnd, kCtrlHeld, "{Ctrl+End}"},
      {NamedKey::kInsert, kNoModifiers, "{Ins}"},
      {NamedKey::kInsert, kShiftHeld, "{Refused}"},
      {NamedKey::kDelete, kNoModifiers, "{Del}"},
      {NamedKey::kDelete, kOtherModifier, "{Refused}"},
      {NamedKey::kTab, kNoModifiers, "{Tab}"},
      {NamedKey::kTab, kCtrlHeld, "{Tab}"},
      {NamedKey::kTab, kShiftHeld, "{Refused}"},
      {NamedKey::kUp, kNoModifiers, "{Refused}"},
      {NamedKey::kDown, kCtrlHeld, "{Refused}"},
      {NamedKey::kPageUp, kNoModifiers, "{Refused}"},
      {NamedKey::kPageDown, kCtrlHeld, "{Refused}"},
      {NamedKey::kFunction, kNoModifiers, "{F}"},
      {NamedKey::kFunction, kShiftHeld | kCtrlHeld | kAltHeld, "{F}"},
  };
  for (const NamedCase& c : cases) {
    // Comparing vectors also requires that the script stands for exactly one key.
    EXPECT_EQ(std::vector<Key>{KeyOfNamed(c.key, c.modifiers)}, testing::KeysOf(c.effect))
        << static_cast<int>(c.key) << " with " << int{c.modifiers};
  }
}

TEST(KeyForByte, EditingControlCodes) {
  // 27 and 21 both erase the line. 10 maps to kNothing and not to kRefused: the editor answers the
  // first silently and the second with a beep.
  const std::vector<ByteCase> cases = {
      {13, Special(KeyCode::kEnter)},
      {8, Special(KeyCode::kBackspace)},
      {9, Special(KeyCode::kTab)},
      {18, Special(KeyCode::kInsert)},
      {29, Special(KeyCode::kLeft)},
      {28, Special(KeyCode::kRight)},
      {11, Special(KeyCode::kHome)},
      {14, Special(KeyCode::kEnd)},
      {2, Special(KeyCode::kWordLeft)},
      {6, Special(KeyCode::kWordRight)},
      {5, Special(KeyCode::kDeleteToEnd)},
      {27, Special(KeyCode::kErase)},
      {21, Special(KeyCode::kErase)},
      {10, Special(KeyCode::kNothing)},
      {20, Special(KeyCode::kToggleKeyLabels)},
      {3, Special(KeyCode::kInterrupt)},
  };
  // int{byte} makes a failure print the number, as a std::uint8_t would be streamed as a
  // character.
  for (const auto& [byte, key] : cases) EXPECT_EQ(KeyForByte(byte), key) << int{byte};
}

TEST(KeyForByte, RefusedControlCodes) {
  for (const std::uint8_t byte : Bytes{0, 7, 12, 30, 31}) {
    EXPECT_EQ(KeyForByte(byte), Special(KeyCode::kRefused)) << int{byte};
  }
}

TEST(KeyForByte, ControlCodesEnteredAsCharacters) {
  // These codes become text, so a line can hold bytes below 32.
  for (const std::uint8_t byte : Bytes{1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
    EXPECT_EQ(KeyForByte(byte), Key::Character(byte)) << int{byte};
  }
}

TEST(KeyForByte, EveryByteFromSpaceUpIsACharacter) {
  // The counter is wider than a byte: a std::uint8_t would wrap from 255 to 0 and the loop would
  // not end.
  for (unsigned byte = 32; byte < 256; ++byte) {
    const auto as_byte = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(KeyForByte(as_byte), Key::Character(as_byte)) << byte;
  }
}

}  // namespace
}  // namespace kelda::runtime
