/*
 * Records what is shown in one transcript, in the order of the calls, and answers requests for
 * typed lines from the front of a script that the test fills beforehand.
 */
#include "testing/memory_console.h"

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"

namespace kelda::testing {

void MemoryConsole::Clear() {
  transcript_ += "<clear>\n";
}

void MemoryConsole::Show(std::string_view text) {
  transcript_ += text;
}

void MemoryConsole::ShowLine(std::string_view text) {
  transcript_ += text;
  transcript_ += '\n';
}

std::string MemoryConsole::ReadTypedLine(std::string_view prompt) {
  transcript_ += prompt;
  transcript_ += runtime::texts::kPromptEnd;
  // Raised after the prompt is recorded, so the transcript still shows the question that got no
  // answer.
  if (script_.empty()) runtime::RaiseRunTimeError(runtime::error::kInputPastEnd);
  Typed typed = std::move(script_.front());
  script_.pop_front();
  transcript_ += typed.line;
  // The entry is already used up and its text recorded, but without a line end; the next read goes
  // on with the following entry.
  if (typed.interrupted) throw runtime::BreakRequest{};
  transcript_ += '\n';
  return typed.line;
}

void MemoryConsole::WriteStandardOutput(std::string_view bytes) {
  transcript_ += bytes;
}

}  // namespace kelda::testing
