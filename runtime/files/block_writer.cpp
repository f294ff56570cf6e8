#include "runtime/files/block_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"

namespace kelda::runtime {

void BlockWriter::WriteLine(std::string_view text) {
  // Most lines fit into what is left of the block; no byte of them can then
  // meet a full block.
  if (text.size() + kLineEnd.size() <= kBlockSize - filled_) {
    AppendInBlock(text);
    AppendInBlock(kLineEnd);
    return;
  }
  Append(text, true);
  Append(kLineEnd, false);
}

// The bytes of the lines join the block stream as they are: a full block is
// handed over when the next byte comes, and a block that `lines` fills from
// its start goes over without being copied.
void BlockWriter::WriteLines(std::string_view lines) {
  const std::size_t count = std::min(kBlockSize - filled_, lines.size());
  AppendInBlock(lines.substr(0, count));
  lines.remove_prefix(count);
  if (lines.empty()) return;
  HandOverBlock();
  while (lines.size() > kBlockSize) {
    HandOver(lines.data(), kBlockSize);
    lines.remove_prefix(kBlockSize);
  }
  AppendInBlock(lines);
}

void BlockWriter::Flush() {
  if (filled_ > 0) HandOverBlock();
}

void BlockWriter::AppendInBlock(std::string_view bytes) noexcept {
  std::copy(bytes.begin(), bytes.end(), block_.data() + filled_);
  filled_ += bytes.size();
}

// A rest of the text of a block's size or more bypasses the block once the
// block has been handed over; the line end always goes through the block.
void BlockWriter::Append(std::string_view bytes, bool may_hand_over_directly) {
  while (!bytes.empty()) {
    if (filled_ == kBlockSize) {
      HandOverBlock();
      if (may_hand_over_directly && bytes.size() >= kBlockSize) {
        HandOver(bytes.data(), bytes.size());
        return;
      }
    }
    const std::size_t count = std::min(kBlockSize - filled_, bytes.size());
    std::memcpy(block_.data() + filled_, bytes.data(), count);
    filled_ += count;
    bytes.remove_prefix(count);
  }
}

// The block counts as handed over even when the system refuses it, so that
// no byte reaches the file twice.
void BlockWriter::HandOverBlock() {
  const std::size_t size = filled_;
  filled_ = 0;
  HandOver(block_.data(), size);
}

// A short write is retried for the rest; a system that then takes nothing
// has no room left.
void BlockWriter::HandOver(const char* data, std::size_t size) {
  if (discarding_) return;
  while (size > 0) {
    std::size_t count = 0;
    const int failure = file_system_.Write(handle_, data, size, count);
    if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kWrite));
    if (count == 0) RaiseRunTimeError(error::kDiskFull);
    data += count;
    size -= count;
  }
}

}  // namespace kelda::runtime
