// Types arbitrary keys into the line editor. The first byte chooses UTF-8 or
// ISO-8859-1 (bit 0) and whether runs of characters are typed ahead as groups
// (bit 1); the other bytes go through the key decoder as if a terminal sent
// them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/console/key_decoder.h"
#include "runtime/console/line_editor.h"
#include "testing/latin1_charset.h"

using kelda::runtime::EditEffects;
using kelda::runtime::Key;
using kelda::runtime::KeyCode;
using kelda::runtime::KeyDecoder;
using kelda::runtime::LineEditor;

namespace {

// The position may equal the length: the cursor then stands behind the last character.
void CheckState(const LineEditor& editor) {
  FUZZ_CHECK(editor.line().size() <= LineEditor::kMaxLength);
  FUZZ_CHECK(editor.position() <= editor.line().size());
}

void ApplyKey(LineEditor& editor, Key key) {
  const std::string before = editor.line();
  const EditEffects effects = editor.Apply(key);
  CheckState(editor);
  if (key.code == KeyCode::kErase) FUZZ_CHECK(editor.line().empty() && editor.position() == 0);
  // A key that ends the input or toggles the labels must not also edit the line.
  if (effects.accepted || effects.interrupted || effects.toggle_key_labels) {
    FUZZ_CHECK(editor.line() == before);
  }
  if (key.code == KeyCode::kCharacter && effects.beep) FUZZ_CHECK(editor.line() == before);
  if (key.code == KeyCode::kEnter || key.code == KeyCode::kErase) {
    FUZZ_CHECK(!editor.insert_mode());
  }
}

void ApplyGroup(LineEditor& editor, std::string& group) {
  if (group.empty()) return;
  const std::string before = editor.line();
  const EditEffects effects = editor.TypeGroup(group);
  CheckState(editor);
  if (effects.beep) FUZZ_CHECK(editor.line() == before);
  group.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder((data[0] & 1) != 0 ? kelda::runtime::TerminalCharset::Utf8()
                                        : kelda::testing::Latin1Charset());
  const bool groups = (data[0] & 2) != 0;
  LineEditor editor;
  std::string group;
  std::vector<Key> keys;
  for (std::size_t index = 1; index < size; ++index) {
    decoder.Feed(data[index], keys);
  }
  if (const auto last = decoder.FlushPending()) keys.push_back(*last);

  for (const Key key : keys) {
    if (groups && key.code == KeyCode::kCharacter) {
      group.push_back(static_cast<char>(key.character));
      // The console cuts a run of characters into groups of kMaxGroup.
      if (group.size() == LineEditor::kMaxGroup) ApplyGroup(editor, group);
      continue;
    }
    ApplyGroup(editor, group);
    ApplyKey(editor, key);
  }
  ApplyGroup(editor, group);
  return 0;
}
