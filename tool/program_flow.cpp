#include "tool/program_flow.h"

#include <initializer_list>
#include <string_view>

#include "runtime/base/run_time_error.h"
#include "tool/renumber_pass.h"
#include "tool/text_rules.h"
#include "tool/tool_texts.h"
#include "tool/typed_value.h"

namespace kelda::tool {
namespace {

using runtime::ChannelTable;
using runtime::Console;
using runtime::RunTimeError;
using runtime::Text;

using texts::Row;

class Dialogue {
 public:
  Dialogue(ChannelTable& channels, Console& console) : channels_(channels), console_(console) {}

  void Run() {
    console_.Clear();
    for (const Row& row : texts::kStartScreen) ShowRow(row);

    variables_.AnswerText = ReadValue(texts::kConfirmationPrompt);
    variables_.AnswerText = Cp850UpperCase(variables_.AnswerText).substr(0, 1);
    if (variables_.AnswerText != "J" && variables_.AnswerText != "Y") {
      Notice({texts::kRefusal});
    } else if (OutputFileExists()) {
      channels_.CloseChannel(kInputChannel);
      console_.Clear();
      Notice({texts::kOutputExists, {}, texts::kOutputExistsAdvice});
    } else if (!InputFileOpens()) {
      Notice({texts::kInputMissing});
    } else {
      console_.Clear();
      ShowRow({});
      RenumberPass(channels_, variables_);
    }
    EndScreen();
  }

 private:
  void ShowRow(const Row& row) {
    const auto shown = row.texts();
    if (shown.empty()) {
      console_.ShowLine("");
      return;
    }
    for (const std::string_view text : shown.first(shown.size() - 1)) console_.Show(text);
    console_.ShowLine(shown.back());
  }

  // Rows framed by empty lines, then a wait for Enter.
  void Notice(std::initializer_list<Row> rows,
              runtime::CallSite where = runtime::CallSite::current()) {
    ShowRow({});
    for (const Row& row : rows) ShowRow(row);
    ShowRow({});
    variables_.AnswerText = ReadValue(texts::kEnterPrompt, where);
  }

  // Reads typed lines after `prompt` until one gives a value.
  Text ReadValue(std::string_view prompt, runtime::CallSite where = runtime::CallSite::current()) {
    for (;;) {
      const std::string typed =
          runtime::AtCallSite(where, [&] { return console_.ReadTypedLine(prompt); });
      if (auto value = TypedValue(typed)) return *value;
      console_.ShowLine("");
      console_.ShowLine(texts::kRetry);
    }
  }

  // The output test: whether SCENERY.CFG can be opened for reading. It stays
  // open when it can. A failure to open it is its answer, not an error;
  // internal conditions are errors all the same. The common answer, no such
  // file, comes without a failure raised.
  bool OutputFileExists() {
    try {
      return channels_.OpenIfPresent(kOutputFileName, kInputChannel);
    } catch (const RunTimeError& failure) {
      if (failure.is_internal()) throw;
      return false;
    }
  }

  // The input test: whether SCENERY.NEW opens (and closes again). Only a
  // file that is not there is the answer "missing"; any other failure (too
  // many files, access denied, ...) is an error of the run and reported as one.
  bool InputFileOpens() {
    if (!channels_.OpenIfPresent(kInputFileName, kInputChannel)) return false;
    channels_.CloseChannel(kInputChannel);
    return true;
  }

  void EndScreen() {
    console_.Clear();
    for (int i = 0; i < texts::kEmptyRowsBeforeEnd; ++i) ShowRow({});
    ShowRow(texts::kEndScreen);
    for (int i = 0; i < texts::kEmptyRowsAfterEnd; ++i) ShowRow({});
  }

  ChannelTable& channels_;
  Console& console_;
  ProgramVariables variables_;
};

}  // namespace

void ProgramFlow(ChannelTable& channels, Console& console) {
  Dialogue(channels, console).Run();
}

}  // namespace kelda::tool
