#include "runtime/files/block_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/write_all.h"

namespace kelda::runtime {

// The bytes join the block stream as they are: a full block is written when
// the next byte comes, so every piece but the last is a whole block, however
// the bytes were split into calls.
void BlockWriter::Append(std::string_view bytes) {
  for (;;) {
    const std::size_t count = std::min(block_size_ - filled_, bytes.size());
    std::memcpy(block_.get() + filled_, bytes.data(), count);
    filled_ += count;
    bytes.remove_prefix(count);
    if (bytes.empty()) return;
    WriteBlock();
  }
}

// The block counts as written even when the system refuses it, so that no
// byte reaches the file twice. A short write is retried for the rest.
void BlockWriter::WriteBlock() {
  const std::size_t size = filled_;
  filled_ = 0;
  const int failure = WriteAll(
      std::string_view(block_.get(), size), [&](std::string_view rest, std::size_t& count) {
        return file_system_->Write(handle_, rest.data(), rest.size(), count);
      });
  if (failure != 0) RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kWrite));
}

}  // namespace kelda::runtime
