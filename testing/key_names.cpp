/*
 * Turns keys into readable names and scripts of such names back into keys. One table serves both
 * directions, so the printed name of a special key can be used in a script as it stands. The
 * hexadecimal form for unprintable characters goes one way only: it is not in the table, and a
 * script that contains it is refused with an exception.
 */
#include "testing/key_names.h"

#include <array>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace kelda::testing {
namespace {

using runtime::Key;
using runtime::KeyCode;

// The size must match the rows: one too many would leave an entry with an empty name, which "{}"
// in a script would then match.
constexpr std::array<std::pair<KeyCode, std::string_view>, 18> kSpecialNames = {{
    {KeyCode::kEnter, "Enter"},
    {KeyCode::kBackspace, "Backspace"},
    {KeyCode::kDelete, "Del"},
    {KeyCode::kTab, "Tab"},
    {KeyCode::kInsert, "Ins"},
    {KeyCode::kLeft, "Left"},
    {KeyCode::kRight, "Right"},
    {KeyCode::kHome, "Home"},
    {KeyCode::kEnd, "End"},
    {KeyCode::kWordLeft, "Ctrl+Left"},
    {KeyCode::kWordRight, "Ctrl+Right"},
    {KeyCode::kDeleteToEnd, "Ctrl+End"},
    {KeyCode::kErase, "Esc"},
    {KeyCode::kNothing, "Ctrl+J"},
    {KeyCode::kToggleKeyLabels, "Ctrl+T"},
    {KeyCode::kInterrupt, "Ctrl+C"},
    {KeyCode::kFunctionKey, "F"},
    {KeyCode::kRefused, "Refused"},
}};

KeyCode CodeNamed(std::string_view name) {
  for (const auto& [code, special_name] : kSpecialNames) {
    if (special_name == name) return code;
  }
  throw std::invalid_argument("no key named " + std::string(name));
}

}  // namespace

std::string KeyName(Key key) {
  if (key.code == KeyCode::kCharacter) {
    if (key.character >= 0x20 && key.character < 0x7F)
      return std::string(1, static_cast<char>(key.character));
    std::array<char, 8> hex{};
    // For 0x84 this gives "{0x84}", six characters and the terminating zero, which fit in the
    // eight of the buffer.
    std::snprintf(hex.data(), hex.size(), "{0x%02X}", unsigned{key.character});
    return hex.data();
  }
  for (const auto& [code, name] : kSpecialNames) {
    if (code == key.code) return "{" + std::string(name) + "}";
  }
  return "{?}";
}

std::vector<Key> KeysOf(std::string_view script) {
  std::vector<Key> keys;
  while (!script.empty()) {
    if (script.front() == '{') {
      const auto close = script.find('}');
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
      // For "{Ins}" `close` is 4, so the name is the 3 characters from position 1.
      keys.push_back(Key{CodeNamed(script.substr(1, close - 1)), 0});
      script.remove_prefix(close + 1);
    } else {
      keys.push_back(Key::Character(static_cast<std::uint8_t>(script.front())));
      script.remove_prefix(1);
    }
  }
  return keys;
}

}  // namespace kelda::testing

namespace kelda::runtime {
void PrintTo(const Key& key, std::ostream* out) {
  *out << testing::KeyName(key);
}
}  // namespace kelda::runtime
