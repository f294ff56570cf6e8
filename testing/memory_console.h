// A console for tests: typed lines come from a script, and what is shown is
// kept as a transcript.
#pragma once

#include <deque>
#include <string>

#include "runtime/console/console.h"

namespace kelda::testing {

class MemoryConsole : public runtime::Console {
 public:
  explicit MemoryConsole(bool input_is_console = true, bool output_is_console = true)
      : input_is_console_(input_is_console), output_is_console_(output_is_console) {}

  // The next typed line, ended by Enter.
  void Type(std::string line) { script_.push_back({std::move(line), false}); }
  // The next typed line, interrupted by Ctrl-C after `typed`.
  void TypeInterrupt(std::string typed) { script_.push_back({std::move(typed), true}); }

  // What was shown: "<clear>" and a line end for each clearing, shown texts as
  // they are, "\n" for each line end, the prompt with "? " and the typed line
  // for each typed line, and standard output bytes as they are.
  const std::string& transcript() const { return transcript_; }
  // The bytes written to standard error.
  const std::string& standard_error() const { return standard_error_; }
  int keys_waited() const { return keys_waited_; }
  int typeahead_discards() const { return typeahead_discards_; }
  int restores() const { return restores_; }

  bool InputIsConsole() const override { return input_is_console_; }
  bool OutputIsConsole() const override { return output_is_console_; }
  void Clear() override;
  void Show(std::string_view text) override;
  void ShowLine(std::string_view text) override;
  // With the script used up, raises 62 as redirected input that has ended.
  std::string ReadTypedLine(std::string_view prompt) override;
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) noexcept override { standard_error_ += bytes; }
  void Flush() override {}
  void DiscardTypeahead() override { ++typeahead_discards_; }
  void WaitForKey() override { ++keys_waited_; }
  void Restore() override { ++restores_; }

 private:
  struct Typed {
    std::string line;
    bool interrupted;
  };
  bool input_is_console_;
  bool output_is_console_;
  std::deque<Typed> script_;
  std::string transcript_;
  std::string standard_error_;
  int keys_waited_ = 0;
  int typeahead_discards_ = 0;
  int restores_ = 0;
};

}  // namespace kelda::testing
