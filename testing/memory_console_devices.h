// A display and a keyboard in memory, for the console over the screen model.
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console/console_devices.h"
#include "runtime/console/decoding_keyboard.h"
#include "runtime/console/screen.h"

namespace kelda::testing {

// Keeps every frame presented. Its size is the one given with ResizeTo;
// the console asks for it when the events tell of a resize.
class MemoryDisplay : public runtime::Display {
 public:
  void ResizeTo(runtime::ScreenSize size) { size_ = size; }

  std::optional<runtime::ScreenSize> Size() override { return size_; }
  void RedrawAll() noexcept override { ++redraws_; }
  void Present(const runtime::Screen& screen) override { frames_.push_back(screen); }
  void Restore(const runtime::Screen& screen) noexcept override {
    frames_.push_back(screen);
    ++restores_;
  }

  const std::vector<runtime::Screen>& frames() const { return frames_; }
  int restores() const { return restores_; }
  int redraws() const { return redraws_; }

 private:
  std::optional<runtime::ScreenSize> size_;
  std::vector<runtime::Screen> frames_;
  int restores_ = 0;
  int redraws_ = 0;
};

// Gives one scripted string of bytes per read; "" stands for a read that
// timed out. A read beyond the script would wait forever, so it ends the
// test instead.
class KeyboardScript : public runtime::KeyboardBytes {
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

// A terminal's keyboard in memory: the scripted bytes in UTF-8 through the
// key decoder.
class MemoryKeyboard : private KeyboardScript, public runtime::DecodingKeyboard {
 public:
  using Exhausted = KeyboardScript::Exhausted;

  MemoryKeyboard()
      : DecodingKeyboard(static_cast<KeyboardScript&>(*this), runtime::TerminalCharset::Utf8()) {}

  using DecodingKeyboard::Discard;
  using DecodingKeyboard::Read;
  using KeyboardScript::discards;
  using KeyboardScript::Send;
  using KeyboardScript::timeouts;

 private:
  using KeyboardScript::Read;  // the bytes, for the decoder alone
};

}  // namespace kelda::testing
