#include "runtime/console/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "runtime/console/cp850.h"

namespace kelda::runtime {
namespace {

constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr std::uint8_t kDeleteByte = 0x7F;
// Longer parameter strings than this name no key; they are not kept.
constexpr std::size_t kMaxParameters = 16;

constexpr Key kRefused{KeyCode::kRefused};

// An escape sequence reduced to what names its key: the final byte, the key
// number of the "~" sequences (1 for all others), and the modifier as xterm
// counts it (1 none, 2 Shift, 3 Alt, 5 Ctrl, ...).
struct SequenceKey {
  char final_byte;
  int number;
  int modifier;
};

constexpr int kNoModifier = 1;
constexpr int kShift = 2;
constexpr int kCtrl = 5;
constexpr int kCtrlShift = 6;

struct SequenceEntry {
  char final_byte;
  int number;
  NamedKey key;
};

// Every key that a terminal sends as an escape sequence, after the forms of
// one key have been reduced to one SequenceKey; what the key does with its
// modifiers is the key table's (KeyOfNamed). A sequence missing here is a
// key of no use to the line editor and is refused.
constexpr std::array<SequenceEntry, 19> kSequenceKeys{{
    {'A', 1, NamedKey::kUp},
    {'B', 1, NamedKey::kDown},
    {'C', 1, NamedKey::kRight},
    {'D', 1, NamedKey::kLeft},
    {'H', 1, NamedKey::kHome},
    {'F', 1, NamedKey::kEnd},
    {'Z', 1, NamedKey::kTab},  // the back tab, sent for Shift+Tab
    {'~', 1, NamedKey::kHome},
    {'~', 7, NamedKey::kHome},
    {'~', 4, NamedKey::kEnd},
    {'~', 8, NamedKey::kEnd},
    {'~', 2, NamedKey::kInsert},
    {'~', 3, NamedKey::kDelete},
    {'~', 5, NamedKey::kPageUp},
    {'~', 6, NamedKey::kPageDown},
    // F1 to F4 in their short forms; by number they are kFunctionNumbers.
    {'P', 1, NamedKey::kFunction},
    {'Q', 1, NamedKey::kFunction},
    {'R', 1, NamedKey::kFunction},
    {'S', 1, NamedKey::kFunction},
}};

// The numbers of the "~" sequences of F1 to F12.
constexpr std::array kFunctionNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};

// xterm counts its modifiers from 1: one more than the sum of Shift 1, Alt
// 2, Ctrl 4 and Meta 8.
KeyModifiers ModifiersOf(int xterm_modifier) {
  if (xterm_modifier < 1 || xterm_modifier > 16) return kOtherModifier;
  const int held = xterm_modifier - 1;
  return static_cast<KeyModifiers>((held & 7) | (held >= 8 ? kOtherModifier : 0));
}

Key KeyOfSequence(const SequenceKey& sequence) {
  if (sequence.final_byte == '~' && std::find(kFunctionNumbers.begin(), kFunctionNumbers.end(),
                                              sequence.number) != kFunctionNumbers.end()) {
    return KeyOfNamed(NamedKey::kFunction, ModifiersOf(sequence.modifier));
  }
  // The back tab is Shift+Tab whatever parameters it came with.
  for (const SequenceEntry& entry : kSequenceKeys) {
    if (entry.final_byte == sequence.final_byte && entry.number == sequence.number) {
      const KeyModifiers modifiers =
          entry.final_byte == 'Z' ? KeyModifiers{kShiftHeld} : ModifiersOf(sequence.modifier);
      return KeyOfNamed(entry.key, modifiers);
    }
  }
  return kRefused;
}

bool IsParameterOrIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

bool IsNumber(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char digit) { return digit >= '0' && digit <= '9'; });
}

// rxvt ends its Shift forms with "$", which is an intermediate byte elsewhere;
// right behind a key number it ends the sequence.
bool EndsSequence(std::uint8_t byte, std::string_view parameters) {
  return IsFinal(byte) || (byte == '$' && IsNumber(parameters));
}

// One parameter of a sequence: a decimal number, empty for the default.
// Nothing when it is no plain number of at most four digits.
std::optional<int> ParameterValue(std::string_view text, int default_value) {
  if (text.empty()) return default_value;
  if (text.size() > 4 || !IsNumber(text)) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Reduces the xterm forms and the rxvt forms of a key to one SequenceKey.
// Nothing when the parameters are not one or two plain numbers.
//   Esc [ 3 ~, Esc [ 3 ; 5 ~            number and modifier
//   Esc [ D, Esc O D, Esc [ 1 ; 5 D     number 1, modifier after the ";"
//   Esc [ 5 D, Esc O 5 D                a lone parameter of a letter: the modifier
//   Esc [ 8 ^, Esc [ 8 $, Esc [ 8 @     rxvt: "~" with Ctrl, Shift, Ctrl+Shift
//   Esc O d, Esc [ d                    rxvt: cursor keys with Ctrl, Shift
std::optional<SequenceKey> NormalizedSequence(char introducer, std::string_view parameters,
                                              char final_byte) {
  const auto separator = parameters.find(';');
  const std::string_view first = parameters.substr(0, separator);
  const std::string_view second =
      separator == std::string_view::npos ? std::string_view{} : parameters.substr(separator + 1);
  const bool has_second = separator != std::string_view::npos;

  std::optional<int> number = ParameterValue(first, 1);
  std::optional<int> modifier = ParameterValue(second, kNoModifier);
  if (!number || !modifier) return std::nullopt;

  switch (final_byte) {
    case '~':
      break;
    case '^':
    case '$':
    case '@':
      if (has_second) return std::nullopt;
      modifier = final_byte == '^' ? kCtrl : final_byte == '$' ? kShift : kCtrlShift;
      final_byte = '~';
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (!parameters.empty()) return std::nullopt;
      modifier = introducer == 'O' ? kCtrl : kShift;
      final_byte = static_cast<char>(final_byte - 'a' + 'A');
      break;
    default:
      if (!has_second && !first.empty()) {
        modifier = number;
        number = 1;
      }
      break;
  }
  return SequenceKey{final_byte, *number, *modifier};
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::kGround:
      FeedGround(byte, keys);
      break;
    case State::kEscape:
      FeedEscape(byte, keys);
      break;
    case State::kSequence:
      FeedSequence(byte, keys);
      break;
    case State::kLinuxFunction:
      FeedLinuxFunction(byte, keys);
      break;
    case State::kUtf8:
      FeedUtf8(byte, keys);
      break;
  }
}

