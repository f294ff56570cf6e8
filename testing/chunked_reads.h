// The in-memory file system with reads that hand over at most a given number
// of bytes, as a pipe or a slow disk may. With one byte per read no line ever
// lies whole in the read-ahead.
#pragma once

#include <algorithm>
#include <cstddef>

#include "testing/memory_file_system.h"

namespace kelda::testing {

class ChunkedReads : public MemoryFileSystem {
 public:
  // `chunk` 0 hands over as much as is asked for.
  explicit ChunkedReads(std::size_t chunk) : chunk_(chunk) {}

  int Read(runtime::FileHandle handle, char* buffer, std::size_t size,
           std::size_t& count) override {
    return MemoryFileSystem::Read(handle, buffer, chunk_ == 0 ? size : std::min(size, chunk_),
                                  count);
  }

 private:
  std::size_t chunk_;
};

}  // namespace kelda::testing
