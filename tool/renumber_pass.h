// The renumbering pass: copies SCENERY.NEW into a new SCENERY.CFG, giving the
// area headers running numbers and each layer line the number of its area.
#pragma once

#include <string_view>

#include "runtime/files/channels.h"
#include "runtime/files/line_rule.h"
#include "tool/program_variables.h"
#include "tool/renumber_rule.h"

namespace kelda::tool {

inline constexpr std::string_view kInputFileName = "SCENERY.NEW";
inline constexpr std::string_view kOutputFileName = "SCENERY.CFG";
inline constexpr runtime::Channel kInputChannel = 1;
inline constexpr runtime::Channel kOutputChannel = 2;

// Precondition: no channel is open and SCENERY.NEW can be opened.
// Postcondition: SCENERY.CFG holds the renumbered copy; all channels are closed.
// Writes nothing to the screen; every failure is raised.
void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables);

// The rule of a pass that begins: its first area header takes the number 1.
RenumberRule StartingRule(ProgramVariables& variables);

// The loop of every pass over a library: copies the lines of channel `from`
// to channel `to` as `rule` makes them, up to the end of the data, and
// leaves both channels open. The end test follows each line, so an empty
// input still gets its one read (62). Every failure is raised.
void CopyLines(runtime::ChannelTable& channels, runtime::Channel from, runtime::Channel to,
               runtime::LineRule& rule);

}  // namespace kelda::tool
