// The byte streams under the console: standard input and standard output
// when they are redirected to a file, a pipe or a device. Every call answers
// with 0 or an errno value; the console turns errno values into error numbers.
// A write that a signal interrupts is made again inside the adapter; EINTR
// comes back only when the signal wants the program to act on it. A read
// answers EINTR on every interruption, and its caller reads again.
// The POSIX forms are in posix_console_streams.h; tests use doubles in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelda::runtime {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes up to `bytes.size()` bytes; `count` tells how many were taken.
  virtual int Write(std::string_view bytes, std::size_t& count) = 0;
};

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Reads up to `size` bytes; `count` 0 means the end of the input.
  virtual int Read(char* buffer, std::size_t size, std::size_t& count) = 0;
};

}  // namespace kelda::runtime
