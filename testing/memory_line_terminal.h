// A line terminal in memory: keeps the bytes the console sends it, as the
// console sends them (code page 850; the character set is the terminal's
// business), and how often it was given back. Like a terminal in the line
// form it is its own display, which shows nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/console/console_devices.h"
#include "runtime/console/console_streams.h"

namespace kelda::testing {

class MemoryLineTerminal : public runtime::ByteOutput, public runtime::Display {
 public:
  std::optional<runtime::ScreenSize> Size() override { return std::nullopt; }
  void RedrawAll() noexcept override {}
  void Present(const runtime::Screen&) override {}
  void Restore(const runtime::Screen&) noexcept override { ++restores_; }

  int Write(std::string_view bytes, std::size_t& count) override {
    if (failure_ != 0) return failure_;
    bytes_ += bytes;
    count = bytes.size();
    return 0;
  }

  // Every later write fails with `failure`.
  void FailWith(int failure) { failure_ = failure; }
  const std::string& bytes() const { return bytes_; }
  // What was sent since the last call.
  std::string Take() { return std::exchange(bytes_, {}); }
  int restores() const { return restores_; }

 private:
  std::string bytes_;
  int failure_ = 0;
  int restores_ = 0;
};

}  // namespace kelda::testing
