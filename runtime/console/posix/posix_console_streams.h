// Standard input, output and error as POSIX descriptors.
#pragma once

#include "runtime/base/posix_waking_read.h"
#include "runtime/console/console_streams.h"

namespace kelda::runtime {

// A write waits for the descriptor and for `wake_fd` together (see
// WriteUnlessWoken): it answers EINTR when a signal that wants the program
// to act came during the wait, and waits on after any other.
class DescriptorOutput : public ByteOutput {
 public:
  // A descriptor whose write never waits (a disk file) is written at once.
  explicit DescriptorOutput(int descriptor, int wake_fd = -1) noexcept
      : descriptor_(descriptor),
        wake_fd_(wake_fd >= 0 && WriteMayWait(descriptor) ? wake_fd : -1) {}
  int Write(std::string_view bytes, std::size_t& count) override;

 private:
  int descriptor_;
  int wake_fd_;
};

// A read answers EINTR whenever a signal interrupted it or woke it through
// `wake_fd` (the signal handlers' wake-up pipe, -1 for none): the caller
// looks at what was recorded and reads again or gives up.
class DescriptorInput : public ByteInput {
 public:
  explicit DescriptorInput(int descriptor, int wake_fd = -1)
      : descriptor_(descriptor), wake_fd_(wake_fd) {}
  int Read(char* buffer, std::size_t size, std::size_t& count) override {
    return ReadUnlessWoken(descriptor_, wake_fd_, buffer, size, count);
  }

 private:
  int descriptor_;
  int wake_fd_;
};

}  // namespace kelda::runtime
