// The line editor: the state of one typed line and the effect of each key on
// it. Pure: it neither reads keys nor draws; the console does both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/console/key.h"

namespace kelda::runtime {

// What a key asks of the console beyond the change of the line.
struct EditEffects {
  bool beep = false;               // the key or group was refused
  bool accepted = false;           // Enter: the line is complete
  bool interrupted = false;        // Ctrl-C / Ctrl-Break
  bool toggle_key_labels = false;  // Ctrl+T

  friend bool operator==(const EditEffects&, const EditEffects&) = default;
};

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  static constexpr std::size_t kMaxGroup = 16;

  const std::string& line() const noexcept { return line_; }
  // The editing position: 0 .. line().size().
  std::size_t position() const noexcept { return position_; }
  bool insert_mode() const noexcept { return insert_; }

  // Applies one key.
  EditEffects Apply(Key key);
  // Enters a group of characters typed ahead together (at most kMaxGroup; a
  // longer run is the caller's to cut): all of them, or, if they would make
  // the line longer than kMaxLength, none of them with one beep.
  EditEffects TypeGroup(std::string_view characters);

 private:
  // The length of the line after typing `count` characters at the position.
  std::size_t LengthAfterTyping(std::size_t count) const noexcept;
  EditEffects TypeCharacter(char character);
  EditEffects DeleteLeft();
  EditEffects TabToNextStop();

  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

}  // namespace kelda::runtime
