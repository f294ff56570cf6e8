// Standard input and output in memory, for the console's redirected paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/console/console_streams.h"

namespace kelda::testing {

// Collects what is written. `FailWith` makes every later write fail.
class MemoryOutput : public runtime::ByteOutput {
 public:
  int Write(std::string_view bytes, std::size_t& count) override {
    ++writes_;
    if (failure_ != 0) return failure_;
    const std::size_t taken = std::min(bytes.size(), chunk_);
    bytes_.append(bytes.substr(0, taken));
    count = taken;
    return 0;
  }

  void FailWith(int failure) { failure_ = failure; }
  // Takes at most `chunk` bytes per write, as a pipe may.
  void TakeAtMost(std::size_t chunk) { chunk_ = chunk; }
  const std::string& bytes() const { return bytes_; }
  int writes() const { return writes_; }

 private:
  std::string bytes_;
  std::size_t chunk_ = static_cast<std::size_t>(-1);
  int failure_ = 0;
  int writes_ = 0;
};

// Gives its bytes in reads of at most `chunk` bytes, then the end; or fails
// once with `failure` when all bytes are read.
class MemoryInput : public runtime::ByteInput {
 public:
  explicit MemoryInput(std::string bytes, std::size_t chunk = 4096)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  int Read(char* buffer, std::size_t size, std::size_t& count) override {
    ++reads_;
    if (next_ == bytes_.size() && failure_ != 0) return std::exchange(failure_, 0);
    count = std::min({size, chunk_, bytes_.size() - next_});
    std::copy_n(bytes_.data() + next_, count, buffer);
    next_ += count;
    return 0;
  }

  void FailAtEndWith(int failure) { failure_ = failure; }
  int reads() const { return reads_; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t next_ = 0;
  int failure_ = 0;
  int reads_ = 0;
};

}  // namespace kelda::testing
