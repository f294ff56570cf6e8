/*
 * Bytes pass through one decoder whose state outlasts each read, so a key split across reads can
 * still come out whole.
 */
#include "runtime/console/decoding_keyboard.h"

namespace kelda::runtime {

std::vector<Key> DecodingKeyboard::Read() {
  const std::string bytes = bytes_.Read(decoder_.InSequence() ? kSequenceTimeoutMs : -1);
  std::vector<Key> keys;
  for (const char byte : bytes) decoder_.Feed(static_cast<std::uint8_t>(byte), keys);
  // With nothing pending, FlushPending gives no key, so a bare wake returns an empty vector.
  if (bytes.empty()) {
    if (const auto key = decoder_.FlushPending()) keys.push_back(*key);
  }
  return keys;
}

void DecodingKeyboard::Discard() {
  decoder_.Reset();
  bytes_.Discard();
}

}  // namespace kelda::runtime
