// Turns the bytes that a terminal sends for the keyboard into keys: control
// bytes, characters (decoded from the terminal's character set into code
// page 850) and the escape sequences of the editing and function keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/utf8.h"
#include "runtime/console/key.h"
#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

class KeyDecoder {
 public:
  // The terminal sends its characters from 0x80 up in `charset`: as UTF-8,
  // or one byte a character, which is the code page 850 byte of the same
  // character. A character that code page 850 lacks is refused, like any
  // input that names no key.
  explicit KeyDecoder(const TerminalCharset& charset) noexcept : charset_(charset) {}

  // Takes the next byte and appends the keys that it completes to `keys`:
  // none while a sequence is still open, usually one, two when the byte
  // breaks off an open sequence (which is refused) and is a key of its own.
  void Feed(std::uint8_t byte, std::vector<Key>& keys);

  // The terminal has been silent for a while: what is pending is complete.
  // A lone Esc is the Esc key; a sequence broken off is refused. Nothing
  // when nothing is pending.
  std::optional<Key> FlushPending() noexcept;

  // Whether part of a key has arrived and the rest is still awaited.
  bool InSequence() const noexcept { return state_ != State::kGround; }
  // Forgets what is pending.
  void Reset() noexcept { state_ = State::kGround; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,         // after Esc
    kSequence,       // after Esc [ or Esc O: parameters up to the final byte
    kLinuxFunction,  // after Esc [ [: one letter names F1 to F5
    kUtf8,           // inside a multi-byte UTF-8 character
  };

  void FeedGround(std::uint8_t byte, std::vector<Key>& keys);
  void FeedEscape(std::uint8_t byte, std::vector<Key>& keys);
  void FeedSequence(std::uint8_t byte, std::vector<Key>& keys);
  void FeedLinuxFunction(std::uint8_t byte, std::vector<Key>& keys);
  void FeedUtf8(std::uint8_t byte, std::vector<Key>& keys);
  void StartUtf8(std::uint8_t lead, bool after_escape, std::vector<Key>& keys);
  // Refuses the open sequence and takes `byte` afresh.
  void BreakOff(std::uint8_t byte, std::vector<Key>& keys);
  void Complete(Key key, std::vector<Key>& keys);

  TerminalCharset charset_;
  // Each state sets up what it keeps below when it is entered.
  State state_ = State::kGround;
  // kSequence: the introducer ('[' or 'O') and the bytes up to the final.
  char introducer_ = 0;
  std::string parameters_;
  bool parameters_overlong_ = false;
  // kUtf8: the character so far, and whether Esc (Alt) came first.
  utf8::Decoder utf8_;
  bool alt_ = false;
};

}  // namespace kelda::runtime
