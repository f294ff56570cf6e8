/*
 * Turns one key at a time into a change of the line, the position in it and insert mode, and
 * reports what is left for the console to do. Apply hands characters straight to TypeCharacter and
 * settles insert mode before it handles the other keys. Characters, groups, tabs and Right at the
 * end of the line share one length check, LengthAfterTyping. The position stays within the line,
 * and the line within kMaxLength.
 */
#include "runtime/console/line_editor.h"

#include <algorithm>

namespace kelda::runtime {
namespace {

constexpr std::size_t kTabStop = 8;

// Only ASCII letters and digits count, so "_" and the bytes from 0x80 up separate words.
bool IsWordCharacter(char character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
         (character >= 'a' && character <= 'z');
}

EditEffects Beep() {
  return EditEffects{.beep = true};
}

// The keys that leave insert mode as it is; every other key ends it before
// it acts.
bool KeepsInsertMode(KeyCode code) {
  switch (code) {
    case KeyCode::kBackspace:
    case KeyCode::kDelete:
    case KeyCode::kTab:
    case KeyCode::kInsert:
    case KeyCode::kToggleKeyLabels:
    case KeyCode::kFunctionKey:
    case KeyCode::kRefused:
      return true;
    default:
      return false;
  }
}

}  // namespace

EditEffects LineEditor::Apply(Key key) {
  // This returns before the insert mode check: KeepsInsertMode does not list characters, so the
  // first one typed would end the mode.
  if (key.code == KeyCode::kCharacter) return TypeCharacter(static_cast<char>(key.character));
  if (!KeepsInsertMode(key.code)) insert_ = false;
  switch (key.code) {
    case KeyCode::kEnter:
      return EditEffects{.accepted = true};
    case KeyCode::kBackspace:
      return DeleteLeft();
    case KeyCode::kDelete:
      if (position_ < line_.size()) line_.erase(position_, 1);
      return {};
    case KeyCode::kTab:
      return TabToNextStop();
    case KeyCode::kInsert:
      insert_ = !insert_;
      return {};
    case KeyCode::kLeft:
      if (position_ > 0) --position_;
      return {};
    case KeyCode::kRight:
      // At the end the line grows by a space, or beeps when it is full.
      if (position_ == line_.size()) return TypeCharacter(' ');
      ++position_;
      return {};
    case KeyCode::kHome:
      position_ = 0;
      return {};
    case KeyCode::kEnd:
      position_ = line_.size();
      return {};
    // From the end of "abc def" the first loop stays at 7 and the second stops at 4; the next
    // press goes to 3, then 0.
    case KeyCode::kWordLeft:
      while (position_ > 0 && !IsWordCharacter(line_[position_ - 1])) --position_;
      while (position_ > 0 && IsWordCharacter(line_[position_ - 1])) --position_;
      return {};
    case KeyCode::kWordRight:
      while (position_ < line_.size() && IsWordCharacter(line_[position_])) ++position_;
      while (position_ < line_.size() && !IsWordCharacter(line_[position_])) ++position_;
      return {};
    case KeyCode::kDeleteToEnd:
      line_.erase(position_);
      return {};
    case KeyCode::kErase:
      line_.clear();
      position_ = 0;
      return {};
    case KeyCode::kToggleKeyLabels:
      return EditEffects{.toggle_key_labels = true};
    case KeyCode::kInterrupt:
      return EditEffects{.interrupted = true};
    case KeyCode::kNothing:
    case KeyCode::kFunctionKey:
      return {};
    default:
      return Beep();
  }
}

std::size_t LineEditor::LengthAfterTyping(std::size_t count) const noexcept {
  // Inserting 5 characters at position 8 of 10 gives 15; overwriting gives 13, as only what runs
  // past the end adds length.
  if (insert_) return line_.size() + count;
  return std::max(line_.size(), position_ + count);
}

EditEffects LineEditor::TypeCharacter(char character) {
  if (LengthAfterTyping(1) > kMaxLength) return Beep();
  if (insert_ || position_ == line_.size()) {
    line_.insert(position_, 1, character);
  } else {
    line_[position_] = character;
  }
  ++position_;
  return {};
}

EditEffects LineEditor::TypeGroup(std::string_view characters) {
  if (LengthAfterTyping(characters.size()) > kMaxLength) return Beep();
  // The check above covers the whole group, so none of these calls can beep.
  for (const char character : characters) TypeCharacter(character);
  return {};
}

EditEffects LineEditor::DeleteLeft() {
  if (position_ > 0) {
    --position_;
    line_.erase(position_, 1);
  } else if (!line_.empty()) {
    // At the start the key takes the character under the cursor instead.
    line_.erase(0, 1);
  }
  return {};
}

EditEffects LineEditor::TabToNextStop() {
  // Between 1 and 8: position 3 gives 5 spaces, position 8 gives 8.
  const std::size_t spaces = kTabStop - position_ % kTabStop;
  for (std::size_t typed = 0; typed < spaces; ++typed) {
    // The spaces already typed stay: from 250, five of the six fit.
    if (TypeCharacter(' ').beep) return Beep();
  }
  return {};
}

}  // namespace kelda::runtime
