// The program's screens and reports as a person reads them, made from the
// tool's and the run-time's tables of texts (code page 850, each row ended by
// "\n"), for tests that compare what the program showed. The bytes of the
// texts themselves are checked once, against their literal form, by the
// tests of the two tables.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/base/run_time_texts.h"
#include "tool/tool_texts.h"

namespace kelda::testing {

// A row of the dialogue as it stands on the screen, without its line end.
inline std::string Shown(const tool::texts::Row& row) {
  std::string shown;
  for (const std::string_view text : row.texts()) shown += text;
  return shown;
}

// Rows one after the other, each ended by "\n".
inline std::string RowsShown(std::span<const tool::texts::Row> rows) {
  std::string shown;
  for (const tool::texts::Row& row : rows) shown += Shown(row) + "\n";
  return shown;
}

// Rows 1 to 17 of the start screen, before the confirmation prompt.
inline std::string StartScreenRows() {
  return RowsShown(tool::texts::kStartScreen);
}

// The confirmation question as the console shows it, "? " included.
inline std::string Question() {
  return std::string(tool::texts::kConfirmationPrompt) + std::string(runtime::texts::kPromptEnd);
}

// The question of a wait for Enter: "? " alone.
inline std::string EnterQuestion() {
  return std::string(tool::texts::kEnterPrompt) + std::string(runtime::texts::kPromptEnd);
}

// The end screen after it was cleared.
inline std::string EndScreenRows() {
  return std::string(tool::texts::kEmptyRowsBeforeEnd, '\n') + Shown(tool::texts::kEndScreen) +
         "\n" + std::string(tool::texts::kEmptyRowsAfterEnd, '\n');
}

// The key wait after an abnormal end: a line end, its line, and the line end
// that follows the key.
inline std::string KeyWaitShown() {
  return std::string(runtime::texts::kLineEnd) + std::string(runtime::texts::kKeyWait) +
         std::string(runtime::texts::kLineEnd);
}

// The rows as they reach redirected standard output: CR LF for each line end.
inline std::string WithCrLf(std::string_view rows) {
  std::string out;
  for (char c : rows) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kelda::testing
