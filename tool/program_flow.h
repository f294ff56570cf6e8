// The program flow: start screen, confirmation, the two file tests, the pass
// and the end screen.
#pragma once

#include "runtime/console/console.h"
#include "runtime/files/channels.h"

namespace kelda::tool {

// Runs the dialogue once from top to bottom. Returns at the normal end;
// uncaught run-time errors and breaks leave it as exceptions.
void ProgramFlow(runtime::ChannelTable& channels, runtime::Console& console);

}  // namespace kelda::tool
