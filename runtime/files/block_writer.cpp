#include "runtime/files/block_writer.h"

#include <algorithm>
#include <cstring>

namespace kelda::runtime {

// A line that does not fit into what is left of the block.
void BlockWriter::AppendLine(std::string_view text) {
  Append(text);
  Append(kLineEnd);
}

void BlockWriter::Flush() {
  if (filled_ > 0) HandOverBlock();
  Settle();
}

// The bytes join the block stream as they are: a full block is handed over
// when the next byte comes, so every piece but the last is a whole block,
// however the bytes were split into calls.
void BlockWriter::Append(std::string_view bytes) {
  for (;;) {
    const std::size_t count = std::min(block_size_ - filled_, bytes.size());
    std::memcpy(block_ + filled_, bytes.data(), count);
    filled_ += count;
    bytes.remove_prefix(count);
    if (bytes.empty()) return;
    HandOverBlock();
  }
}

// The block counts as handed over even when the system refuses it, so that
// no byte reaches the file twice. A short write is retried for the rest.
void BlockWriter::HandOverBlock() {
  const std::size_t size = filled_;
  filled_ = 0;
  unsettled_ = true;
  block_ = sink_->HandOver(block_, size);
}

}  // namespace kelda::runtime
