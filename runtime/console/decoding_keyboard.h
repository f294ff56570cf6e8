// A keyboard that sends bytes, as a terminal does: the key decoder turns
// them into keys. While the start of a key's escape sequence has come, a
// read waits only briefly for the rest; when nothing more comes, what is
// pending is complete (a lone Esc is the Esc key).
#pragma once

#include <string>
#include <vector>

#include "runtime/console/console_devices.h"
#include "runtime/console/key_decoder.h"
#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

// The bytes of a terminal's keyboard.
class KeyboardBytes {
 public:
  virtual ~KeyboardBytes() = default;
  // Waits at most `timeout_ms` milliseconds (without limit when negative)
  // and returns the bytes of one read: empty when the time ran out or a
  // signal or a resize woke the wait.
  virtual std::string Read(int timeout_ms) = 0;
  // Discards every byte that waits.
  virtual void Discard() = 0;
};

class DecodingKeyboard : public Keyboard {
 public:
  // How long the rest of an escape sequence may take to arrive.
  static constexpr int kSequenceTimeoutMs = 50;

  // `bytes` come in `charset` and must outlive the keyboard.
  DecodingKeyboard(KeyboardBytes& bytes, const TerminalCharset& charset) noexcept
      : bytes_(bytes), decoder_(charset) {}

  std::vector<Key> Read() override;
  void Discard() override;

 private:
  KeyboardBytes& bytes_;
  KeyDecoder decoder_;
};

}  // namespace kelda::runtime
