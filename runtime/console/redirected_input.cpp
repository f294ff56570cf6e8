#include "runtime/console/redirected_input.h"

#include <cerrno>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

std::optional<std::uint8_t> RedirectedInput::NextByte() {
  if (next_ == filled_ && !Refill()) return std::nullopt;
  return static_cast<std::uint8_t>(buffer_[next_++]);
}

bool RedirectedInput::Refill() {
  // Once the input has ended it stays ended, even if a terminal would give
  // more after an end-of-file key.
  while (!ended_) {
    if (before_read_) before_read_();
    std::size_t count = 0;
    const int failure = input_.Read(buffer_.data(), buffer_.size(), count);
    if (failure == EINTR) continue;
    if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kRead));
    if (count == 0) {
      ended_ = true;
      break;
    }
    next_ = 0;
    filled_ = count;
    return true;
  }
  return false;
}

}  // namespace kelda::runtime
