// The renumbering pass: copies SCENERY.NEW into a new SCENERY.CFG, giving the
// area headers running numbers and each layer line the number of its area.
#pragma once

#include <string_view>

#include "runtime/files/channels.h"
#include "tool/program_variables.h"
#include "tool/renumber_rule.h"

namespace kelda::tool {

inline constexpr std::string_view kInputFileName = "SCENERY.NEW";
inline constexpr std::string_view kOutputFileName = "SCENERY.CFG";
inline constexpr runtime::Channel kInputChannel = 1;
inline constexpr runtime::Channel kOutputChannel = 2;

// The place that a failure of the copy reports (ChannelTable::CopyLines
// from kInputChannel to kOutputChannel): one for every pass over a library,
// so that the dialogue, --check and --print report a failure alike.
inline constexpr runtime::CallSite kLibraryCopySite = runtime::CallSite::current();

// Precondition: no channel is open and SCENERY.NEW can be opened.
// Postcondition: SCENERY.CFG holds the renumbered copy; all channels are closed.
// Writes nothing to the screen; every failure is raised.
void RenumberPass(runtime::ChannelTable& channels, ProgramVariables& variables);

// The rule of every pass over a library (the dialogue's, --check's and
// --print's, each copied by ChannelTable::CopyLines): its first area header
// takes the number 1.
RenumberRule StartingRule(ProgramVariables& variables);

}  // namespace kelda::tool
