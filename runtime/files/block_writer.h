// The writing side of a channel: lines with CR LF, gathered in an output
// block that goes to the system in one piece whenever it is full, and with
// what is left when the channel is closed. The file is a new one, so nothing
// of it needs a cut. Each block is written from the caller's thread, and a
// refused write is raised at the call that wrote it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

class BlockWriter {
 public:
  // `block_size` bytes are taken from the free store (std::bad_alloc).
  BlockWriter(FileSystem& file_system, FileHandle handle, std::size_t block_size)
      : file_system_(&file_system),
        handle_(handle),
        block_size_(block_size),
        block_(new char[block_size]) {}

  // A writer that takes every line and keeps none: nothing is copied, and
  // nothing is handed to anybody.
  static BlockWriter Discarding() {
    BlockWriter writer;
    writer.discarding_ = true;
    return writer;
  }

  // Raises the number of a write that the system refuses: 61 for a full disk
  // (the caller then frees the channel), 57 for a write that takes nothing.
  void WriteLine(std::string_view text) {
    if (discarding_) return;
    // Most lines fit into what is left of the block.
    if (text.size() + kLineEnd.size() <= block_size_ - filled_) {
      CopyBytes(block_.get() + filled_, text.data(), text.size());
      std::memcpy(block_.get() + filled_ + text.size(), kLineEnd.data(), kLineEnd.size());
      filled_ += text.size() + kLineEnd.size();
      return;
    }
    Append(text);
    Append(kLineEnd);
  }
  // Writes lines that already end with CR LF, exactly as WriteLine would
  // write each of them. Raises what WriteLine raises.
  void WriteLines(std::string_view lines) {
    if (discarding_) return;
    if (lines.size() <= block_size_ - filled_) {
      CopyBytes(block_.get() + filled_, lines.data(), lines.size());
      filled_ += lines.size();
      return;
    }
    Append(lines);
  }
  // Writes what the block holds.
  void Flush() {
    if (filled_ > 0) WriteBlock();
  }

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  // Copies `count` bytes. Lines and the runs between marked lines are mostly
  // under 128 bytes: there pieces of a fixed size, the last one overlapping
  // the one before, take a few moves each instead of a call to the library.
  static void CopyBytes(char* to, const char* from, std::size_t count) noexcept {
    constexpr std::size_t kPiece = 16;
    if (count < kPiece / 2 || count > 8 * kPiece) {
      std::memcpy(to, from, count);
    } else if (count <= kPiece) {
      std::memcpy(to, from, kPiece / 2);
      std::memcpy(to + count - kPiece / 2, from + count - kPiece / 2, kPiece / 2);
    } else {
      for (std::size_t at = 0; at + kPiece < count; at += kPiece) {
        std::memcpy(to + at, from + at, kPiece);
      }
      std::memcpy(to + count - kPiece, from + count - kPiece, kPiece);
    }
  }

  BlockWriter() = default;

  void Append(std::string_view bytes);
  void WriteBlock();

  FileSystem* file_system_ = nullptr;
  FileHandle handle_ = -1;
  std::size_t block_size_ = 0;
  std::unique_ptr<char[]> block_;
  std::size_t filled_ = 0;
  bool discarding_ = false;
};

}  // namespace kelda::runtime
