// Where a writer's full blocks go: to the system at once, in the caller's
// thread (DirectBlockSink), or through a thread that writes them while the
// next ones are filled (posix_writing_thread.h). The file system gives each
// writer the sink that suits it (FileSystem::SinkFor).
#pragma once

#include <cstddef>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

class BlockSink {
 public:
  virtual ~BlockSink() = default;

  // Takes the first `size` bytes of `block` and answers the block to fill
  // next, of the same size: `block` itself, or one that nothing holds any
  // more. Raises the number of a write that the system refused, a write
  // that takes nothing as 57; `block` is then the caller's still.
  virtual char* HandOver(char* block, std::size_t size) = 0;
  // Returns once every block handed over has been written; raises the
  // number of one that the system refused since the last answer.
  virtual void Settle() = 0;
};

class DirectBlockSink final : public BlockSink {
 public:
  DirectBlockSink(FileSystem& file_system, FileHandle handle) noexcept
      : file_system_(file_system), handle_(handle) {}

  char* HandOver(char* block, std::size_t size) override;
  void Settle() override {}

 private:
  FileSystem& file_system_;
  FileHandle handle_;
};

// Writes all of the bytes with `file_system`: 0, or the errno value of the
// first refusal (EIO for a write that takes nothing).
int WriteBlock(FileSystem& file_system, FileHandle handle, const char* block, std::size_t size);

}  // namespace kelda::runtime
