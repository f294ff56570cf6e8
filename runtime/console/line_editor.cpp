/*
 * Keeps one typed line, its editing position and the insert flag, and answers each key with what
 * the console has to do. Apply sends characters to TypeCharacter and finds other keys in
 * kBindings, whose row may end insert mode before its act runs. Text enters the line only through
 * TypeCharacter, which keeps it within kMaxLength. Every act leaves position_ between 0 and
 * line_.size(), which the indexing and erasing rely on.
 */
#include "runtime/console/line_editor.h"

#include <algorithm>

namespace kelda::runtime {
namespace {

constexpr std::size_t kTabStop = 8;

// Plain ASCII ranges, independent of the locale: bytes from 0x80 up, such as \x84, separate words.
bool IsWordCharacter(char character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
         (character >= 'a' && character <= 'z');
}

EditEffects Beep() {
  return EditEffects{.beep = true};
}

}  // namespace

// What a key does to the line, and whether it switches insert mode off
// before it acts; typed characters go to TypeCharacter.
struct LineEditor::Binding {
  KeyCode code;
  bool ends_insert_mode;
  EditEffects (LineEditor::*act)();
};

// The line editor's keys, one row each.
const LineEditor::Binding LineEditor::kBindings[] = {
    {KeyCode::kEnter, true, &LineEditor::AcceptLine},
    {KeyCode::kBackspace, false, &LineEditor::DeleteLeft},
    {KeyCode::kDelete, false, &LineEditor::DeleteUnderCursor},
    {KeyCode::kTab, false, &LineEditor::TabToNextStop},
    {KeyCode::kInsert, false, &LineEditor::SwitchInsertMode},
    {KeyCode::kLeft, true, &LineEditor::MoveLeft},
    {KeyCode::kRight, true, &LineEditor::MoveRightOrTypeSpace},
    {KeyCode::kHome, true, &LineEditor::MoveToStart},
    {KeyCode::kEnd, true, &LineEditor::MoveToEnd},
    {KeyCode::kWordLeft, true, &LineEditor::MoveToWordLeft},
    {KeyCode::kWordRight, true, &LineEditor::MoveToWordRight},
    {KeyCode::kDeleteToEnd, true, &LineEditor::DeleteToEnd},
    {KeyCode::kErase, true, &LineEditor::Erase},
    {KeyCode::kNothing, true, &LineEditor::DoNothing},
    {KeyCode::kToggleKeyLabels, false, &LineEditor::ToggleKeyLabels},
    {KeyCode::kInterrupt, true, &LineEditor::Interrupt},
    {KeyCode::kFunctionKey, false, &LineEditor::DoNothing},
    {KeyCode::kRefused, false, &LineEditor::Refuse},
};

EditEffects LineEditor::Apply(Key key) {
  if (key.code == KeyCode::kCharacter) return TypeCharacter(static_cast<char>(key.character));
  for (const Binding& binding : kBindings) {
    if (binding.code != key.code) continue;
    // The row of kInsert must stay false here: clearing the flag first would make SwitchInsertMode
    // turn it on each time.
    if (binding.ends_insert_mode) insert_ = false;
    return (this->*binding.act)();
  }
  return Beep();
}

EditEffects LineEditor::TypeGroup(std::string_view characters) {
  EditEffects effects;
  while (!characters.empty()) {
    const std::string_view group = characters.substr(0, kMaxGroup);
    // TypeOneGroup stands left of || so that it runs even after an earlier group has beeped; the
    // other way round, later groups would be skipped.
    effects.beep = TypeOneGroup(group).beep || effects.beep;
    characters.remove_prefix(group.size());
  }
  return effects;
}

std::size_t LineEditor::LengthAfterTyping(std::size_t count) const noexcept {
  if (insert_) return line_.size() + count;
  // Overwriting lengthens the line only past its end: with 255 characters and position 0, one more
  // gives max(255, 1) = 255, while inserting gives 256.
  return std::max(line_.size(), position_ + count);
}

EditEffects LineEditor::TypeCharacter(char character) {
  if (LengthAfterTyping(1) > kMaxLength) return Beep();
  // At the end there is nothing to overwrite, so both modes append.
  if (insert_ || position_ == line_.size()) {
    line_.insert(position_, 1, character);
  } else {
    line_[position_] = character;
  }
  ++position_;
  return {};
}

EditEffects LineEditor::TypeOneGroup(std::string_view characters) {
  if (LengthAfterTyping(characters.size()) > kMaxLength) return Beep();
  // The whole group was measured above, so no single character can be refused here.
  for (const char character : characters) TypeCharacter(character);
  return {};
}

EditEffects LineEditor::AcceptLine() {
  return EditEffects{.accepted = true};
}

EditEffects LineEditor::Interrupt() {
  return EditEffects{.interrupted = true};
}

EditEffects LineEditor::ToggleKeyLabels() {
  return EditEffects{.toggle_key_labels = true};
}

EditEffects LineEditor::SwitchInsertMode() {
  insert_ = !insert_;
  return {};
}

EditEffects LineEditor::DoNothing() {
  return {};
}

EditEffects LineEditor::Refuse() {
  return Beep();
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

EditEffects LineEditor::DeleteUnderCursor() {
  if (position_ < line_.size()) line_.erase(position_, 1);
  return {};
}

EditEffects LineEditor::TabToNextStop() {
  // Between 1 and 8: position 3 gives 5, position 8 gives a full 8.
  const std::size_t spaces = kTabStop - position_ % kTabStop;
  for (std::size_t typed = 0; typed < spaces; ++typed) {
    // Spaces typed before the refusal stay: from 250, five of six fit and the line ends at 255.
    if (TypeCharacter(' ').beep) return Beep();
  }
  return {};
}

EditEffects LineEditor::MoveLeft() {
  if (position_ > 0) --position_;
  return {};
}

EditEffects LineEditor::MoveRightOrTypeSpace() {
  if (position_ == line_.size()) return TypeCharacter(' ');
  ++position_;
  return {};
}

EditEffects LineEditor::MoveToStart() {
  position_ = 0;
  return {};
}

EditEffects LineEditor::MoveToEnd() {
  position_ = line_.size();
  return {};
}

// Skips separators first, then the word before them: in "abc def", position 4 goes to 3 and then
// to 0.
EditEffects LineEditor::MoveToWordLeft() {
  while (position_ > 0 && !IsWordCharacter(line_[position_ - 1])) --position_;
  while (position_ > 0 && IsWordCharacter(line_[position_ - 1])) --position_;
  return {};
}

EditEffects LineEditor::MoveToWordRight() {
  while (position_ < line_.size() && IsWordCharacter(line_[position_])) ++position_;
  while (position_ < line_.size() && !IsWordCharacter(line_[position_])) ++position_;
  return {};
}

EditEffects LineEditor::DeleteToEnd() {
  // At the end of the line this erases nothing; a position beyond it would throw.
  line_.erase(position_);
  return {};
}

EditEffects LineEditor::Erase() {
  line_.clear();
  position_ = 0;
  return {};
}

}  // namespace kelda::runtime