std::optional<Key> KeyDecoder::FlushPending() noexcept {
  if (state_ == State::kGround) return std::nullopt;
  const Key pending = state_ == State::kEscape ? Key{KeyCode::kErase} : kRefused;
  Reset();
  return pending;
}

void KeyDecoder::FeedGround(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
  } else if (byte == kDeleteByte) {
    // Terminals send 0x7F for the Backspace key.
    keys.push_back(Key{KeyCode::kBackspace});
  } else if (byte < 0x80) {
    keys.push_back(KeyForByte(byte));
  } else if (charset_.utf8()) {
    StartUtf8(byte, false, keys);
  } else {
    const std::optional<std::uint8_t> character = charset_.Typed(byte);
    keys.push_back(character ? Key::Character(*character) : kRefused);
  }
}

void KeyDecoder::FeedEscape(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == '[' || byte == 'O') {
    state_ = State::kSequence;
    introducer_ = static_cast<char>(byte);
    parameters_.clear();
    parameters_overlong_ = false;
  } else if (byte == kEscapeByte) {
    // The first Esc was a key of its own; the second may begin a sequence.
    keys.push_back(Key{KeyCode::kErase});
  } else if (byte >= 0x80 && charset_.utf8()) {
    StartUtf8(byte, true, keys);
  } else {
    // Alt with a key: no key of the line editor.
    Complete(kRefused, keys);
  }
}

void KeyDecoder::FeedSequence(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == '[' && introducer_ == '[' && parameters_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (EndsSequence(byte, parameters_)) {
    const std::optional<SequenceKey> sequence =
        parameters_overlong_
            ? std::nullopt
            : NormalizedSequence(introducer_, parameters_, static_cast<char>(byte));
    Complete(sequence ? KeyOfSequence(*sequence) : kRefused, keys);
  } else if (IsParameterOrIntermediate(byte)) {
    if (parameters_.size() < kMaxParameters) {
      parameters_.push_back(static_cast<char>(byte));
    } else {
      parameters_overlong_ = true;
    }
  } else {
    BreakOff(byte, keys);
  }
}

void KeyDecoder::FeedLinuxFunction(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte >= 'A' && byte <= 'E') {
    // The Linux console's F1 to F5: the same keys as Esc [ 11 ~ to Esc [ 15 ~.
    Complete(KeyOfSequence({'~', 11 + (byte - 'A'), kNoModifier}), keys);
  } else if (IsFinal(byte)) {
    Complete(kRefused, keys);
  } else {
    BreakOff(byte, keys);
  }
}

void KeyDecoder::StartUtf8(std::uint8_t lead, bool after_escape, std::vector<Key>& keys) {
  utf8_.Reset();
  if (utf8_.Feed(lead) != utf8::Decoder::Step::kMore) {
    // A continuation byte without its lead, or a byte that UTF-8 never uses.
    Complete(kRefused, keys);
    return;
  }
  state_ = State::kUtf8;
  alt_ = after_escape;
}

void KeyDecoder::FeedUtf8(std::uint8_t byte, std::vector<Key>& keys) {
  switch (utf8_.Feed(byte)) {
    case utf8::Decoder::Step::kMore:
      return;
    case utf8::Decoder::Step::kInvalid:
      if (IsContinuation(byte)) {
        // An overlong form could smuggle in an ASCII character; it is refused.
        Complete(kRefused, keys);
      } else {
        BreakOff(byte, keys);
      }
      return;
    case utf8::Decoder::Step::kComplete:
      break;
  }
  // Surrogates have no byte in code page 850.
  const std::optional<std::uint8_t> character =
      alt_ ? std::nullopt : Cp850ByteFor(utf8_.code_point());
  Complete(character ? Key::Character(*character) : kRefused, keys);
}

void KeyDecoder::BreakOff(std::uint8_t byte, std::vector<Key>& keys) {
  Complete(kRefused, keys);
  FeedGround(byte, keys);
}

void KeyDecoder::Complete(Key key, std::vector<Key>& keys) {
  keys.push_back(key);
  Reset();
}

}  // namespace kelda::runtime
