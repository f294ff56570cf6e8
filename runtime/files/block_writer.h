// The writing side of a channel: lines with CR LF, gathered in an output
// block that goes to the system in one piece whenever it is full, and with
// what is left when the channel is closed. The file is a new one, so nothing
// of it needs a cut. The file system says where the full blocks go
// (block_sink.h): straight to the system, or through a thread that writes
// them while the next are filled; a refused write is raised alike.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "runtime/files/block_sink.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

class BlockWriter {
 public:
  // `block_size` bytes are taken from the free store (std::bad_alloc).
  BlockWriter(FileSystem& file_system, FileHandle handle, std::size_t block_size)
      : BlockWriter(block_size, file_system.SinkFor(handle, block_size)) {}

  // A writer that takes every line and keeps none: nothing is copied, and
  // nothing is handed to anybody.
  static BlockWriter Discarding() {
    BlockWriter writer(0, nullptr);
    writer.discarding_ = true;
    return writer;
  }

  // Raises the number of a write that the system refuses: 61 for a full disk
  // (the caller then frees the channel), 57 for a write that takes nothing.
  void WriteLine(std::string_view text) {
    if (discarding_) return;
    // Most lines fit into what is left of the block.
    if (text.size() + kLineEnd.size() <= block_size_ - filled_) {
      CopyBytes(block_ + filled_, text.data(), text.size());
      std::memcpy(block_ + filled_ + text.size(), kLineEnd.data(), kLineEnd.size());
      filled_ += text.size() + kLineEnd.size();
      return;
    }
    AppendLine(text);
  }
  // Writes lines that already end with CR LF, exactly as WriteLine would
  // write each of them. Raises what WriteLine raises.
  void WriteLines(std::string_view lines) {
    if (discarding_) return;
    if (lines.size() <= block_size_ - filled_) {
      CopyBytes(block_ + filled_, lines.data(), lines.size());
      filled_ += lines.size();
      return;
    }
    Append(lines);
  }
  // Hands over what the block holds, and settles.
  void Flush();
  // Returns once every block handed over is written: raises the number of a
  // refused one not yet raised. A caller that hands blocks over settles
  // before it returns or reports anything else, so that a refused write is
  // told where it would be without a thread.
  void Settle() {
    if (!unsettled_) return;
    unsettled_ = false;
    sink_->Settle();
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

  BlockWriter(std::size_t block_size, std::unique_ptr<BlockSink> sink)
      : block_size_(block_size),
        own_block_(new char[block_size]),
        block_(own_block_.get()),
        sink_(std::move(sink)) {}

  void AppendLine(std::string_view text);
  void Append(std::string_view bytes);
  void HandOverBlock();

  std::size_t block_size_;
  std::unique_ptr<char[]> own_block_;
  char* block_;  // the own block, or one the sink gave
  std::unique_ptr<BlockSink> sink_;  // ends before the blocks go
  std::size_t filled_ = 0;
  bool unsettled_ = false;
  bool discarding_ = false;
};

}  // namespace kelda::runtime
