// The writing side of a channel: lines with CR LF, gathered in an output
// block that goes to the system in one piece whenever it is full, and with
// what is left when the channel is closed. The file is a new one, so nothing
// of it needs a cut.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

class BlockWriter {
 public:
  // `block_size` bytes are taken from the free store (std::bad_alloc).
  BlockWriter(FileSystem& file_system, FileHandle handle, std::size_t block_size);

  // A writer that gathers its blocks as any other and hands them to nobody.
  static BlockWriter Discarding(FileSystem& file_system, std::size_t block_size) {
    BlockWriter writer(file_system, -1, block_size);
    writer.discarding_ = true;
    return writer;
  }

  // Raises the number of a write that the system refuses: 61 for a full disk
  // (the caller then frees the channel), 57 for a write that takes nothing.
  void WriteLine(std::string_view text);
  // Writes lines that already end with CR LF, exactly as WriteLine would
  // write each of them. Raises what WriteLine raises.
  void WriteLines(std::string_view lines);
  // Hands over what the block holds.
  void Flush();

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  void Append(std::string_view bytes);
  void HandOverBlock();

  FileSystem& file_system_;
  FileHandle handle_;
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  std::size_t filled_ = 0;
  bool discarding_ = false;
};

}  // namespace kelda::runtime
