// A display and a keyboard in memory, for the console over the screen model.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console/console_devices.h"
#include "runtime/console/screen.h"

namespace kelda::testing {

// Keeps every frame presented.
class MemoryDisplay : public runtime::Display {
 public:
  explicit MemoryDisplay(runtime::ScreenSize size = {}) : screen_(size) {}

  runtime::Screen& screen() override { return screen_; }
  void Present() override { frames_.push_back(screen_); }
  void Restore() override { ++restores_; }

  const std::vector<runtime::Screen>& frames() const { return frames_; }
  int restores() const { return restores_; }

 private:
  runtime::Screen screen_;
  std::vector<runtime::Screen> frames_;
  int restores_ = 0;
};

// Gives one scripted string of bytes per read; "" stands for a read that
// timed out. A read beyond the script would wait forever, so it ends the
// test instead.
class MemoryKeyboard : public runtime::Keyboard {
 public:
  struct Exhausted : std::runtime_error {
    Exhausted() : std::runtime_error("the keyboard script is used up") {}
  };

  void Send(std::string bytes) { reads_.push_back(std::move(bytes)); }

  std::string Read(int timeout_ms) override {
    timeouts_.push_back(timeout_ms);
    if (reads_.empty()) throw Exhausted();
    std::string bytes = std::move(reads_.front());
    reads_.pop_front();
    return bytes;
  }
  void Discard() override {
    ++discards_;
    reads_.clear();
  }

  const std::vector<int>& timeouts() const { return timeouts_; }
  int discards() const { return discards_; }

 private:
  std::deque<std::string> reads_;
  std::vector<int> timeouts_;
  int discards_ = 0;
};

}  // namespace kelda::testing
