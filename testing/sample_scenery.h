// A SCENERY.NEW for runs that copy a few kilobytes, and the SCENERY.CFG that
// the renumbering pass makes of it.
#pragma once

#include <string>

namespace kelda::testing {

struct SampleScenery {
  std::string input;   // SCENERY.NEW
  std::string output;  // SCENERY.CFG after a run without faults
};

// `areas` areas of three lines each (header, title, layer), with old numbers
// and markers in lower case, so that every header and layer line is rewritten.
SampleScenery MakeSampleScenery(int areas);

}  // namespace kelda::testing
