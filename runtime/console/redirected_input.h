// Bytes of a redirected standard input, read in blocks and handed out one at
// a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "runtime/console/console_streams.h"

namespace kelda::runtime {

class RedirectedInput {
 public:
  // `before_read` runs before every read, again before a read that a signal
  // interrupted is tried again; it may throw to abandon the reading. So an
  // input that never ends a line, or never ends, still ends the reading
  // when a signal asks for it.
  explicit RedirectedInput(ByteInput& input, std::function<void()> before_read = {})
      : input_(input), before_read_(std::move(before_read)) {}

  // The next byte, or nothing at the end of the input. A failing read
  // raises its error.
  std::optional<std::uint8_t> NextByte();
  // Whether NextByte has a byte without reading.
  bool HasBuffered() const noexcept { return next_ < filled_; }

 private:
  bool Refill();

  ByteInput& input_;
  std::function<void()> before_read_;
  std::array<char, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace kelda::runtime
