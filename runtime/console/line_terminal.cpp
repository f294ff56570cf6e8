/*
 * Builds a line terminal's output in one pass, byte by byte, keeping no state between calls.
 */
#include "runtime/console/line_terminal.h"

#include <cstdint>

namespace kelda::runtime {

namespace {

bool PassesAsItIs(char byte) noexcept {
  return byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r';
}

}  // namespace

std::string LineTerminalBytes(std::string_view text, const TerminalCharset& charset) {
  std::string bytes;
  // A starting size only: in UTF-8 one byte of `text` may become several.
  bytes.reserve(text.size());
  for (char byte : text) {
    if (PassesAsItIs(byte)) {
      bytes += byte;
    } else {
      bytes += charset.Shown(static_cast<std::uint8_t>(byte));
    }
  }
  return bytes;
}

}  // namespace kelda::runtime
