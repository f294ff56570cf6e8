#include "tool/renumber_pass.h"

#include "tool/renumber_rule.h"

namespace kelda::tool {

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  variables.AreaCounter = 1;
  RenumberRule rule(variables);
  channels.CopyLines(kInputChannel, kOutputChannel, rule);
  channels.CloseAllChannels();
}

}  // namespace kelda::tool
