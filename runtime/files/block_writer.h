// The writing side of a channel: lines with CR LF, gathered in a 512-byte
// output block. The file is a new one, so nothing of it needs a cut.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/files/file_system.h"

namespace kelda::runtime {

class BlockWriter {
 public:
  static constexpr std::size_t kBlockSize = 512;

  BlockWriter(FileSystem& file_system, FileHandle handle)
      : file_system_(file_system), handle_(handle) {}
  // A writer that gathers its blocks as any other and hands them to nobody.
  static BlockWriter Discarding(FileSystem& file_system) {
    BlockWriter writer(file_system, -1);
    writer.discarding_ = true;
    return writer;
  }

  // Raises 61 when the system takes no more bytes (the caller then frees the
  // channel), or the number of any other refusal.
  void WriteLine(std::string_view text);
  // Writes whole lines exactly as WriteLine would write each of them: every
  // one of `lines` ends with CR LF, and its text is shorter than a block, so
  // none of it bypasses the block. Whole blocks go to the system straight
  // from `lines`. Raises what WriteLine raises.
  void WriteLines(std::string_view lines);
  // Hands over what the block holds.
  void Flush();

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  void AppendInBlock(std::string_view bytes) noexcept;
  void Append(std::string_view bytes, bool may_hand_over_directly);
  void HandOverBlock();
  void HandOver(const char* data, std::size_t size);

  FileSystem& file_system_;
  FileHandle handle_;
  std::array<char, kBlockSize> block_;
  std::size_t filled_ = 0;
  bool discarding_ = false;
};

}  // namespace kelda::runtime
