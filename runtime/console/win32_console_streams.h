// Standard input and output as Windows handles, read and written as bytes.
#pragma once

#include "runtime/console/console_streams.h"

namespace kelda::runtime {

// `handle` is a Win32 HANDLE; it stays open.
class HandleOutput : public ByteOutput {
 public:
  explicit HandleOutput(void* handle) : handle_(handle) {}
  int Write(std::string_view bytes, std::size_t& count) override;

 private:
  void* handle_;
};

// The end of a pipe whose writer is gone reads as the end of the input.
class HandleInput : public ByteInput {
 public:
  explicit HandleInput(void* handle) : handle_(handle) {}
  int Read(char* buffer, std::size_t size, std::size_t& count) override;

 private:
  void* handle_;
};

}  // namespace kelda::runtime
