// Standard input, output and error as POSIX descriptors.
#pragma once

#include "runtime/console/console_streams.h"

namespace kelda::runtime {

// The descriptor is borrowed: nothing here closes it, so it must stay open while the object is
// used.
class DescriptorOutput : public ByteOutput {
 public:
  explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {}
  int Write(std::string_view bytes, std::size_t& count) override;

 private:
  int descriptor_;
};

// Closing is left to the descriptor's owner here too.
class DescriptorInput : public ByteInput {
 public:
  explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}
  int Read(char* buffer, std::size_t size, std::size_t& count) override;

 private:
  int descriptor_;
};

}  // namespace kelda::runtime
