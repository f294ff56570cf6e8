#include "tool/renumber_pass.h"

#include <string_view>

#include "tool/renumber_rule.h"
#include "tool/text_rules.h"

namespace kelda::tool {
namespace {

// The line end of every line in a run of plain lines.
constexpr std::string_view kPlainLineEnd = "\r\n";

}  // namespace

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  runtime::ChannelTable::Reading input = channels.ReadingSide(kInputChannel);
  runtime::ChannelTable::Writing output = channels.WritingSide(kOutputChannel);
  variables.AreaCounter = 1;
  RenumberRule rule(variables);
  // Lines go to SCENERY.CFG in two ways, which count as the one place that writes them.
  const auto writing = runtime::CallSite::current();
  // The end test follows each line, so an empty input still gets its one
  // read. Within a run of plain lines it answers false after every line but
  // the last, so it follows the run: the lines before each marked one are
  // copied as one piece, straight from the read-ahead, and the marked line
  // is read, renumbered and written on its own, as is every line outside a
  // run.
  do {
    const std::string_view plain = input.PlainLines();
    // Outside a run there is one line to take; within it, the taken lines
    // are counted until the run is used up.
    std::size_t taken = 0;
    do {
      const std::size_t unchanged = rule.UnchangedLines(plain.substr(taken));
      if (unchanged > 0) {
        output.WritePlainLines(plain.substr(taken, unchanged), writing);
        input.SkipPlainLines(unchanged);
        taken += unchanged;
        if (taken == plain.size()) break;
      }
      const std::string_view line = input.ReadLine();
      taken += line.size() + kPlainLineEnd.size();
      output.WriteLine(rule.Rewrite(line), writing);
    } while (taken < plain.size());
  } while (!input.IsAtEnd());
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
