#include "runtime/console/line_editor.h"

#include <algorithm>

namespace kelda::runtime {
namespace {

constexpr std::size_t kTabStop = 8;

bool IsWordCharacter(char character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
         (character >= 'a' && character <= 'z');
}

// The keys that leave insert mode before they act.
bool EndsInsertMode(KeyCode code) {
  switch (code) {
    case KeyCode::kEnter:
    case KeyCode::kLeft:
    case KeyCode::kRight:
    case KeyCode::kHome:
    case KeyCode::kEnd:
    case KeyCode::kWordLeft:
    case KeyCode::kWordRight:
    case KeyCode::kDeleteToEnd:
    case KeyCode::kErase:
    case KeyCode::kNothing:
    case KeyCode::kInterrupt:
      return true;
    default:
      return false;
  }
}

EditEffects Beep() {
  return EditEffects{.beep = true};
}

}  // namespace

EditEffects LineEditor::Apply(Key key) {
  if (EndsInsertMode(key.code)) insert_ = false;
  switch (key.code) {
    case KeyCode::kCharacter:
      return TypeCharacter(static_cast<char>(key.character));
    case KeyCode::kEnter:
      return EditEffects{.accepted = true};
    case KeyCode::kBackspace:
      DeleteLeft();
      return {};
    case KeyCode::kDelete:
      DeleteUnderCursor();
      return {};
    case KeyCode::kTab:
      return TabToNextStop();
    case KeyCode::kInsert:
      insert_ = !insert_;
      return {};
    case KeyCode::kLeft:
      MoveLeft();
      return {};
    case KeyCode::kRight:
      return MoveRightOrTypeSpace();
    case KeyCode::kHome:
      position_ = 0;
      return {};
    case KeyCode::kEnd:
      position_ = line_.size();
      return {};
    case KeyCode::kWordLeft:
      MoveToWordLeft();
      return {};
    case KeyCode::kWordRight:
      MoveToWordRight();
      return {};
    case KeyCode::kDeleteToEnd:
      DeleteToEnd();
      return {};
    case KeyCode::kErase:
      Erase();
      return {};
    case KeyCode::kNothing:
    case KeyCode::kFunctionKey:
      return {};
    case KeyCode::kToggleKeyLabels:
      return EditEffects{.toggle_key_labels = true};
    case KeyCode::kInterrupt:
      return EditEffects{.interrupted = true};
    case KeyCode::kRefused:
      return Beep();
  }
  return Beep();
}

EditEffects LineEditor::TypeGroup(std::string_view characters) {
  EditEffects effects;
  while (!characters.empty()) {
    const std::string_view group = characters.substr(0, kMaxGroup);
    effects.beep = TypeOneGroup(group).beep || effects.beep;
    characters.remove_prefix(group.size());
  }
  return effects;
}

std::size_t LineEditor::LengthAfterTyping(std::size_t count) const noexcept {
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

EditEffects LineEditor::TypeOneGroup(std::string_view characters) {
  if (LengthAfterTyping(characters.size()) > kMaxLength) return Beep();
  for (const char character : characters) TypeCharacter(character);
  return {};
}

void LineEditor::DeleteLeft() {
  if (position_ > 0) {
    --position_;
    line_.erase(position_, 1);
  } else if (!line_.empty()) {
    // At the start the key takes the character under the cursor instead.
    line_.erase(0, 1);
  }
}

void LineEditor::DeleteUnderCursor() {
  if (position_ < line_.size()) line_.erase(position_, 1);
}

EditEffects LineEditor::TabToNextStop() {
  const std::size_t spaces = kTabStop - position_ % kTabStop;
  for (std::size_t typed = 0; typed < spaces; ++typed) {
    if (TypeCharacter(' ').beep) return Beep();
  }
  return {};
}

void LineEditor::MoveLeft() {
  if (position_ > 0) --position_;
}

EditEffects LineEditor::MoveRightOrTypeSpace() {
  if (position_ == line_.size()) return TypeCharacter(' ');
  ++position_;
  return {};
}

void LineEditor::MoveToWordLeft() {
  while (position_ > 0 && !IsWordCharacter(line_[position_ - 1])) --position_;
  while (position_ > 0 && IsWordCharacter(line_[position_ - 1])) --position_;
}

void LineEditor::MoveToWordRight() {
  while (position_ < line_.size() && IsWordCharacter(line_[position_])) ++position_;
  while (position_ < line_.size() && !IsWordCharacter(line_[position_])) ++position_;
}

void LineEditor::DeleteToEnd() {
  line_.erase(position_);
}

void LineEditor::Erase() {
  line_.clear();
  position_ = 0;
}

}  // namespace kelda::runtime
