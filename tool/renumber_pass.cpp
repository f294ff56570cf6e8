/*
 * Opens the input before creating the output, so a failure to open it leaves no new file behind.
 */
#include "tool/renumber_pass.h"

namespace kelda::tool {

void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables) {
  channels.OpenForReading(kInputFileName, kInputChannel);
  channels.CreateForWriting(kOutputFileName, kOutputChannel);
  RenumberRule rule = StartingRule(variables);
  channels.CopyLines(kInputChannel, kOutputChannel, rule, kLibraryCopySite);
  channels.CloseAllChannels();
}

RenumberRule StartingRule(ProgramVariables& variables) {
  // AreaNumberText keeps its digits; layer lines before the first header use them.
  variables.AreaCounter = 1;
  return RenumberRule(variables);
}

}  // namespace kelda::tool
